// Memory operands (base and index registers, scale, displacement, labels) and segment overrides.
#include "expr/memory_operand.h"

#include <cctype>
#include <cstring>
#include <span>
#include <string_view>

#include "diag/report.h"
#include "encode/opcode_table.h"
#include "expr/literals.h"
#include "expr/operand.h"
#include "listing/code_buffer.h"
#include "symbols/structures.h"
#include "symbols/symbol_table.h"

namespace velox {

namespace {

constexpr std::uint16_t KIND_REGISTER = 0x10;
constexpr std::uint16_t KIND_32BIT = 0x800;
constexpr std::uint16_t KIND_ADDEND = 0x80;  // a constant, label or forward-reference part

// The working state of one memory-expression parse.
struct MemoryParse {
  std::int64_t sum = 0;
  std::uint16_t regs = 0;
  bool bpUsed = false;
  std::uint16_t kinds = 0;
  int partCount = 0;
  bool plainForwardReference = false;  // the only part was a plain name not yet defined
  bool undefined = false;               // error 21h was reported for a part
  int registers = 0;                    // address registers read in this expression
  int scaledRegister = 0;               // 1 or 2: the register the scale was written after
  int narrowRegisters = 0;              // 16-bit address registers among them
  bool stackPointer = false;            // SP was read as a part of this expression
  // What the part before the current one was, for a "*" that follows it: a register takes it as
  // its scale, a constant as a factor (EBX+19*4 is EBX+76).
  enum class Part { None, Register, Constant, Other, Forward } lastPart = Part::None;
  std::int64_t lastConstant = 0;  // the value that part added
  Relocation relocation;                // of the labels among the parts
};

bool fitsSignedByte(std::int64_t v) { return v >= -128 && v <= 127; }

// The parts of a displacement add up as the address arithmetic they stand for, wrapping: the
// source may write any 64-bit constants, and their sum must not overflow.
void addWrapping(std::int64_t& total, std::int64_t v) {
  total = static_cast<std::int64_t>(static_cast<std::uint64_t>(total) + static_cast<std::uint64_t>(v));
}

const char* lastFoundName(AssemblyContext& ctx) {
  if (ctx.symbols.records.empty() || ctx.symbols.nameSpace.empty()) return "";
  return ctx.symbols.nameOf(ctx.symbols.records[ctx.symbols.lastFoundSymbol]);
}

// Two 16-bit address registers of the same kind (two bases, two indexes) cannot be combined.
void checkRegister(AssemblyContext& ctx, const MemoryParse& m, const SymbolEntry& r) {
  if ((r.classBits & OP_32BIT) != 0) return;
  const unsigned bit = r.value & 31;
  if (((m.regs >> bit) & 1) != 0) reportError(ctx, finalOnly((m.regs & 0xFF) > 0x20 ? MSG_MULTIPLE_BASE_REGISTERS : MSG_MULTIPLE_INDEX_REGISTERS));
}

void addLabel(AssemblyContext& ctx, MemoryParse& m, const SymbolEntry& r) {
  OperandInfo& op = ctx.expr.operand;
  m.lastPart = MemoryParse::Part::Other;
  op.dispClass |= OP_MEM;
  m.relocation = combineRelocations(m.relocation, symbolRelocation(ctx, ctx.symbols.lastFoundSymbol));
  const std::int64_t v = ctx.finalPass() ? static_cast<std::int64_t>(r.value) : 0x100;
  addWrapping(m.sum, v);
  addWrapping(op.displacement, v);
  m.kinds |= KIND_ADDEND;
}

void addConstant(AssemblyContext& ctx, MemoryParse& m, OperandClass cls, std::int64_t v, bool replaceClass) {
  OperandInfo& op = ctx.expr.operand;
  m.lastPart = MemoryParse::Part::Constant;
  m.lastConstant = v;
  // A label met earlier keeps its mark, so that the displacement stays full-size in both passes.
  const std::uint16_t labelMark = op.dispClass & OP_MEM;
  op.dispClass = static_cast<std::uint16_t>(replaceClass ? cls : (op.dispClass | cls)) | labelMark;
  addWrapping(m.sum, v);
  addWrapping(op.displacement, v);
  m.kinds |= KIND_ADDEND;
}

void addRegister(AssemblyContext& ctx, MemoryParse& m, const SymbolEntry& r, std::uint16_t code, bool counts32) {
  OperandInfo& op = ctx.expr.operand;
  m.lastPart = MemoryParse::Part::Register;
  checkRegister(ctx, m, r);
  if (std::string_view(ctx.symbols.nameOf(r)) == "SP") m.stackPointer = true;
  m.regs = static_cast<std::uint16_t>((m.regs << 8) | code);
  ++op.registerCount;
  ++m.registers;
  if ((r.classBits & OP_32BIT) == 0) ++m.narrowRegisters;
  m.kinds |= KIND_REGISTER;
  if (counts32) m.kinds |= static_cast<std::uint16_t>(r.classBits & OP_32BIT);
}

// The text after a "*". Behind an address register it is the scale 1, 2, 4 or 8; behind a
// constant it multiplies that constant, so the product goes into the displacement.
void readFactor(AssemblyContext& ctx, MemoryParse& m, char* factorText) {
  OperandInfo& op = ctx.expr.operand;
  const MemoryParse::Part before = m.lastPart;
  m.lastPart = MemoryParse::Part::Other;
  if (before == MemoryParse::Part::Forward) {
    m.lastPart = MemoryParse::Part::Forward;  // pass 1: the name may still turn out a constant
    return;
  }
  const std::string_view text(factorText);
  bool isConstant = false;
  std::int64_t factor = 0;
  if (text.size() == 1 && (text[0] == '1' || text[0] == '2' || text[0] == '4' || text[0] == '8')) {
    isConstant = true;
    factor = text[0] - '0';
  } else if (!text.empty()) {
    const std::uint16_t dispClass = op.dispClass;
    const std::int64_t displacement = op.displacement;
    const bool saved = ctx.expr.memoryExprAllowed;
    ctx.expr.memoryExprAllowed = false;
    isConstant = evaluateOperand(ctx, factorText, 0, false) && (op.classBits & (OP_IMM | OP_IMM8)) != 0 &&
                 (op.classBits & (OP_REAL4 | OP_REAL8 | OP_REAL10)) == 0;
    ctx.expr.memoryExprAllowed = saved;
    factor = op.value;
    op.dispClass = dispClass;
    op.displacement = displacement;
  }
  if (!isConstant) {
    reportError(ctx, finalOnly(MSG_SYNTAX_ERROR), ": the factor after * must be a constant");
    return;
  }
  if (before == MemoryParse::Part::Register) {
    if (factor != 1 && factor != 2 && factor != 4 && factor != 8) {
      reportError(ctx, finalOnly(MSG_SYNTAX_ERROR), ": the scale of an index register is 1, 2, 4 or 8");
      return;
    }
    op.scaleCode = factor == 1 ? 0 : factor == 2 ? 1 : factor == 4 ? 2 : 3;
    m.scaledRegister = m.registers;  // the scale belongs to the register just read
    return;
  }
  if (before == MemoryParse::Part::Constant) {
    const std::uint64_t product = static_cast<std::uint64_t>(m.lastConstant) * static_cast<std::uint64_t>(factor);
    const auto change = static_cast<std::int64_t>(product - static_cast<std::uint64_t>(m.lastConstant));
    addWrapping(m.sum, change);
    addWrapping(op.displacement, change);
    m.lastPart = MemoryParse::Part::Constant;
    m.lastConstant = static_cast<std::int64_t>(product);
    return;
  }
  reportError(ctx, finalOnly(MSG_SYNTAX_ERROR), ": * must follow an index register or a constant");
}

void readPart(AssemblyContext& ctx, MemoryParse& m, char* part, bool bracketed) {
  OperandInfo& op = ctx.expr.operand;
  std::size_t len = std::strlen(part);
  // [-2], [4], [(1+2)] are constants, not bracketed names.
  if (bracketed && len >= 2 && (part[1] == '-' || (part[1] >= '0' && part[1] <= '9') || part[1] == '(')) {
    std::memmove(part, part + 1, len - 2);
    part[len - 2] = 0;
    len -= 2;
    bracketed = false;
  }
  if (std::string_view(part) == "-") reportError(ctx, MSG_SYNTAX_ERROR);
  if (bracketed && len >= 2 && part[1] == '*') {
    part[len - 1] = 0;  // the factor without its bracket
    readFactor(ctx, m, part + 2);
    return;
  }
  m.lastPart = MemoryParse::Part::Other;
  const bool saved = ctx.expr.memoryExprAllowed;
  ctx.expr.memoryExprAllowed = false;
  ctx.expr.forwardValue = false;
  const bool accepted = evaluateOperand(ctx, part, 0, false);
  ctx.expr.memoryExprAllowed = saved;
  if (accepted) {
    const OperandClass k = op.classBits;
    if ((k & (OP_IMM | OP_IMM8)) != 0) {
      addConstant(ctx, m, k, op.value, true);
      // Computed from a name defined later: a full-size displacement in both passes, as a label.
      if (ctx.expr.forwardValue || operandHasForwardEquate(ctx)) op.dispClass |= OP_MEM;
    } else if ((k & OP_MODRM) != 0) {
      const SymbolEntry& r = ctx.symbols.records[ctx.symbols.lastFoundSymbol];
      const std::string_view name = lastFoundName(ctx);
      if (name == "[BP]" || name == "[EBP]") m.bpUsed = true;
      addRegister(ctx, m, r, static_cast<std::uint16_t>(r.value & 0xFFFF), true);
    } else if ((k & OP_MEM) != 0) {
      addLabel(ctx, m, ctx.symbols.records[ctx.symbols.lastFoundSymbol]);
    }
    return;
  }
  const bool sameText = !bracketed;  // the evaluation above already looked this text up
  if (bracketed && len >= 2) {
    std::memmove(part, part + 1, len - 2);
    part[len - 2] = 0;
  }
  if (!sameText && lookupSymbol(ctx, part)) {
    const SymbolEntry& r = ctx.symbols.records[ctx.symbols.lastFoundSymbol];
    op.classBits = r.classBits;
    op.value = static_cast<std::int64_t>(r.value);
    if ((r.classBits & (OP_IMM | OP_IMM8)) != 0) {
      addConstant(ctx, m, r.classBits, static_cast<std::int64_t>(r.value), false);
    } else if ((r.classBits & OP_MODRM) != 0) {
      if ((r.value & 0xF0) == 0xC0) reportError(ctx, finalOnly(MSG_MUST_BE_INDEX_OR_BASE));
      addRegister(ctx, m, r, static_cast<std::uint16_t>(r.value), false);
    } else if ((r.classBits & OP_MEM) != 0) {
      addLabel(ctx, m, r);
    }
    return;
  }
  if (parseMemberAccess(ctx, part)) {
    addConstant(ctx, m, op.classBits, op.value, false);
    return;
  }
  if (ctx.finalPass()) {
    reportError(ctx, finalOnly(MSG_SYMBOL_NOT_DEFINED), part);
    m.undefined = true;
  }
  ctx.expr.forwardReference = true;
  m.lastPart = MemoryParse::Part::Forward;
  // A forward reference: a placeholder that never fits a byte displacement. After error 21h the
  // final pass reads the name the same way, so that the statement keeps its pass-1 length.
  addWrapping(op.displacement, 0x100);
  m.kinds |= KIND_ADDEND;
  op.dispClass |= OP_MEM;
  if (m.partCount == 1 && !bracketed) m.plainForwardReference = true;
}

bool isDelimiter(char c) { return c == '+' || c == '-' || c == '*' || c == '[' || c == ']'; }

// The 16-bit register pairs and their rm codes; the order of the two registers is free.
struct RmPair {
  std::uint16_t regs;
  std::uint8_t rm;
};
constexpr RmPair RM_TABLE[] = {
    {0x0704, 0}, {0x0407, 0},  // BX+SI
    {0x0705, 1}, {0x0507, 1},  // BX+DI
    {0x0604, 2}, {0x0406, 2},  // BP+SI
    {0x0605, 3}, {0x0506, 3},  // BP+DI
    {0x0004, 4}, {0x0005, 5}, {0x0006, 6}, {0x0007, 7},  // SI, DI, BP, BX alone
};

void finishExpression(AssemblyContext& ctx, MemoryParse& m) {
  OperandInfo& op = ctx.expr.operand;
  op.value = m.sum;
  // With address registers the labels are part of the displacement, else of the address.
  const bool registers = (m.kinds & KIND_REGISTER) != 0;
  op.relocation = registers ? Relocation{} : m.relocation;
  op.dispRelocation = registers ? m.relocation : Relocation{};
  if (m.regs == 0 && op.registerCount == 0) {
    op.dispClass = OP_NONE;
    op.displacement = 0;
  }
  const bool label = (op.dispClass & OP_MEM) != 0;
  if (op.dispClass != 0) {
    if (!m.bpUsed && op.displacement == 0 && !label) {
      op.dispClass = OP_NONE;
    } else {
      op.dispClass |= OP_IMM;
      if (fitsSignedByte(op.displacement) && !label) op.dispClass |= OP_IMM | OP_IMM8;
    }
  }
  // SP written inside the expression; the SP of another operand (MOV SP,[1234h]) is no part of it.
  if (m.stackPointer) reportError(ctx, finalOnly(MSG_SYNTAX_ERROR));
  if ((m.kinds & KIND_REGISTER) != 0) {
    op.classBits = m.kinds & ~KIND_ADDEND;
    if ((m.kinds & KIND_32BIT) != 0) {
      // The scaled register is the index, whichever was written first; ESP can only be a base.
      std::uint16_t regs = m.regs;
      const auto swapped = [](std::uint16_t r) { return static_cast<std::uint16_t>(((r & 0xFF) << 8) | (r >> 8)); };
      if (m.registers > 2 || m.narrowRegisters != 0) {
        reportError(ctx, finalOnly(MSG_MUST_BE_INDEX_OR_BASE));  // three registers, or 16-bit and 32-bit ones mixed
      } else if (m.registers == 2) {
        if (op.scaleCode != 0 && m.scaledRegister == 1) regs = swapped(regs);
        if ((regs & 0xFF) == 4) {
          if (op.scaleCode != 0 || (regs >> 8) == 4) {
            reportError(ctx, finalOnly(MSG_MUST_BE_INDEX_OR_BASE));
          } else {
            regs = swapped(regs);
          }
        }
      } else if (op.scaleCode != 0 && (regs & 0xFF) == 4) {
        reportError(ctx, finalOnly(MSG_MUST_BE_INDEX_OR_BASE));  // ESP cannot be scaled
      }
      op.baseIndexRegs = regs;
      op.value = 4;
    } else {
      bool found = false;
      // A third 16-bit register would silently drop the first one; 16-bit addresses have no scale.
      const bool encodable = m.registers <= 2 && op.scaleCode == 0;
      for (const RmPair& p : encodable ? std::span<const RmPair>{RM_TABLE} : std::span<const RmPair>{}) {
        if (p.regs != m.regs) continue;
        op.value = p.rm;
        found = true;
        if ((p.rm == 2 || p.rm == 3) && op.displacement == 0 && !label) op.dispClass = OP_NONE;
        break;
      }
      if (found) {
        op.registerCount = 0;
      } else {
        // Two bases (BX, BP) or two indexes (SI, DI) get their own message.
        const unsigned first = (m.regs >> 8) & 0xFF;
        const unsigned second = m.regs & 0xFF;
        const auto isBase = [](unsigned r) { return r == 6 || r == 7; };
        const auto isIndex = [](unsigned r) { return r == 4 || r == 5; };
        ErrorCode message = MSG_MUST_BE_INDEX_OR_BASE;
        if (isBase(first) && isBase(second)) message = MSG_MULTIPLE_BASE_REGISTERS;
        if (isIndex(first) && isIndex(second)) message = MSG_MULTIPLE_INDEX_REGISTERS;
        reportError(ctx, finalOnly(message));
        op.value = 0;
      }
    }
  } else {
    op.classBits = m.kinds;
    // A plain name defined later is the label it will be: in the final pass the symbol reading
    // gives it the class of a label, so pass 1 must select the same opcode row.
    if (m.plainForwardReference && m.partCount == 1) op.classBits = OP_NEAR | OP_MEM;
  }
  // ESP alone as base needs the SIB byte 24h; with a second register the SIB byte names both.
  if (std::string_view(lastFoundName(ctx)) == "[ESP]" && m.registers < 2) op.baseIndexRegs = 0x24;
  if (op.dispClass != OP_NONE) op.dispClass = static_cast<std::uint16_t>((op.dispClass & 0x78FF) | valueClass(op.displacement));
}

}  // namespace

bool parseMemoryExpression(AssemblyContext& ctx, char* text) {
  OperandInfo& op = ctx.expr.operand;
  ctx.expr.undefinedName = false;
  // The structure-instance directive and the CS: prefix row read their operands themselves.
  // They are known by the statement's own mnemonic: the operand classes recorded at this moment
  // may still be the previous statement's.
  const StatementFields& fields = ctx.fields();
  if (fields.is(FIELD_MNEMONIC, "ST") || fields.is(FIELD_MNEMONIC, "CS:")) return true;
  op.dispClass = OP_NONE;
  op.displacement = 0;
  op.dispRelocation = {};
  MemoryParse m;

  const std::size_t n = std::strlen(text);
  char part[FIELD_SIZE + 4];
  std::size_t i = 0;
  bool first = true;
  const bool bracketedFirst = n > 0 && text[0] == '[';
  if (bracketedFirst) i = 1;
  char carried = 0;  // a "-" or "*" that starts the next part
  while (true) {
    const bool bracketed = !first || bracketedFirst;
    std::size_t len = 0;
    if (bracketed) part[len++] = '[';
    const std::size_t contentStart = len;
    if (carried != 0) part[len++] = carried;
    carried = 0;
    if (first && !bracketedFirst && i < n && (text[i] == '+' || text[i] == '-')) part[len++] = text[i++];
    int depth = 0;
    bool closedByParen = false;
    while (i < n && len < FIELD_SIZE) {
      const char c = text[i];
      if (c == '(') {
        ++depth;
      } else if (c == ')') {
        part[len++] = c;
        ++i;
        if (depth > 0 && --depth == 0) {
          closedByParen = true;
          break;
        }
        continue;
      } else if (depth == 0 && c == '-' && i + 1 < n && text[i + 1] == '>') {
        part[len++] = '-';
        part[len++] = '>';
        i += 2;
        continue;
      } else if (depth == 0 && isDelimiter(c)) {
        break;
      }
      part[len++] = c;
      ++i;
    }
    const bool hasContent = len > contentStart;
    if (bracketed) part[len++] = ']';
    part[len] = 0;
    if (hasContent) {
      ++m.partCount;
      readPart(ctx, m, part, bracketed);
    }
    first = false;
    if (i >= n) break;
    if (!closedByParen || isDelimiter(text[i])) {
      const char d = text[i++];
      if (d == '-' || d == '*') carried = d;
    }
    if (i >= n && carried == 0) break;
  }
  if (m.partCount == 0) {
    // Nothing but brackets: an empty name, undefined like any other.
    part[0] = 0;
    m.partCount = 1;
    readPart(ctx, m, part, false);
  }
  finishExpression(ctx, m);
  ctx.expr.undefinedName = m.undefined;
  return !m.undefined;
}

void applySegmentOverride(AssemblyContext& ctx, char* text) {
  if (text[0] == 0 || text[1] != 'S' || text[2] != ':') return;
  std::uint8_t prefix = 0;
  switch (text[0]) {
    case 'C': prefix = 0x2E; break;
    case 'D': prefix = 0x3E; break;
    case 'E': prefix = 0x26; break;
    case 'S': prefix = 0x36; break;
    case 'F': prefix = 0x64; break;
    case 'G': prefix = 0x65; break;
    default: reportError(ctx, finalOnly(MSG_OVERRIDE_LENGTH)); return;
  }
  if ((prefix == 0x64 || prefix == 0x65) && (ctx.cpu.cpuMask & 0xF0) == 0) {
    reportError(ctx, MSG_NEEDS_386);
    return;
  }
  if (prefix == 0x3E && text[3] == '[') {
    // DS is the default segment unless BP, EBP or ESP is the base.
    bool stackBase = false;
    const char* p = text + 4;
    while (*p != 0 && *p != ']') {
      const bool wordStart = p == text + 4 || !std::isalnum(static_cast<unsigned char>(p[-1]));
      if (wordStart) {
        for (std::string_view reg : {"BP", "EBP", "ESP"}) {
          if (std::strncmp(p, reg.data(), reg.size()) == 0 && !std::isalnum(static_cast<unsigned char>(p[reg.size()]))) {
            stackBase = true;
          }
        }
      }
      ++p;
    }
    if (!stackBase) reportError(ctx, diagnostic(finalOnly(MSG_DS_OVERRIDE_USED)));
  }
  if (ctx.expr.deferOverrides) {
    if (ctx.expr.pendingPrefixCount < PENDING_PREFIX_CAPACITY) ctx.expr.pendingPrefixes[ctx.expr.pendingPrefixCount++] = prefix;
  } else {
    emitByte(ctx, prefix);
    ctx.currentLoctr() += 1;
  }
  std::memmove(text, text + 3, std::strlen(text + 3) + 1);
}

}  // namespace velox
