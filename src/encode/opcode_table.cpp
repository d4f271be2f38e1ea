// The opcode table, built at compile time from the row files, and its search.
#include "encode/opcode_table.h"

#include <algorithm>
#include <array>

#include "encode/opcode_rows_basic.h"
#include "encode/opcode_rows_families.h"
#include "encode/opcode_rows_moves.h"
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
  return index < ROW_COUNT ? OPCODE_TABLE[index] : OPCODE_TABLE[ROW_COUNT];
}

int findOpcodeRow(std::string_view mnemonic, OperandClass operand1, OperandClass operand2,
                  std::string_view thirdOperand) {
  // The rows are sorted: start at the first row not below the mnemonic, stop at the first greater.
  auto first = std::lower_bound(OPCODE_TABLE.begin(), OPCODE_TABLE.begin() + ROW_COUNT, mnemonic,
                                [](const OpcodeEntry& row, std::string_view name) { return row.name < name; });
  for (auto row = first; row != OPCODE_TABLE.begin() + ROW_COUNT && row->name == mnemonic; ++row) {
    if (!accepts(row->operand2Classes, operand2) || !accepts(row->operand1Classes, operand1)) continue;
    // A row with a third-operand kind also fits a statement without a third operand.
    if (thirdOperand.empty() || !row->isInstruction() || thirdOperandFits(row->thirdOperand, thirdOperand))
      return static_cast<int>(row - OPCODE_TABLE.begin());
  }
  return -1;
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
