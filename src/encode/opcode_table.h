#pragma once
#include <cstddef>
#include <span>

#include "core/context.h"
#include "encode/opcode_entry.h"

namespace velox {

// The sorted rows, followed by the terminator row.
std::span<const OpcodeEntry> opcodeTable();
const OpcodeEntry& opcodeRow(std::size_t index);
// Finds the first row fitting the mnemonic, the operand slots and the third operand text.
bool findOpcode(AssemblyContext& ctx);
bool isWordOperation(AssemblyContext& ctx);

}  // namespace velox
