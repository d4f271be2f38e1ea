#pragma once
// Operand slots of the current statement and the current opcode row. Owned by encode/.
#include <array>
#include <cstdint>

#include "core/operand_class.h"
#include "core/relocation.h"

namespace velox {

// A relocated value among an instruction's immediates and direct offsets.
struct TailRelocation {
  std::uint8_t position = 0;  // in the tail
  std::uint8_t size = 0;
  Relocation relocation;
};

// One instruction as the encoder builds it. The same record is counted into the location
// counter and emitted, so both passes give a statement the same length.
struct InstructionRecord {
  std::array<std::uint8_t, 8> prefixes{};
  std::uint8_t prefixCount = 0;
  std::array<std::uint8_t, 3> escapes{};
  std::uint8_t escapeCount = 0;
  std::uint8_t opcode = 0;
  std::array<std::uint8_t, 2> afterOpcode{};  // the NOP after POPAD, the base of AAM/AAD
  std::uint8_t afterOpcodeCount = 0;
  bool hasModrm = false;
  std::uint8_t modrm = 0;
  bool hasSib = false;
  std::uint8_t sib = 0;
  std::uint8_t dispSize = 0;  // 0, 1, 2 or 4
  std::int64_t displacement = 0;
  std::uint8_t relSize = 0;  // 0, 1, 2 or 4: a relative jump or call displacement
  std::int64_t relTarget = 0;
  std::array<std::uint8_t, 16> tail{};  // immediates and direct offsets, little-endian
  std::uint8_t tailLength = 0;
  // Object output: what the linker completes in the displacement, the relative target and the tail.
  Relocation dispRelocation;
  Relocation relRelocation;
  std::array<TailRelocation, 2> tailRelocations{};
  std::uint8_t tailRelocationCount = 0;

  void addPrefix(std::uint8_t b) {
    if (prefixCount < prefixes.size()) prefixes[prefixCount++] = b;
  }
  void addEscape(std::uint8_t b) {
    if (escapeCount < escapes.size()) escapes[escapeCount++] = b;
  }
  void addAfterOpcode(std::uint8_t b) {
    if (afterOpcodeCount < afterOpcode.size()) afterOpcode[afterOpcodeCount++] = b;
  }
  void addTail(std::uint64_t value, int size) {
    for (int i = 0; i < size && tailLength < tail.size(); ++i) tail[tailLength++] = static_cast<std::uint8_t>(value >> (8 * i));
  }
  void addRelocatedTail(std::uint64_t value, int size, const Relocation& relocation) {
    if (relocation.any() && tailRelocationCount < tailRelocations.size())
      tailRelocations[tailRelocationCount++] = {tailLength, static_cast<std::uint8_t>(size), relocation};
    addTail(value, size);
  }
  std::uint32_t length() const {
    return prefixCount + escapeCount + 1u + afterOpcodeCount + (hasModrm ? 1u : 0u) + (hasSib ? 1u : 0u) + dispSize + relSize +
           tailLength;
  }
};

struct EncodeState {
  OperandClass operand1Class = 0;
  std::int64_t operand1Value = 0;
  std::int64_t operand1RegField = 0;
  OperandClass operand2Class = 0;
  std::int64_t operand2Value = 0;
  std::int64_t operand2RegField = 0;
  Relocation operand1Relocation;
  Relocation operand2Relocation;

  std::uint32_t currentRow = 0;          // index of the row found by the last search
  std::uint32_t currentEncodeFlags = 0;  // copy of that row's encodeFlags

  bool operand1Forward = false;  // pass 1: operand 1 named a label not yet defined
  bool wordOperation = false;  // isWordOperation of the current instruction
  InstructionRecord record;    // the instruction being built
};

}  // namespace velox
