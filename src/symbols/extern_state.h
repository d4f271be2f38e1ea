#pragma once
// Public and external name tables, enumerations. Owned by symbols/ (externals).
#include <array>
#include <cstdint>
#include <string_view>

namespace velox {

inline constexpr std::uint16_t NAME_TABLE_CAPACITY = 1024;
inline constexpr std::size_t DECLARED_NAME_LIMIT = 64;  // characters of one public or external name

// Names in declaration order, for the object writer's PUBDEF and EXTDEF records.
struct DeclaredNames {
  std::array<std::array<char, DECLARED_NAME_LIMIT + 1>, NAME_TABLE_CAPACITY> names{};
  std::uint16_t count = 0;

  std::string_view at(std::size_t index) const { return names[index].data(); }
  bool full() const { return count >= NAME_TABLE_CAPACITY; }
  void add(std::string_view name) {
    auto& slot = names[count++];
    name.copy(slot.data(), DECLARED_NAME_LIMIT);
    slot[name.size() < DECLARED_NAME_LIMIT ? name.size() : DECLARED_NAME_LIMIT] = 0;
  }
};

struct ExternState {
  DeclaredNames externNames;
  DeclaredNames publicNames;
};

}  // namespace velox
