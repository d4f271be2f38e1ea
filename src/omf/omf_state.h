#pragma once
// Object writer and library linking state. Owned by omf/.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velox {

inline constexpr std::size_t FIXUP_BUFFER_SIZE = 4112;
// Data records whose lengths are patched at the end of the run. 256 would not hold two full 64K
// segments in records of 512 bytes, nor a module that switches segments often.
inline constexpr std::size_t PATCH_CAPACITY = 4096;
// Fixups one statement can ask for (a DW line of labels has one per operand).
inline constexpr std::size_t STATEMENT_FIXUP_CAPACITY = 256;

// The fixed segment indexes of the object.
inline constexpr std::uint8_t SEGMENT_TEXT = 1;
inline constexpr std::uint8_t SEGMENT_DATA = 2;
inline constexpr std::uint8_t SEGMENT_STACK = 3;
inline constexpr std::uint8_t GROUP_DGROUP = 1;

struct LengthPatch {
  std::uint64_t position = 0;  // file position of a data record's length field
  std::uint16_t length = 0;
};

// What a fixup asks the linker to put into the bytes at its place.
enum class FixupKind : std::uint8_t {
  SegmentBase,    // the paragraph of a segment or group (%DATA, %CODE, %STACK)
  Offset,         // a label's 16-bit offset in its frame
  SelfRelative,   // a 16-bit distance from the end of the word (CALL and JMP to an external)
};

// A fixup of the statement being assembled, placed by the position of its bytes in the code
// buffer; the writer turns it into a subrecord when it writes the bytes into a data record.
struct StatementFixup {
  std::uint32_t bufferPosition = 0;
  FixupKind kind = FixupKind::Offset;
  std::uint8_t fixData = 0;      // frame and target methods
  std::uint16_t frameDatum = 0;  // not written for the frame of the target
  std::uint16_t targetDatum = 0;
};

struct OmfState {
  std::vector<std::uint8_t> fixupBuffer;  // FIXUP_BUFFER_SIZE bytes, allocated at start-up
  std::uint32_t fixupLength = 0;
  std::uint32_t dataRecordLength = 4;     // running length of the open data record
  std::vector<LengthPatch> patches;       // PATCH_CAPACITY entries, allocated at start-up
  std::uint32_t patchCount = 0;

  bool recordOpen = false;
  bool recordPatched = false;  // the open record has an entry in the patch table
  std::uint8_t recordSegment = 0;
  std::uint32_t recordStart = 0;  // segment offset of the open record's first byte

  // Pass 1 saw a %DATA segment word: the object needs _DATA and DGROUP even without .DATA.
  bool dataGroupNeeded = false;
  // The segments the header defined (SEG_CODE_USED, SEG_DATA_USED, SEG_STACK bits), from the
  // flags pass 1 left: the final pass sets its own flags again from nothing.
  std::uint8_t headerSegments = 0;

  std::array<StatementFixup, STATEMENT_FIXUP_CAPACITY> statementFixups{};
  std::uint16_t statementFixupCount = 0;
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
