// Placeholder: the least behaviour that lets the rest of the assembler build and run.
// The owning subsystem replaces it.
#include "encode/opcode_table.h"

namespace velox {

namespace {
const OpcodeEntry terminatorRow{};
}
std::span<const OpcodeEntry> opcodeTable() { return {&terminatorRow, 1}; }
const OpcodeEntry& opcodeRow(std::size_t) { return terminatorRow; }
bool findOpcode(AssemblyContext&) { return false; }
bool isWordOperation(AssemblyContext&) { return false; }

}  // namespace velox
