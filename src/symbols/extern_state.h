#pragma once
// Public and external name tables, enumerations. Owned by symbols/ (externals).
#include <cstdint>

namespace velox {

struct ExternState {
  // Filled in by the externals code.
  std::uint32_t publicCount = 0;
  std::uint32_t externalCount = 0;
};

}  // namespace velox
