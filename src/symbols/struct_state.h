#pragma once
// Structure and union declarations. Owned by symbols/ (structures).
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace velox {

inline constexpr std::uint32_t STRUCT_CAPACITY = 4096;
inline constexpr std::size_t STRUCT_NAME_SIZE = 28;  // at most 27 characters and the NUL

inline constexpr std::uint8_t STRUCT_UNION_MEMBER = 0x01;

// One row: a structure header, followed directly by one row per member in declaration order.
struct StructRow {
  std::array<char, STRUCT_NAME_SIZE> name{};
  std::uint16_t size = 0;           // header: the structure's size; member: the member's size
  std::uint16_t countOrOffset = 0;  // header: member rows that follow; member: offset in the structure
  std::uint8_t flags = 0;           // STRUCT_UNION_MEMBER; 0 in header rows

  std::string_view nameView() const { return name.data(); }
  bool isUnionMember() const { return (flags & STRUCT_UNION_MEMBER) != 0; }
};

struct StructState {
  std::vector<StructRow> rows;  // STRUCT_CAPACITY rows, allocated at start-up
  std::uint32_t rowCount = 0;   // rows in use; a walk over the headers starts at row 0
};

}  // namespace velox
