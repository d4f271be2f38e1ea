#pragma once
// The code buffer and the listing's page state. Owned by listing/.
#include <cstdint>
#include <vector>

#include "core/uninitialized.h"

namespace velox {

inline constexpr std::uint32_t CODE_BUFFER_SIZE = 0x200010;
inline constexpr std::uint32_t CODE_FLUSH_LIMIT = 0x200000;

struct ListingState {
  UninitializedBuffer<std::uint8_t> codeBuffer;  // CODE_BUFFER_SIZE bytes, allocated at start-up
  std::uint32_t codeLength = 0;
  // Bytes the current statement occupies at the location counter without passing through the
  // buffer (space reserved with DUP ?), so that its listing line still shows its first byte.
  std::uint32_t unbufferedLength = 0;
  // Space reserved with DUP ? in a .COM image that no byte has followed yet. When bytes follow,
  // zeros are written for it first, so that every byte stands at its label's offset; a
  // reservation at the end of the image stays out of the file. (An object's data records name
  // their offsets, so there the bytes after a reservation simply start a new record.)
  std::uint32_t reservedPending = 0;
  std::uint32_t pageLineCount = 0;
  std::uint16_t pageNumber = 1;
  bool listingDetail = false;
};

}  // namespace velox
