/*
 * Turns OMF object modules held in memory into a DOS MZ executable, plus a text map and warnings,
 * for tests to examine. The work runs as fixed stages that share the linker's tables: read the
 * modules, merge their segments, give them addresses, merge groups, resolve publics, then copy the
 * data and patch it. Each stage relies on the ones before it, and the tables refer to each other
 * by position, so entries are appended and not reordered. Input the linker does not support ends
 * the run with an exception, which comes back to the caller as an error text.
 */
#include "support/omf_linker.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <stdexcept>

#include "omf/object_dump.h"

namespace velox::test {
namespace {

struct LinkError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The digits are a minimum width: hex(0x1A2B, 5) gives "01A2Bh", while a longer value is printed
// whole.
std::string hex(std::uint32_t value, int digits = 4) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*Xh", digits, value);
  return text;
}

// One module's part of a combined segment.
struct Piece {
  // Counts from 0, although messages number the modules from 1.
  std::size_t module;
  std::uint32_t base = 0;  // linear address within the image
};

struct Segment {
  std::string name;
  std::string className;
  bool stack = false;
  bool combined = true;  // public or stack: further modules' parts join it
  // Indexes into pieces_, in module order, which is also their order in memory.
  std::vector<std::size_t> pieces;
  // Linear addresses within the image; end is one past the last byte.
  std::uint32_t start = 0, end = 0;
  std::uint32_t frame = 0;  // paragraph, relative to the start of the image
};

struct Group {
  std::string name;
  // Indexes into segments_, each segment once however many modules list it.
  std::vector<std::size_t> segments;
  // The lowest frame among the segments, so that no member starts below it.
  std::uint32_t frame = 0;
};

// A place the fixups can refer to: a linear address and the frame it is addressed in.
struct Address {
  // Counted from the start of the image, not from the frame; the offset is linear - frame * 16.
  std::uint32_t linear = 0;
  std::uint32_t frame = 0;
};

// Translates the OMF alignment code to a byte count. The codes do not rise with size: 4 is a
// 256-byte page, 5 a 4-byte doubleword.
constexpr std::uint32_t alignmentBytes(std::uint8_t alignment) {
  switch (alignment) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 16;
    case 4: return 256;
    case 5: return 4;
    default: return 0;
  }
}

// Code first, the stack last, everything else between, each in the order of first appearance.
int segmentRank(const Segment& segment) {
  // The class is tested before the stack flag, so a stack segment of class CODE is still placed
  // with the code.
  if (segment.className == "CODE") return 0;
  if (segment.stack || segment.className == "STACK") return 2;
  return 1;
}

// Good for one link only, as the tables are filled and never reset. Indexes found in the object
// records count from 1, those into the tables here from 0, hence the "- 1" wherever a record's
// index is used.
class Linker {
 public:
  LinkedProgram link(const std::vector<std::vector<std::uint8_t>>& objects) {
    LinkedProgram out;
    try {
      readModules(objects);
      combineSegments();
      // Groups need the segment frames set here, and publics need the group frames, so these three
      // stages cannot change places.
      layOut();
      combineGroups();
      collectPublics();
      // Must come before any fixup or start address is resolved, because externalAddress expects
      // to find each name.
      checkExternals();
      placeData();
      Address start = startAddress();
      // Writing the header needs the relocations and the load size that placeData collected.
      out.exe = writeExe(start);
      out.warnings = warnings_;
      out.map = map();
    } catch (const LinkError& e) {
      // Warnings and map are assigned only after writeExe has returned, so a failed link reports
      // the error alone.
      out.error = e.what();
      out.exe.clear();
    }
    return out;
  }

 private:
  std::vector<ObjectModule> modules_;
  std::vector<Segment> segments_;
  std::vector<Piece> pieces_;
  std::vector<std::vector<std::size_t>> pieceOf_;  // [module][segment index - 1] -> piece
  // Runs parallel to pieces_: entry p is the index in segments_ of piece p.
  std::vector<std::size_t> segmentOfPiece_;
  std::vector<Group> groups_;
  std::vector<std::vector<std::size_t>> groupOf_;  // [module][group index - 1] -> group
  std::map<std::string, Address> publics_;
  // Kept only to name the first definer when a public is defined twice.
  std::map<std::string, std::size_t> publicModule_;
  // Covers the whole program in memory, including space that no data record fills.
  std::vector<std::uint8_t> image_;
  std::uint32_t loadSize_ = 0;  // up to the last byte a data record wrote
  // Image offsets of the words that hold a segment base, which DOS must adjust when it loads the
  // program.
  std::vector<std::uint32_t> relocations_;
  std::vector<std::string> warnings_;

