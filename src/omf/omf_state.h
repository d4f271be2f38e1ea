#pragma once
// Object writer and library linking state. Owned by omf/.
#include <cstdint>
#include <vector>

namespace velox {

inline constexpr std::size_t FIXUP_BUFFER_SIZE = 4112;

struct OmfState {
  std::vector<std::uint8_t> fixupBuffer;  // FIXUP_BUFFER_SIZE bytes, allocated at start-up
  std::uint32_t dataRecordLength = 4;     // running length of the open data record
  std::uint32_t patchCount = 0;
};

struct LibraryState {
  std::uint32_t libraryTotal = 0;
};

}  // namespace velox
