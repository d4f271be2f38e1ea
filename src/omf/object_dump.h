#pragma once
// Reads a 16-bit OMF object module on its own terms, from the record format alone: every record
// is checked (length, checksum, fields, the indexes it refers to) and decoded into a readable dump
// and into a plain description of the module (names, segments, groups, publics, externals, data
// with its fixups, start address) that a linker can work from.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velox {

// Fixup methods as the record format numbers them. Frame: 0 segment, 1 group, 2 external,
// 4 the location's segment, 5 the target's frame. Target: 0 segment, 1 group, 2 external
// (the "no displacement" forms 4-6 are folded into these, the displacement then being 0).
enum class FrameMethod : std::uint8_t { Segment = 0, Group = 1, External = 2, Location = 4, Target = 5 };
enum class TargetMethod : std::uint8_t { Segment = 0, Group = 1, External = 2 };

// Location types: what the fixup patches.
enum class FixupLocation : std::uint8_t {
  LowByte = 0,
  Offset16 = 1,
  Base16 = 2,
  Pointer32 = 3,  // 16-bit offset, then 16-bit base
  HighByte = 4,
  LoaderOffset16 = 5,
  Offset32 = 9,
  Pointer48 = 11,
  LoaderOffset32 = 13,
};

struct ObjectSegment {
  std::string name;
  std::string className;
  std::string overlayName;
  std::uint32_t length = 0;
  std::uint8_t alignment = 0;    // 0 absolute, 1 byte, 2 word, 3 paragraph, 4 page, 5 doubleword
  std::uint8_t combination = 0;  // 0 private, 2/4/7 public, 5 stack, 6 common
  bool use32 = false;
};

struct ObjectGroup {
  std::string name;
  std::vector<unsigned> segments;  // segment indexes, 1-based
};

struct ObjectPublic {
  std::string name;
  unsigned group = 0;    // 0: none
  unsigned segment = 0;  // 1-based; 0: an absolute frame
  std::uint16_t frame = 0;
  std::uint32_t offset = 0;
  bool local = false;
};

struct ObjectFixup {
  bool segmentRelative = true;  // false: self-relative
  FixupLocation location = FixupLocation::Offset16;
  std::uint32_t recordOffset = 0;  // the patched bytes' offset within their data record
  FrameMethod frameMethod = FrameMethod::Target;
  unsigned frameDatum = 0;
  TargetMethod targetMethod = TargetMethod::Segment;
  unsigned targetDatum = 0;
  std::int64_t displacement = 0;
};

struct ObjectData {
  unsigned segment = 0;  // 1-based
  std::uint32_t offset = 0;
  std::vector<std::uint8_t> bytes;
  std::vector<ObjectFixup> fixups;
  bool iterated = false;  // from an iterated data record
};

struct ObjectStart {
  FrameMethod frameMethod = FrameMethod::Segment;
  unsigned frameDatum = 0;
  TargetMethod targetMethod = TargetMethod::Segment;
  unsigned targetDatum = 0;
  std::int64_t displacement = 0;
};

struct ObjectModule {
  std::string title;
  std::vector<std::string> names;  // LNAMES, index 1 first
  std::vector<ObjectSegment> segments;
  std::vector<ObjectGroup> groups;
  std::vector<ObjectPublic> publics;
  std::vector<std::string> externals;  // EXTDEF and LEXTDEF names, index 1 first
  std::vector<ObjectData> data;
  bool mainModule = false;
  std::optional<ObjectStart> start;
};

struct ObjectReading {
  ObjectModule module;
  std::string dump;                   // one line per record, further indented lines for its fields
  std::vector<std::string> problems;  // "THEADR at 0000h: ..." for each fault found
  bool ok() const { return problems.empty(); }
};

ObjectReading readObjectModule(const std::vector<std::uint8_t>& bytes);

}  // namespace velox
