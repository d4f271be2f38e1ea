// The opcode table, built at compile time from the row files, and its search.
#include "encode/opcode_table.h"

#include <algorithm>
#include <array>

#include "encode/opcode_rows_basic.h"
#include "encode/opcode_rows_families.h"
#include "encode/opcode_rows_moves.h"
#include "encode/opcode_rows_supplement_coprocessor.h"
#include "encode/opcode_rows_supplement_integer.h"
#include "encode/opcode_rows_system.h"
#include "expr/literals.h"

namespace velox {

namespace {

// Every row in reading order, then sorted by name; rows of one name keep their written order.
consteval rows::RowCollector collectSortedRows() {
  rows::RowCollector out;
  rows::addBasicRows(out);
  rows::addConditionRows(out);
  rows::addArithmeticRows(out);
  rows::addShiftRows(out);
  rows::addUnaryRows(out);
  rows::addMoveRows(out);
  rows::addControlRows(out);
  rows::addBitTestRows(out);
  rows::addSystemRows(out);
  out.sort();
  return out;
}

constexpr rows::RowCollector SORTED_ROWS = collectSortedRows();
constexpr std::size_t ROW_COUNT = SORTED_ROWS.count;

// The supplementary rows: forms the processor manuals give that the rows above lack. Searched
// only when those refuse a statement, so no statement they accept changes its bytes.
consteval rows::RowCollector collectSupplementaryRows() {
  rows::RowCollector out;
  rows::addIntegerSupplementRows(out);
  rows::addCoprocessorSupplementRows(out);
  out.sort();
  return out;
}

constexpr rows::RowCollector SUPPLEMENTARY_ROWS = collectSupplementaryRows();
constexpr std::size_t SUPPLEMENTARY_COUNT = SUPPLEMENTARY_ROWS.count;

// The table proper: views into the names of SORTED_ROWS, and the terminator row (empty name).
consteval std::array<OpcodeEntry, ROW_COUNT + 1> makeTable() {
  std::array<OpcodeEntry, ROW_COUNT + 1> table{};
  for (std::size_t i = 0; i < ROW_COUNT; ++i) {
    const rows::RowRecord& r = SORTED_ROWS.rows[i];
    table[i] = {r.nameView(), r.code, r.operand1Classes, r.operand2Classes, r.thirdOperand, r.encodeFlags, r.cpuFlags};
  }
  return table;
}

constexpr std::array<OpcodeEntry, ROW_COUNT + 1> OPCODE_TABLE = makeTable();

consteval std::array<OpcodeEntry, SUPPLEMENTARY_COUNT> makeSupplementaryTable() {
  std::array<OpcodeEntry, SUPPLEMENTARY_COUNT> table{};
  for (std::size_t i = 0; i < SUPPLEMENTARY_COUNT; ++i) {
    const rows::RowRecord& r = SUPPLEMENTARY_ROWS.rows[i];
    table[i] = {r.nameView(), r.code, r.operand1Classes, r.operand2Classes, r.thirdOperand, r.encodeFlags, r.cpuFlags};
  }
  return table;
}

constexpr std::array<OpcodeEntry, SUPPLEMENTARY_COUNT> SUPPLEMENTARY_TABLE = makeSupplementaryTable();
// Row indices of the supplementary rows follow the terminator row of the main table.
constexpr std::size_t SUPPLEMENTARY_BASE = ROW_COUNT + 1;

consteval std::size_t countDistinctNames() {
  std::size_t n = 0;
  for (std::size_t i = 0; i < ROW_COUNT; ++i)
    if (i == 0 || OPCODE_TABLE[i].name != OPCODE_TABLE[i - 1].name) ++n;
  return n;
}

consteval std::size_t countDirectiveRows() {
  std::size_t n = 0;
  for (std::size_t i = 0; i < ROW_COUNT; ++i)
    if (!OPCODE_TABLE[i].isInstruction()) ++n;
  return n;
}

consteval bool namesAscend() {
  for (std::size_t i = 1; i < ROW_COUNT; ++i)
    if (OPCODE_TABLE[i].name < OPCODE_TABLE[i - 1].name) return false;
  return true;
}

consteval bool atMostOneRequirementPerRow() {
  for (std::size_t i = 0; i < ROW_COUNT; ++i) {
    std::uint32_t level = OPCODE_TABLE[i].cpuFlags & REQ_LEVEL_MASK;
    if ((level & (level - 1)) != 0) return false;
  }
  return true;
}

static_assert(ROW_COUNT == 1044, "the opcode table has 1044 rows");
static_assert(countDistinctNames() == 477, "the opcode table has 477 distinct names");
static_assert(countDirectiveRows() == 59, "the opcode table has 59 directive rows");
static_assert(ROW_COUNT - countDirectiveRows() == 985, "the opcode table has 985 instruction rows");
static_assert(namesAscend(), "the opcode table is sorted by name");
static_assert(atMostOneRequirementPerRow(), "a row needs at most one processor level");
static_assert(OPCODE_TABLE[ROW_COUNT].name.empty(), "the table ends with the terminator row");

consteval bool supplementaryRowsAreSound() {
  for (std::size_t i = 0; i < SUPPLEMENTARY_COUNT; ++i) {
    const OpcodeEntry& row = SUPPLEMENTARY_TABLE[i];
    const std::uint32_t level = row.cpuFlags & REQ_LEVEL_MASK;
    if (!row.isInstruction() || level == 0 || (level & (level - 1)) != 0) return false;
    if (i > 0 && row.name < SUPPLEMENTARY_TABLE[i - 1].name) return false;
  }
  return true;
}
static_assert(supplementaryRowsAreSound(), "supplementary rows: sorted instruction rows, each with one processor level");

// A mask accepts a class when they share a bit other than OP_32BIT and agree on OP_32BIT.
constexpr bool accepts(OperandClass mask, OperandClass operandClass) {
  return (mask & operandClass & ~OP_32BIT) != 0 && (mask & OP_32BIT) == (operandClass & OP_32BIT);
}

// Third operands are numbers written in digits (kinds 1, 3, 4) or the register CL (kind 2).
bool thirdOperandFits(std::uint8_t kind, std::string_view text) {
  switch (kind) {
    case 1:
    case 3:
    case 4: return readNumericLiteral(text).accepted;
    case 2: return text == "CL";
    default: return false;
  }
}

}  // namespace

std::span<const OpcodeEntry> opcodeTable() { return OPCODE_TABLE; }

const OpcodeEntry& opcodeRow(std::size_t index) {
  if (index < ROW_COUNT) return OPCODE_TABLE[index];
  if (index >= SUPPLEMENTARY_BASE && index - SUPPLEMENTARY_BASE < SUPPLEMENTARY_COUNT) {
    return SUPPLEMENTARY_TABLE[index - SUPPLEMENTARY_BASE];
  }
  return OPCODE_TABLE[ROW_COUNT];
}

namespace {

// Index (within rows) of the first row fitting the statement; -1 when none fits.
int searchRows(std::span<const OpcodeEntry> rows, std::string_view mnemonic, OperandClass operand1, OperandClass operand2,
               std::string_view thirdOperand) {
  // The rows are sorted: start at the first row not below the mnemonic, stop at the first greater.
  // Names that differ in the first letter are ordered by it, without a call to compare the names.
  auto first = std::lower_bound(rows.begin(), rows.end(), mnemonic, [](const OpcodeEntry& row, std::string_view name) {
    if (!row.name.empty() && !name.empty() && row.name[0] != name[0])
      return static_cast<unsigned char>(row.name[0]) < static_cast<unsigned char>(name[0]);
    return row.name < name;
  });
  for (auto row = first; row != rows.end() && row->name == mnemonic; ++row) {
    if (!accepts(row->operand2Classes, operand2) || !accepts(row->operand1Classes, operand1)) continue;
    // A row with a third-operand kind also fits a statement without a third operand.
    if (thirdOperand.empty() || !row->isInstruction() || thirdOperandFits(row->thirdOperand, thirdOperand))
      return static_cast<int>(row - rows.begin());
  }
  return -1;
}

// Coprocessor instructions the manual lists without operands for ST(1): FXCH, FCOM, FCOMP,
// FUCOM, FUCOMP, FCOMPP, FUCOMPP and the popping arithmetic (FADDP = FADDP ST(1),ST).
bool takesImplicitStackRegister(std::string_view mnemonic) {
  for (std::string_view name : {"FXCH", "FCOM", "FCOMP", "FUCOM", "FUCOMP", "FCOMPP", "FUCOMPP", "FADDP", "FMULP", "FSUBP",
                                "FSUBRP", "FDIVP", "FDIVRP"}) {
    if (name == mnemonic) return true;
  }
  return false;
}

void setCurrentRow(AssemblyContext& ctx, std::size_t index) {
  ctx.encode.currentRow = static_cast<std::uint32_t>(index);
  ctx.encode.currentEncodeFlags = opcodeRow(index).encodeFlags;
}

int generalRegisterSize(OperandClass c) {
  if ((c & OP_BYTE) != 0) return 1;
  if ((c & OP_WORD) != 0) return (c & OP_32BIT) != 0 ? 4 : 2;
  return 0;
}

// A size word that repeats the size of the register operand (MOV AX,WORD [X] reaches the table
// as MOVW AX,[X]) adds nothing: the statement is searched without it, and the mnemonic loses
// the letter, so that the encoder sees the instruction as written without the size word.
bool findWithoutRedundantSize(AssemblyContext& ctx) {
  StatementFields& fields = ctx.fields();
  const EncodeState& e = ctx.encode;
  const std::string_view mnemonic = fields.view(FIELD_MNEMONIC);
  if (mnemonic.size() < 3) return false;
  const char letter = mnemonic.back();
  const int size = letter == 'B' ? 1 : letter == 'W' ? 2 : letter == 'D' ? 4 : 0;
  const int size1 = generalRegisterSize(e.operand1Class);
  const int size2 = generalRegisterSize(e.operand2Class);
  if (size == 0 || (size1 != size && size2 != size) || (size1 != 0 && size1 != size) || (size2 != 0 && size2 != size)) {
    return false;
  }
  const std::string_view base = mnemonic.substr(0, mnemonic.size() - 1);
  int row = findOpcodeRow(base, e.operand1Class, e.operand2Class, fields.view(FIELD_OPERAND3));
  if (row < 0) row = findSupplementaryRow(base, e.operand1Class, e.operand2Class, fields.view(FIELD_OPERAND3));
  if (row < 0) return false;
  fields.text(FIELD_MNEMONIC)[base.size()] = 0;
  setCurrentRow(ctx, static_cast<std::size_t>(row));
  return true;
}

}  // namespace

int findOpcodeRow(std::string_view mnemonic, OperandClass operand1, OperandClass operand2,
                  std::string_view thirdOperand) {
  return searchRows(std::span(OPCODE_TABLE.data(), ROW_COUNT), mnemonic, operand1, operand2, thirdOperand);
}

int findSupplementaryRow(std::string_view mnemonic, OperandClass operand1, OperandClass operand2,
                         std::string_view thirdOperand) {
  const int index = searchRows(SUPPLEMENTARY_TABLE, mnemonic, operand1, operand2, thirdOperand);
  return index < 0 ? -1 : static_cast<int>(SUPPLEMENTARY_BASE) + index;
}

std::span<const OpcodeEntry> supplementaryTable() { return SUPPLEMENTARY_TABLE; }

bool findSupplementaryOpcode(AssemblyContext& ctx) {
  const StatementFields& fields = ctx.fields();
  EncodeState& e = ctx.encode;
  const std::string_view mnemonic = fields.view(FIELD_MNEMONIC);
  const bool implicitOnly = mnemonic == "FCOMPP" || mnemonic == "FUCOMPP";
  const bool noOperands = e.operand1Class == OP_NONE && e.operand2Class == OP_NONE && fields.empty(FIELD_OPERAND1);
  if (!implicitOnly) {
    const int row = findSupplementaryRow(mnemonic, e.operand1Class, e.operand2Class, fields.view(FIELD_OPERAND3));
    if (row >= 0) {
      setCurrentRow(ctx, static_cast<std::size_t>(row));
      return true;
    }
  }
  if (findWithoutRedundantSize(ctx)) return true;
  if (!noOperands || !takesImplicitStackRegister(mnemonic)) return false;
  // ST(1), then ST(1),ST: searched in the main rows first, like a statement written so.
  e.operand1Class = OP_STI;
  e.operand1Value = 0xC1;
  e.operand1RegField = 0x08;
  for (int tries = 0; tries < 2; ++tries) {
    int row = findOpcodeRow(mnemonic, e.operand1Class, e.operand2Class, "");
    if (row < 0) row = findSupplementaryRow(mnemonic, e.operand1Class, e.operand2Class, "");
    if (row >= 0) {
      setCurrentRow(ctx, static_cast<std::size_t>(row));
      return true;
    }
    e.operand2Class = OP_ST0;
    e.operand2Value = 0xC0;
    e.operand2RegField = 0;
  }
  e.operand1Class = e.operand2Class = OP_NONE;
  return false;
}

bool findOpcode(AssemblyContext& ctx) {
  const StatementFields& fields = ctx.fields();
  int row = findOpcodeRow(fields.view(FIELD_MNEMONIC), ctx.encode.operand1Class, ctx.encode.operand2Class,
                          fields.view(FIELD_OPERAND3));
  if (row < 0) return false;
  ctx.encode.currentRow = static_cast<std::uint32_t>(row);
  ctx.encode.currentEncodeFlags = OPCODE_TABLE[static_cast<std::size_t>(row)].encodeFlags;
  return true;
}

bool isWordOperation(OperandClass operand1, OperandClass operand2, std::string_view mnemonic) {
  OperandClass both = operand1 | operand2;
  if ((both & (OP_ACC | OP_WORD | OP_CS | OP_SREG)) != 0) return true;
  if ((both & (OP_AL | OP_BYTE)) != 0) return false;
  // Nothing sized but memory: the size letter of the mnemonic decides (ADDW, MOVSD).
  return !mnemonic.empty() && (mnemonic.back() == 'W' || mnemonic.back() == 'D');
}

bool isWordOperation(AssemblyContext& ctx) {
  return isWordOperation(ctx.encode.operand1Class, ctx.encode.operand2Class, ctx.fields().view(FIELD_MNEMONIC));
}

}  // namespace velox