  std::string moduleName(std::size_t m) const {
    return "module " + std::to_string(m + 1) + " (\"" + modules_[m].title + "\")";
  }

  void readModules(const std::vector<std::vector<std::uint8_t>>& objects) {
    if (objects.empty()) throw LinkError("no object modules to link");
    for (std::size_t m = 0; m < objects.size(); ++m) {
      ObjectReading reading = readObjectModule(objects[m]);
      // The message is built by hand because moduleName reads modules_, which does not hold this
      // module yet.
      if (!reading.ok())
        throw LinkError("module " + std::to_string(m + 1) + " is faulty: " + reading.problems.front());
      modules_.push_back(std::move(reading.module));
    }
  }

  // Makes one piece for each segment of each module, then joins it to an earlier segment of the
  // same name or opens a new one. Private segments (combination 0) neither join nor are joined,
  // even when the names match.
  void combineSegments() {
    pieceOf_.resize(modules_.size());
    for (std::size_t m = 0; m < modules_.size(); ++m) {
      for (const ObjectSegment& s : modules_[m].segments) {
        if (s.alignment == 0) throw LinkError(moduleName(m) + ": absolute segment " + s.name + " is not supported");
        if (s.combination == 6) throw LinkError(moduleName(m) + ": common segment " + s.name + " is not supported");
        if (s.use32) throw LinkError(moduleName(m) + ": 32-bit segment " + s.name + " is not supported");
        bool combined = s.combination != 0;
        auto found = std::find_if(segments_.begin(), segments_.end(), [&](const Segment& seg) {
          return combined && seg.combined && seg.name == s.name;
        });
        // Segments are matched by name alone, so a differing class is an error rather than a
        // second segment.
        if (found != segments_.end() && found->className != s.className)
          throw LinkError(moduleName(m) + ": segment " + s.name + " has class " + s.className + " here and " +
                          found->className + " elsewhere");
        // An index rather than an iterator or reference, since push_back may move the elements of
        // segments_.
        std::size_t index;
        if (found == segments_.end() || !combined) {
          Segment seg;
          seg.name = s.name;
          seg.className = s.className;
          seg.combined = combined;
          segments_.push_back(seg);
          index = segments_.size() - 1;
        } else {
          index = static_cast<std::size_t>(found - segments_.begin());
        }
        // One stack part is enough to mark the whole combined segment, even if an earlier module
        // declared it public.
        if (s.combination == 5) segments_[index].stack = true;
        pieces_.push_back(Piece{m});
        segmentOfPiece_.push_back(index);
        segments_[index].pieces.push_back(pieces_.size() - 1);
        // Runs once for each segment without skipping, so position i here stays the module's
        // segment i + 1.
        pieceOf_[m].push_back(pieces_.size() - 1);
      }
    }
  }

