#pragma once
// The evaluated operand and the evaluator's flags. Owned by expr/.
#include <array>
#include <cstdint>

#include "core/operand_class.h"
#include "core/relocation.h"

namespace velox {

struct OperandInfo {
  OperandClass classBits = 0;
  std::int64_t value = 0;
  std::uint16_t regField = 0;
  std::uint16_t dispClass = OP_NONE;
  std::int64_t displacement = 0;
  std::uint16_t baseIndexRegs = 0;
  std::uint16_t registerCount = 0;
  std::uint8_t scaleCode = 0;
  // Object output: what the value needs from the linker (a label's segment, an external), and
  // the same for the displacement of a register-indirect operand.
  Relocation relocation;
  Relocation dispRelocation;
};

inline constexpr int PENDING_PREFIX_CAPACITY = 4;

struct ExprState {
  OperandInfo operand;
  bool memoryExprAllowed = true;
  bool offsetTargetCheck = true;
  std::array<std::uint8_t, 10> realBuffer{};

  // While statement processing evaluates an instruction's operands, segment-override prefixes
  // are collected here instead of being emitted at once: they become part of the instruction,
  // so a statement that is refused leaves no stray prefix behind.
  bool forwardReference = false;  // the last evaluation took a name not yet defined (pass 1)
  bool undefinedName = false;  // the last memory expression named an undefined symbol (21h)
  bool forwardValue = false;   // the last parenthesised value used a name defined later
  int operandField = 0;        // the statement field of the operand being evaluated

  // LOW, HIGH, LOWB, HIGHB read their argument from the next field and leave the fields as they
  // are: set while statement processing evaluates the operands of a data definition, whose
  // handler then reads the same fields again.
  bool keepKeywordFields = false;
  // A name ending in H that is no number draws the hint "Possible Hex value" (33h) unless this
  // is off: the operand of a structure instance names a structure.
  bool hexHint = true;

  bool deferOverrides = false;
  std::array<std::uint8_t, PENDING_PREFIX_CAPACITY> pendingPrefixes{};
  std::uint8_t pendingPrefixCount = 0;
};

}  // namespace velox
