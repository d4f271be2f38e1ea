#pragma once
// The library file veloxc.lib: a chain of entries, each a 32-byte header and the routine's code.
// The assembler (linking) and the library tool read it through LibraryReader and the tool writes
// it through encodeLibrary; nothing else knows the layout.
//
//   offset size  field
//      0    2    signature "QZ"
//      2    1    more flag: nonzero when another entry follows
//      3   13    routine name, NUL-terminated, at most 12 characters
//     16    2    processor requirement, compared numerically with the CpuMask
//     18   11    not used (zero)
//     29    1    check byte: one's complement of the 8-bit sum of the code bytes
//     30    2    size of the code that follows
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform.h"

namespace velox {

inline constexpr std::size_t LIBRARY_HEADER_SIZE = 32;
inline constexpr std::size_t LIBRARY_NAME_LENGTH = 12;
inline constexpr std::size_t LIBRARY_NAME_FIELD = 13;
inline constexpr std::uint32_t LIBRARY_MAX_CODE_SIZE = 0xFFFF;
inline constexpr const char* LIBRARY_FILE_NAME = "veloxc.lib";

struct LibraryHeader {
  bool more = false;
  // The name field as stored; nameTerminated is false when its 13 bytes hold no NUL.
  std::array<char, LIBRARY_NAME_FIELD> nameField{};
  bool nameTerminated = true;
  std::uint16_t requirement = 0;
  std::uint8_t checkByte = 0;
  std::uint16_t size = 0;

  std::string_view name() const;
  // True when the stored name is exactly `symbol` (a name of 13 or more characters never is).
  bool nameIs(std::string_view symbol) const;
};

// One routine as the tool holds it.
struct LibraryEntry {
  std::string name;
  std::uint16_t requirement = 1;
  std::vector<std::uint8_t> code;
};

enum class HeaderStatus {
  ok,
  endOfFile,     // no byte left where a header would start
  cutShort,      // between 1 and 31 bytes left
  badSignature,  // the first two bytes are not "QZ"
};

// The one's complement of the 8-bit sum of the bytes; `sum` continues an earlier sum.
std::uint8_t libraryCheckByte(std::span<const std::uint8_t> code, std::uint8_t sum = 0);
inline std::uint8_t checkByteFromSum(std::uint8_t sum) { return static_cast<std::uint8_t>(~sum); }

// A routine name the assembler can call: 1..12 characters, upper-case letters, digits, "_", "@",
// "." and "?", not beginning with a digit or ".".
bool validRoutineName(std::string_view name);

// The processor requirement of a processor name as the processor directives set CpuMask
// ("386" gives 0017h, "386P" 003Fh); -1 for an unknown name. And back: the name of a
// requirement, or an empty text when no processor directive gives exactly that value.
int requirementOfProcessor(std::string_view processor);
std::string processorOfRequirement(std::uint16_t requirement);

// Walks the entries of an open library from where the file stands.
class LibraryReader {
 public:
  explicit LibraryReader(File& file) : file_(file) {}

  HeaderStatus readHeader(LibraryHeader& header);
  // Reads the code of the entry whose header was read last, in pieces of at most the buffer's
  // size; each piece goes to `sink` (which may be empty). Returns false when the file ends
  // before `size` bytes; `sum` receives the 8-bit sum of the bytes read.
  bool readCode(const LibraryHeader& header, std::span<std::uint8_t> buffer, std::uint8_t& sum,
                const std::function<void(std::span<const std::uint8_t>)>& sink = {});

 private:
  File& file_;
};

// The header bytes of one entry.
std::array<std::uint8_t, LIBRARY_HEADER_SIZE> encodeLibraryHeader(const LibraryHeader& header);
// A whole library: the entries in order, more flags and check bytes set. The entries must have
// valid names and at most 65535 bytes of code.
std::vector<std::uint8_t> encodeLibrary(const std::vector<LibraryEntry>& entries);

// What is wrong with a library that readLibrary could not read to its end.
struct LibraryProblem {
  bool found = false;
  std::size_t entry = 0;  // 1-based number of the entry concerned
  std::string what;
};

// Reads every entry of a library into `entries` (check bytes are not checked here: a routine
// with a bad check byte is still read, its header's byte kept in `storedCheckBytes`). Returns the
// first problem that stops the reading: a foreign or truncated file.
LibraryProblem readLibrary(File& file, std::vector<LibraryEntry>& entries, std::vector<std::uint8_t>& storedCheckBytes);

// A read-only File over bytes in memory.
class ByteFile : public File {
 public:
  explicit ByteFile(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  int readByte() override;
  std::size_t read(void* buffer, std::size_t size) override;
  bool write(const void*, std::size_t) override { return false; }
  bool seek(std::uint64_t position) override;
  std::uint64_t tell() override { return position_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

}  // namespace velox
