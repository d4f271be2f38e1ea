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
  // The last calculation used a name that pass 1 did not know yet at this statement: in pass 1
  // its placeholder, in the final pass a name defined by a later line.
  bool forwardNameUsed = false;
};

}  // namespace velox