  void layOut() {
    std::vector<std::size_t> order(segments_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorts indexes and leaves segments_ alone, because the pieces already refer to its positions.
    // The stable sort keeps the order of first appearance within a rank.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return segmentRank(segments_[a]) < segmentRank(segments_[b]); });
    std::uint32_t pos = 0;
    for (std::size_t index : order) {
      Segment& seg = segments_[index];
      for (std::size_t p : seg.pieces) {
        Piece& piece = pieces_[p];
        const ObjectSegment& s = pieceSegment(p);
        std::uint32_t align = alignmentBytes(s.alignment);
        // Rounds up to the alignment: position 13h with paragraph alignment becomes 20h.
        pos = (pos + align - 1) / align * align;
        piece.base = pos;
        pos += s.length;
      }
      // A segment is created together with its first piece, so front() exists.
      seg.start = pieces_[seg.pieces.front()].base;
      // Rounds down to a paragraph: a start of 123h gives frame 12h, and the first byte then has
      // offset 3.
      seg.frame = seg.start >> 4;
      seg.end = pos;
      // Measured from the frame, not the start, as offsets count from there. A segment starting 3
      // bytes into its frame may hold at most FFFDh bytes.
      if (seg.end - seg.frame * 16 > 0x10000) throw LinkError("segment " + seg.name + " is larger than 64K");
    }
    if (pos > 0xA0000) throw LinkError("the program is larger than 640K");
    // Alignment gaps and bytes without data stay zero.
    image_.assign(pos, 0);
  }

  // Finds the record a piece came from through its position in pieceOf_, which matches the
  // position in the module's segment list.
  const ObjectSegment& pieceSegment(std::size_t p) const {
    std::size_t m = pieces_[p].module;
    for (std::size_t i = 0; i < pieceOf_[m].size(); ++i)
      if (pieceOf_[m][i] == p) return modules_[m].segments[i];
    throw LinkError("internal: a piece without its segment");
  }

  // Merges groups by name across modules, then gives each the lowest frame of its segments. For
  // frames 10h and 25h the group gets 10h, and each member must end within 64K of that.
  void combineGroups() {
    groupOf_.resize(modules_.size());
    for (std::size_t m = 0; m < modules_.size(); ++m) {
      for (const ObjectGroup& g : modules_[m].groups) {
        auto found = std::find_if(groups_.begin(), groups_.end(), [&](const Group& group) { return group.name == g.name; });
        if (found == groups_.end()) {
          groups_.push_back(Group{g.name, {}, 0});
          found = groups_.end() - 1;
        }
        for (unsigned s : g.segments) {
          std::size_t seg = segmentOfPiece_[pieceOf_[m][s - 1]];
          if (std::find(found->segments.begin(), found->segments.end(), seg) == found->segments.end())
            found->segments.push_back(seg);
        }
        groupOf_[m].push_back(static_cast<std::size_t>(found - groups_.begin()));
      }
    }
    for (Group& group : groups_) {
      if (group.segments.empty()) throw LinkError("group " + group.name + " has no segments");
      group.frame = segments_[group.segments.front()].frame;
      for (std::size_t s : group.segments) group.frame = std::min(group.frame, segments_[s].frame);
      for (std::size_t s : group.segments)
        if (segments_[s].end - group.frame * 16 > 0x10000)
          throw LinkError("group " + group.name + " spans more than 64K");
    }
  }

  // The linear part is where this module's own piece begins, while the frame is that of the whole
  // combined segment. A second module's piece at 130h in a segment of frame 10h therefore starts
  // at offset 30h.
  Address segmentAddress(std::size_t m, unsigned index) const {
    std::size_t p = pieceOf_[m][index - 1];
    return Address{pieces_[p].base, segments_[segmentOfPiece_[p]].frame};
  }
  Address groupAddress(std::size_t m, unsigned index) const {
    const Group& group = groups_[groupOf_[m][index - 1]];
    return Address{group.frame * 16, group.frame};
  }

  void collectPublics() {
    for (std::size_t m = 0; m < modules_.size(); ++m) {
      for (const ObjectPublic& p : modules_[m].publics) {
        if (p.local) throw LinkError(moduleName(m) + ": local public " + p.name + " is not supported");
        if (p.segment == 0) throw LinkError(moduleName(m) + ": public " + p.name + " in an absolute frame is not supported");
        Address address = segmentAddress(m, p.segment);
        address.linear += p.offset;
        // Only the frame changes: the same byte is now addressed from the group's start, so its
        // offset may grow.
        if (p.group != 0) address.frame = groupAddress(m, p.group).frame;
        // emplace leaves an existing entry as it is, so publicModule_ still names the first
        // definer in the message below.
        auto [it, inserted] = publics_.emplace(p.name, address);
        if (!inserted)
          throw LinkError("public " + p.name + " is defined in " + moduleName(publicModule_[p.name]) + " and in " +
                          moduleName(m));
        publicModule_[p.name] = m;
      }
    }
  }

  // A declared external must be defined even if no fixup refers to it.
  void checkExternals() {
    for (std::size_t m = 0; m < modules_.size(); ++m)
      for (const std::string& name : modules_[m].externals)
        if (publics_.find(name) == publics_.end()) throw LinkError(moduleName(m) + ": unresolved external " + name);
  }

  Address externalAddress(std::size_t m, unsigned index) const { return publics_.at(modules_[m].externals[index - 1]); }

  Address target(std::size_t m, TargetMethod method, unsigned datum, std::int64_t displacement) const {
    Address address;
    switch (method) {
      case TargetMethod::Segment: address = segmentAddress(m, datum); break;
      case TargetMethod::Group: address = groupAddress(m, datum); break;
      case TargetMethod::External: address = externalAddress(m, datum); break;
    }
    // The displacement is signed: 20h with -2 gives 1Eh. A sum just below zero wraps to a huge
    // address, which the range checks in offsetIn and writeExe refuse.
    address.linear = static_cast<std::uint32_t>(address.linear + displacement);
    return address;
  }

  // Picks the paragraph from which a fixup's offset is measured. The Target method takes the frame
  // that the target carries, which for a public declared in a group is the group's.
  std::uint32_t frame(std::size_t m, FrameMethod method, unsigned datum, const Address& targetAddress,
                      std::uint32_t locationFrame) const {
    switch (method) {
      case FrameMethod::Segment: return segmentAddress(m, datum).frame;
      case FrameMethod::Group: return groupAddress(m, datum).frame;
      case FrameMethod::External: return externalAddress(m, datum).frame;
      case FrameMethod::Location: return locationFrame;
      case FrameMethod::Target: return targetAddress.frame;
    }
    return 0;
  }

  std::uint16_t word(std::uint32_t at) const { return static_cast<std::uint16_t>(image_[at] | (image_[at + 1] << 8)); }
  void setWord(std::uint32_t at, std::uint32_t value) {
    image_[at] = static_cast<std::uint8_t>(value);
    image_[at + 1] = static_cast<std::uint8_t>(value >> 8);
  }

  void placeData() {
    for (std::size_t m = 0; m < modules_.size(); ++m) {
      for (const ObjectData& data : modules_[m].data) {
        // Record offsets count from the module's own piece, not from the start of the combined
        // segment.
        std::uint32_t base = pieces_[pieceOf_[m][data.segment - 1]].base + data.offset;
        std::copy(data.bytes.begin(), data.bytes.end(), image_.begin() + base);
        // Keeps the highest end seen, as records may come in any order; an empty record does not
        // extend the file.
        if (!data.bytes.empty()) loadSize_ = std::max<std::uint32_t>(loadSize_, base + static_cast<std::uint32_t>(data.bytes.size()));
        if (data.iterated && !data.fixups.empty())
          throw LinkError(moduleName(m) + ": fixups in iterated data are not supported");
        std::uint32_t locationFrame = segments_[segmentOfPiece_[pieceOf_[m][data.segment - 1]]].frame;
        // The bytes must already be in the image, since a fixup adds to the word it finds there.
        for (const ObjectFixup& fixup : data.fixups) applyFixup(m, fixup, base + fixup.recordOffset, locationFrame);
      }
    }
  }

  // The offset of a linear address within a frame; it must be addressable from there.
  std::uint32_t offsetIn(std::uint32_t frame, std::uint32_t linear, std::size_t m, std::uint32_t location) const {
    // A frame reaches 64K: 10h covers the linear addresses 100h to 100FFh.
    if (linear < frame * 16 || linear - frame * 16 > 0xFFFF)
      throw LinkError(moduleName(m) + ": fixup at image offset " + hex(location, 5) + ": address " + hex(linear, 5) +
                      " cannot be reached from frame " + hex(frame));
    return linear - frame * 16;
  }

  void applyFixup(std::size_t m, const ObjectFixup& fixup, std::uint32_t location, std::uint32_t locationFrame) {
    Address targetAddress = target(m, fixup.targetMethod, fixup.targetDatum, fixup.displacement);
    std::uint32_t frameParagraph = frame(m, fixup.frameMethod, fixup.frameDatum, targetAddress, locationFrame);
    switch (fixup.location) {
      case FixupLocation::Offset16:
      case FixupLocation::LoaderOffset16: {
        // Self-relative: the distance from the end of the patched word, both seen from the frame.
        std::int32_t value = static_cast<std::int32_t>(offsetIn(frameParagraph, targetAddress.linear, m, location));
        // With the target at offset 120h and the word at 102h, the next byte is at 104h, so 1Ch is
        // added.
        if (!fixup.segmentRelative) value -= static_cast<std::int32_t>(offsetIn(frameParagraph, location + 2, m, location));
        // The word's old content acts as an addend, and setWord keeps the low 16 bits of the sum.
        setWord(location, static_cast<std::uint32_t>(word(location) + value));
        return;
      }
      case FixupLocation::Base16:
        if (!fixup.segmentRelative) throw LinkError(moduleName(m) + ": a self-relative segment base makes no sense");
        // The frame counts from the image start. DOS adds the load segment at run time, which is
        // why the location is also recorded as a relocation.
        setWord(location, word(location) + frameParagraph);
        relocations_.push_back(location);
        return;
      default:
        throw LinkError(moduleName(m) + ": fixup location type " + std::to_string(static_cast<int>(fixup.location)) +
                        " is not supported");
    }
  }

  Address startAddress() const {
    std::optional<Address> start;
    for (std::size_t m = 0; m < modules_.size(); ++m) {
      const ObjectModule& module = modules_[m];
      if (!module.start) continue;
      if (start) throw LinkError(moduleName(m) + " gives a second start address");
      Address address = target(m, module.start->targetMethod, module.start->targetDatum, module.start->displacement);
      // A start address has no patched location, so 0 is passed as the location's frame.
      address.frame = frame(m, module.start->frameMethod, module.start->frameDatum, address, 0);
      start = address;
    }
    if (!start) throw LinkError("no module gives a start address");
    return *start;
  }

  std::vector<std::uint8_t> writeExe(const Address& start) {
    std::uint16_t ss = 0, sp = 0;
    // With several stack segments, the one that appeared first supplies SS:SP.
    auto stack = std::find_if(segments_.begin(), segments_.end(), [](const Segment& s) { return s.stack; });
    if (stack == segments_.end()) {
      warnings_.push_back("no stack segment");
    } else {
      ss = static_cast<std::uint16_t>(stack->frame);
      // The stack grows down from the segment's end. An end offset of 10000h is cut to 0, and the
      // first push then wraps to FFFEh.
      sp = static_cast<std::uint16_t>(stack->end - stack->frame * 16);
    }
    std::uint32_t ip = start.linear - start.frame * 16;
    if (start.linear < start.frame * 16 || ip > 0xFFFF) throw LinkError("the start address lies outside its frame");

    // Fixed header of 1Ch bytes plus 4 for each relocation, rounded up to a paragraph: 3
    // relocations need 40 bytes and take 48.
    std::uint32_t headerBytes = (0x1C + 4 * static_cast<std::uint32_t>(relocations_.size()) + 15) / 16 * 16;
    std::uint32_t fileSize = headerBytes + loadSize_;
    std::uint32_t loadParagraphs = (loadSize_ + 15) / 16;
    std::uint32_t memoryParagraphs = (static_cast<std::uint32_t>(image_.size()) + 15) / 16;
    std::vector<std::uint8_t> exe(headerBytes, 0);
    auto put = [&](std::size_t at, std::uint32_t value) {
      exe[at] = static_cast<std::uint8_t>(value);
      exe[at + 1] = static_cast<std::uint8_t>(value >> 8);
    };
    exe[0] = 'M';
    exe[1] = 'Z';
    // The size is given as 512-byte pages and the bytes used in the last one: 1000 bytes give 2
    // pages and 488. A remainder of 0 means that the last page is full.
    put(0x02, fileSize % 512);
    put(0x04, (fileSize + 511) / 512);
    put(0x06, static_cast<std::uint32_t>(relocations_.size()));
    put(0x08, headerBytes / 16);
    // Memory needed beyond the file's contents, such as an unfilled stack. With 25h bytes loaded
    // out of an image of 100h, this is 16 - 3 = 13 paragraphs.
    put(0x0A, memoryParagraphs - loadParagraphs);
    put(0x0C, 0xFFFF);
    put(0x0E, ss);
    put(0x10, sp);
    put(0x14, ip);
    put(0x16, start.frame);
    put(0x18, 0x1C);
    for (std::size_t i = 0; i < relocations_.size(); ++i) {
      // Each entry is an offset followed by a segment: image offset 1234h becomes 0123h:0004h.
      put(0x1C + 4 * i, relocations_[i] & 0x0F);
      put(0x1E + 4 * i, relocations_[i] >> 4);
    }
    // Bytes past the last data record are left out of the file; the extra paragraphs in the header
    // reserve room for them.
    exe.insert(exe.end(), image_.begin(), image_.begin() + loadSize_);
    return exe;
  }

  // Segments and groups are listed in order of first appearance, not by address, and publics by
  // name. The end printed for a segment is exclusive.
  std::string map() const {
    std::string text;
    for (const Segment& s : segments_)
      text += "segment " + s.name + " " + hex(s.start, 5) + ".." + hex(s.end, 5) + " frame " + hex(s.frame) + "\n";
    for (const Group& g : groups_) text += "group " + g.name + " frame " + hex(g.frame) + "\n";
    for (const auto& [name, address] : publics_)
      text += "public " + name + " " + hex(address.frame) + ":" + hex(address.linear - address.frame * 16) + "\n";
    return text;
  }
};

}  // namespace

// Each call gets a fresh Linker, so nothing carries over from one link to the next.
LinkedProgram linkObjects(const std::vector<std::vector<std::uint8_t>>& objects) { return Linker().link(objects); }

}  // namespace velox::test
