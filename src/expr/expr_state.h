#pragma once
// The evaluated operand and the evaluator's flags. Owned by expr/.
#include <array>
#include <cstdint>

#include "core/operand_class.h"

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
};

struct ExprState {
  OperandInfo operand;
  bool memoryExprAllowed = true;
  bool offsetTargetCheck = true;
  std::array<std::uint8_t, 10> realBuffer{};
};

}  // namespace velox
