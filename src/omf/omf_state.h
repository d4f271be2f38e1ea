#pragma once
// Object writer and library linking state. Owned by omf/.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velox {

inline constexpr std::size_t FIXUP_BUFFER_SIZE = 4112;

struct OmfState {
  std::vector<std::uint8_t> fixupBuffer;  // FIXUP_BUFFER_SIZE bytes, allocated at start-up
  std::uint32_t dataRecordLength = 4;     // running length of the open data record
  std::uint32_t patchCount = 0;
};

// One routine taken from the library, in order of first reference.
struct LinkRow {
  std::uint16_t symbol = 0;  // the symbol record whose name is the routine's
  std::uint16_t size = 0;    // as found at the first reference; 0 or 1 after a failure
  std::uint32_t offset = 0;  // sum of the sizes of the rows before
  // What went wrong at the lookup (a message number, 0 for nothing), shown at the routine's
  // first reference in the final pass, where it is listed and sets the exit status.
  std::uint16_t failure = 0;
  bool failureShown = false;
};

inline constexpr std::size_t LIBRARY_WORK_BUFFER_SIZE = 32767;

struct LibraryState {
  std::vector<LinkRow> linkTable;  // kept for the whole run, never reset between the passes
  std::uint32_t libraryTotal = 0;
};

}  // namespace velox
