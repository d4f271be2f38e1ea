#pragma once
// Structure and union declarations. Owned by symbols/ (structures).
#include <cstdint>
#include <vector>

namespace velox {

inline constexpr std::uint32_t STRUCT_CAPACITY = 4096;

struct StructRow {
  // Filled in by the structures code.
  std::uint32_t placeholder = 0;
};

struct StructState {
  std::vector<StructRow> rows;  // STRUCT_CAPACITY rows, allocated at start-up
  std::uint32_t rowCount = 0;
};

}  // namespace velox
