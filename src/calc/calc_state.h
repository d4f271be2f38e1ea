#pragma once
// The calculator's arena block. Owned by calc/.
#include <cstddef>
#include <vector>

#include "core/uninitialized.h"

namespace velox {

// Room for the tokens, inserted tokens and stacks of the longest operand text.
inline constexpr std::size_t CALC_ARENA_SIZE = 1 << 20;

struct CalcState {
  UninitializedBuffer<std::byte> arena;  // CALC_ARENA_SIZE bytes, obtained on the first calculation of the run
};

}  // namespace velox
