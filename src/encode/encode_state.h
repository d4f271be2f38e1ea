#pragma once
// Operand slots of the current statement and the current opcode row. Owned by encode/.
#include <cstdint>

#include "core/operand_class.h"

namespace velox {

struct EncodeState {
  OperandClass operand1Class = 0;
  std::int64_t operand1Value = 0;
  std::int64_t operand1RegField = 0;
  OperandClass operand2Class = 0;
  std::int64_t operand2Value = 0;
  std::int64_t operand2RegField = 0;

  std::uint32_t currentRow = 0;          // index of the row found by the last search
  std::uint32_t currentEncodeFlags = 0;  // copy of that row's encodeFlags
};

}  // namespace velox
