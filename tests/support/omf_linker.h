#pragma once
// A minimal OMF linker for the tests: one or more 16-bit object modules become an MZ .EXE.
// Segments are combined by name (public and stack segments; private ones stay apart) and laid out
// code first, then data, then the stack; groups take the paragraph of their lowest member.
// Segment-base fixups and 16-bit offsets, segment-relative or self-relative, are resolved against
// segments, groups and the publics of every module; a base fixup takes the paragraph of its frame,
// as linkers do; other location types are refused. Every object is read by the OMF reader first, and any fault it finds refuses the link.
#include <cstdint>
#include <string>
#include <vector>

namespace velox::test {

struct LinkedProgram {
  std::vector<std::uint8_t> exe;
  std::string error;  // empty when the link succeeded
  std::vector<std::string> warnings;
  std::string map;  // the segments, groups and publics with their addresses
  bool ok() const { return error.empty(); }
};

LinkedProgram linkObjects(const std::vector<std::vector<std::uint8_t>>& objects);

}  // namespace velox::test
