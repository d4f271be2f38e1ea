#pragma once
// How the fuzz target reads one input: two bytes of options and files, then the source. A line
// ";;;FILE" in the source ends it: what follows is the include file A.INC.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velox::fuzz {

inline constexpr std::string_view FILE_MARK = "\n;;;FILE\n";

struct FuzzCase {
  std::vector<std::string> args;  // without the program name
  std::string source;
  std::string includeFile;
  bool listingRequested = false;
  bool withIncludeFile = false;
  bool withBinaryFile = false;
  bool withLibrary = false;
};

inline FuzzCase readCase(const std::uint8_t* data, std::size_t size) {
  FuzzCase c;
  std::uint8_t options = size > 0 ? data[0] : 0;
  std::uint8_t more = size > 1 ? data[1] : 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + std::min<std::size_t>(size, 2),
                        size > 2 ? size - 2 : 0);
  c.args.push_back("prog.asm");
  static const char* const OPTION_BITS[] = {"/x", "/X", "/o", "/j", "/1", "/s", "/V", "/d"};
  for (int bit = 0; bit < 8; ++bit)
    if (options & (1u << bit)) c.args.push_back(OPTION_BITS[bit]);
  if (more & 0x01) c.args.push_back("/a");
  if (more & 0x02) c.args.push_back("/b");
  if (more & 0x20) c.args.push_back("/i{inc}");
  if (more & 0x40) c.args.push_back("/Dsymbol");
  c.listingRequested = (options & 0x03) != 0;
  c.withIncludeFile = (more & 0x04) != 0;
  c.withBinaryFile = (more & 0x08) != 0;
  c.withLibrary = (more & 0x10) != 0;
  std::size_t mark = rest.find(FILE_MARK);
  c.source = std::string(rest.substr(0, mark));
  if (mark != std::string_view::npos) c.includeFile = std::string(rest.substr(mark + FILE_MARK.size()));
  return c;
}

// The two leading bytes of a seed: a listing, the include file, the binary file and the library.
inline constexpr std::uint8_t SEED_OPTIONS = 0x01;
inline constexpr std::uint8_t SEED_FILES = 0x1C;

}  // namespace velox::fuzz
