// Structures and unions: STRUCT ... ENDS declarations in their own table, SIZEOF(name),
// structure->member offsets, and ST instances that lay a structure out at the location counter.
#include "symbols/structures.h"

#include <algorithm>
#include <cstring>

#include "core/run_end.h"
#include "diag/report.h"
#include "expr/literals.h"
#include "expr/operand.h"
#include "listing/code_buffer.h"
#include "source/reader.h"
#include "source/scanner.h"
#include "symbols/symbol_table.h"

namespace velox {

namespace {

constexpr std::size_t MAX_NAME_LENGTH = STRUCT_NAME_SIZE - 1;

struct SizeWord {
  std::string_view word;
  std::uint16_t size;
};
constexpr SizeWord SIZE_WORDS[] = {
    {"BYTE", 1}, {"WORD", 2}, {"DWORD", 4}, {"FWORD", 6}, {"QWORD", 8},
};

std::uint16_t sizeWordSize(std::string_view word) {
  for (const SizeWord& s : SIZE_WORDS)
    if (s.word == word) return s.size;
  return 0;
}

// The header row of the structure named name, or -1. Member rows are not searched.
int findStructure(const StructState& structs, std::string_view name) {
  for (std::uint32_t row = 0; row < structs.rowCount; row += structs.rows[row].countOrOffset + 1u)
    if (structs.rows[row].nameView() == name) return static_cast<int>(row);
  return -1;
}

void setName(StructRow& row, std::string_view name) {
  row.name.fill(0);
  std::size_t n = std::min(name.size(), MAX_NAME_LENGTH);
  std::memcpy(row.name.data(), name.data(), n);
}

[[noreturn]] void structureTableFull(AssemblyContext& ctx) {
  reportError(ctx, MSG_SYMBOL_TABLE_FULL);
  throw RunEnd{MSG_SYMBOL_TABLE_FULL};
}

// The driver defined the STRUCT line's label as a label; that record is given back, since a
// structure name is not a symbol. A label the driver refused left no record of its own.
void withdrawStructureLabel(AssemblyContext& ctx, std::string_view label) {
  SymbolState& symbols = ctx.symbols;
  if (label.empty() || symbols.symbolCount <= BUILTIN_COUNT) return;
  const SymbolEntry& last = symbols.records[symbols.symbolCount - 1u];
  if (std::string_view(symbols.nameOf(last)) != label) return;
  if (last.classBits != (OP_NEAR | OP_MEM) || last.value != ctx.currentLoctr()) return;
  withdrawLastSymbol(ctx);
}

// UNION, ENDU and ENDS stand in the mnemonic field; alone in the first column they are read as
// the label, and count there too.
std::string_view keywordOf(const StatementFields& fields) {
  if (!fields.empty(FIELD_MNEMONIC)) return fields.view(FIELD_MNEMONIC);
  return fields.view(FIELD_LABEL);
}

// The final pass only reads the block, but lists each of its lines in place, without bytes: the
// STRUCT line now, every member line as it is read, the ENDS line when the driver lists it.
void skipStructureBlock(AssemblyContext& ctx) {
  flushStatement(ctx);
  while (readSourceLine(ctx) >= 0) {
    if (!scanStatement(ctx, false)) continue;
    if (keywordOf(ctx.fields()) == "ENDS") return;
    flushStatement(ctx);
  }
}

}  // namespace

void declareStructure(AssemblyContext& ctx) {
  StructState& structs = ctx.structs;
  StatementFields& fields = ctx.fields();
  if (ctx.finalPass()) {
    skipStructureBlock(ctx);
    return;
  }

  if ((ctx.segments.segmentFlags & SEG_MODEL) == 0) reportError(ctx, MSG_NEED_MODEL);
  char label[FIELD_SIZE];
  std::strcpy(label, fields.text(FIELD_LABEL));
  const std::string_view name = label;
  withdrawStructureLabel(ctx, name);
  if (findStructure(structs, name) >= 0) {
    reportError(ctx, MSG_SYMBOL_ALREADY_DEFINED);
    return;
  }

  const std::uint32_t header = structs.rowCount;
  if (header >= STRUCT_CAPACITY) structureTableFull(ctx);
  StructRow& head = structs.rows[header];
  setName(head, name);
  head.size = 0;
  head.countOrOffset = 0;
  head.flags = 0;
  bool inUnion = false;
  std::uint16_t unionMax = 0;
  // A name that does not fit the row is refused rather than cut: the structure is read to its
  // ENDS and discarded.
  bool failed = name.size() > MAX_NAME_LENGTH;
  if (failed) reportError(ctx, MSG_STRUCTURE_ERROR);

  for (;;) {
    if (readSourceLine(ctx) < 0) {
      reportError(ctx, MSG_END_OF_FILE_BEFORE_END);
      structs.rowCount = header;
      return;
    }
    if (!scanStatement(ctx, false)) continue;
    const std::string_view keyword = keywordOf(fields);
    if (keyword == "UNION") {
      inUnion = true;
      continue;
    }
    if (keyword == "ENDU") {
      head.size = static_cast<std::uint16_t>(head.size + unionMax);
      inUnion = false;
      unionMax = 0;
      continue;
    }
    if (keyword == "ENDS") {
      if (inUnion) reportError(ctx, MSG_ENDS_BEFORE_ENDU);
      structs.rowCount = failed ? header : structs.rowCount + 1;
      return;
    }

    // A member line. Indented, its name stands in the mnemonic field and its type in operand 1.
    if (fields.empty(FIELD_LABEL)) {
      if (fields.empty(FIELD_MNEMONIC)) continue;
      fields.set(FIELD_LABEL, fields.view(FIELD_MNEMONIC));
      fields.set(FIELD_MNEMONIC, fields.view(FIELD_OPERAND1));
      fields.set(FIELD_OPERAND1, fields.view(FIELD_OPERAND2));
      fields.set(FIELD_OPERAND2, "");
    }
    const std::uint32_t rowIndex = structs.rowCount + 1;
    if (rowIndex >= STRUCT_CAPACITY) structureTableFull(ctx);
    structs.rowCount = rowIndex;
    StructRow& member = structs.rows[rowIndex];
    const std::string_view memberName = fields.view(FIELD_LABEL);
    setName(member, memberName);
    member.flags = 0;
    member.countOrOffset = 0;
    member.size = sizeWordSize(fields.view(FIELD_MNEMONIC));
    if (member.size == 0) {
      bool sized = false;
      if (fields.is(FIELD_MNEMONIC, "DUP") && evaluateOperand(ctx, fields.text(FIELD_OPERAND1), FIELD_OPERAND1, false) &&
          (ctx.expr.operand.classBits & OP_IMM) != 0) {
        member.size = static_cast<std::uint16_t>(ctx.expr.operand.value & 0xFFFF);
        sized = true;
      }
      if (!sized) {
        reportError(ctx, MSG_UNKNOWN_TYPE);
        failed = true;
        continue;  // the row stays, to be discarded at ENDS
      }
    }
    if (memberName.size() > MAX_NAME_LENGTH) {
      reportError(ctx, MSG_STRUCTURE_ERROR);
      failed = true;
    }
    member.flags = inUnion ? STRUCT_UNION_MEMBER : 0;
    member.countOrOffset = head.size;  // all members of a union run start where the run starts
    ++head.countOrOffset;
    if (inUnion) {
      unionMax = std::max(unionMax, member.size);
    } else {
      head.size = static_cast<std::uint16_t>(head.size + member.size);
    }
  }
}

bool parseSizeof(AssemblyContext& ctx, std::string_view text) {
  constexpr std::string_view KEYWORD = "SIZEOF(";
  std::size_t open = text.find('(');
  if (open == std::string_view::npos || open + 1 != KEYWORD.size()) return false;
  for (std::size_t i = 0; i < KEYWORD.size(); ++i) {
    char c = text[i] >= 'a' && text[i] <= 'z' ? static_cast<char>(text[i] - 'a' + 'A') : text[i];
    if (c != KEYWORD[i]) return false;
  }
  std::string_view name = text.substr(open + 1);
  std::size_t close = name.find(')');
  if (close != std::string_view::npos) {
    name = name.substr(0, close);
  } else if (!name.empty()) {
    name.remove_suffix(1);  // no closing parenthesis: the last character is dropped instead
  }
  std::int64_t value = sizeWordSize(name);
  int header = findStructure(ctx.structs, name);
  if (header >= 0) value = ctx.structs.rows[static_cast<std::size_t>(header)].size;
  if (value == 0) {
    reportError(ctx, finalOnly(MSG_OPERAND_MUST_HAVE_SIZE));
    return false;
  }
  ctx.expr.operand.value = value;
  ctx.expr.operand.classBits = valueClass(value);
  return true;
}

bool parseMemberAccess(AssemblyContext& ctx, std::string_view text) {
  std::size_t arrow = text.find("->");
  if (arrow == std::string_view::npos) return false;
  const std::string_view structure = text.substr(0, arrow);
  const std::string_view member = text.substr(text.rfind("->") + 2);
  const StructState& structs = ctx.structs;
  int header = findStructure(structs, structure);
  if (header < 0) return false;
  const StructRow& head = structs.rows[static_cast<std::size_t>(header)];
  const std::uint32_t first = static_cast<std::uint32_t>(header) + 1;
  for (std::uint32_t row = first; row < first + head.countOrOffset; ++row) {
    if (structs.rows[row].nameView() != member) continue;
    ctx.expr.operand.value = structs.rows[row].countOrOffset;
    ctx.expr.operand.classBits = valueClass(ctx.expr.operand.value);
    return true;
  }
  return false;
}

namespace {

// Emits size bytes of the value in field index, least significant first; strings in double
// quotes give their characters, padded with zeros. A value left over reports 59h.
void emitMemberValue(AssemblyContext& ctx, int index, std::uint32_t size) {
  if (index >= FIELD_COUNT) {  // more members than a statement has fields: no value
    for (std::uint32_t i = 0; i < size; ++i) emitByte(ctx, 0);
    return;
  }
  const char* field = ctx.fields().text(index);
  if (field[0] == '"') {
    std::size_t length = std::strlen(field);
    for (std::uint32_t i = 1; i <= size; ++i) {
      char c = i < length ? field[i] : 0;
      emitByte(ctx, c == '"' ? 0 : static_cast<unsigned char>(c));
    }
    return;
  }
  if (!evaluateOperand(ctx, ctx.fields().text(index), index, false)) {
    for (std::uint32_t i = 0; i < size; ++i) emitByte(ctx, 0);
    return;
  }
  std::int64_t value = ctx.expr.operand.value;
  if (size > 0) relocateNext(ctx, ctx.expr.operand.relocation, static_cast<int>(size), false);
  for (std::uint32_t i = 0; i < size; ++i) {
    emitByte(ctx, static_cast<std::uint32_t>(value & 0xFF));
    value >>= 8;  // arithmetic: a negative value never runs out
  }
  if (value != 0) reportError(ctx, MSG_STRUCTURE_ERROR);
}

}  // namespace

void instantiateStructure(AssemblyContext& ctx) {
  StatementFields& fields = ctx.fields();
  const StructState& structs = ctx.structs;
  int header = findStructure(structs, fields.view(FIELD_OPERAND1));
  if (header < 0) {
    reportError(ctx, MSG_STRUCTURE_ERROR);
    return;
  }
  char label[FIELD_SIZE];
  std::strcpy(label, fields.text(FIELD_LABEL));
  const std::size_t labelLength = std::strlen(label);
  const bool withValues = fields.is(FIELD_OPERAND2, "USES");
  const bool final = ctx.finalPass();
  const StructRow& head = structs.rows[static_cast<std::size_t>(header)];
  const std::uint32_t firstMember = static_cast<std::uint32_t>(header) + 1;
  const std::uint32_t endMember = firstMember + head.countOrOffset;
  int valueField = FIELD_OPERAND3;
  std::uint16_t unionMax = 0;

  for (std::uint32_t row = firstMember; row < endMember; ++row) {
    const StructRow& member = structs.rows[row];
    // Every member becomes a symbol label.member at its place (an instance without a label lays
    // out the bytes only).
    if (!final && labelLength > 0) {
      char name[FIELD_SIZE + STRUCT_NAME_SIZE + 1];
      std::memcpy(name, label, labelLength);
      name[labelLength] = '.';
      std::strcpy(name + labelLength + 1, member.name.data());
      std::uint16_t before = ctx.symbols.symbolCount;
      defineSymbol(ctx, name, ctx.currentLoctr());
      if (ctx.symbols.symbolCount > before) ctx.symbols.records[ctx.symbols.symbolCount - 1u].classBits = OP_MEM;
    }

    if (!member.isUnionMember()) {
      ctx.currentLoctr() += member.size;
      if (final) {
        if (withValues) {
          emitMemberValue(ctx, valueField++, member.size);
        } else {
          for (std::uint32_t i = 0; i < member.size; ++i) emitByte(ctx, 0);
        }
      }
      continue;
    }

    // A union run: its members share one place as large as the largest of them. A run ends before
    // a member outside a union or one at another offset (the next run).
    unionMax = std::max(unionMax, member.size);
    const bool runEnds = row + 1 >= endMember || !structs.rows[row + 1].isUnionMember() ||
                         structs.rows[row + 1].countOrOffset != member.countOrOffset;
    if (!runEnds) continue;
    ctx.currentLoctr() += unionMax;
    if (final) {
      // The bytes of the run are exactly what the location counter advanced: one value for the
      // run, padded to the largest member.
      if (withValues) {
        // Only a value actually given to the run is refused; values that ran out before it are not.
        if (valueField < FIELD_COUNT && !fields.empty(valueField)) reportError(ctx, MSG_UNION_MEMBER_VALUE);
        emitMemberValue(ctx, valueField++, unionMax);
      } else {
        for (std::uint32_t i = 0; i < unionMax; ++i) emitByte(ctx, 0);
      }
    }
    unionMax = 0;
  }
}

}  // namespace velox
