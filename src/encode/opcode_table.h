#pragma once
#include <cstddef>
#include <span>
#include <string_view>

#include "core/context.h"
#include "encode/opcode_entry.h"

namespace velox {

// The sorted rows, followed by the terminator row (empty name).
std::span<const OpcodeEntry> opcodeTable();
// The row at index; an index past the last row gives the terminator row.
const OpcodeEntry& opcodeRow(std::size_t index);

// Index of the first row fitting the mnemonic, the two operand classes and the third operand
// text (empty when there is none); -1 when no row fits.
int findOpcodeRow(std::string_view mnemonic, OperandClass operand1, OperandClass operand2,
                  std::string_view thirdOperand);
// The same over the supplementary rows, searched only when the rows above refuse a statement;
// the index is a row index for opcodeRow. -1 when no row fits.
int findSupplementaryRow(std::string_view mnemonic, OperandClass operand1, OperandClass operand2,
                         std::string_view thirdOperand);
std::span<const OpcodeEntry> supplementaryTable();
// The supplementary search for the current statement, like findOpcode. A coprocessor register
// instruction written without operands is searched as the manual's ST(1) form (FXCH = FXCH
// ST(1), FSUBP = FSUBP ST(1),ST); the operand slots then hold those registers.
bool findSupplementaryOpcode(AssemblyContext& ctx);
// The same for the current statement: the mnemonic (field 1) and third operand (field 4) from the
// statement fields, the classes from the operand slots. Sets the current row and its encodeFlags.
bool findOpcode(AssemblyContext& ctx);

// Whether an operation works on words/doublewords (true) or bytes (false).
bool isWordOperation(OperandClass operand1, OperandClass operand2, std::string_view mnemonic);
bool isWordOperation(AssemblyContext& ctx);

}  // namespace velox
