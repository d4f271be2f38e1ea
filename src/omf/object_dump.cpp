/*
 * Reads a relocatable object module from bytes in memory and yields a text dump, a list of
 * problems and the decoded module together. ModuleReader walks the records in file order, checks
 * the framing and checksum of a record, then hands its contents to a decoder through a
 * FieldReader. The decoders append names, segments, groups and externals to lists, and later
 * records refer to these by position, so the order of records and of appends matters. Fixups
 * attach to the latest data record and may draw on threads set by earlier fixup records. A fault
 * inside a record is reported and decoding goes on, while broken framing ends the walk.
 */
#include "omf/object_dump.h"

#include <array>
#include <cstdarg>
#include <cstdio>

namespace velox {
namespace {

// Data records may carry 00h in place of a checksum; linkers accept that.
constexpr std::uint8_t THEADR = 0x80, LHEADR = 0x82, COMENT = 0x88, MODEND = 0x8A, MODEND32 = 0x8B, EXTDEF = 0x8C,
                       PUBDEF = 0x90, PUBDEF32 = 0x91, LNAMES = 0x96, SEGDEF = 0x98, SEGDEF32 = 0x99, GRPDEF = 0x9A,
                       FIXUPP = 0x9C, FIXUPP32 = 0x9D, LEDATA = 0xA0, LEDATA32 = 0xA1, LIDATA = 0xA2, LIDATA32 = 0xA3,
                       LEXTDEF = 0xB4, LEXTDEF32 = 0xB5, LPUBDEF = 0xB6, LPUBDEF32 = 0xB7, CEXTDEF = 0xBC,
                       LLNAMES = 0xCA;

struct RecordKind {
  std::uint8_t type;
  const char* name;
};

// Every record type of the format; those the reader does not decode are shown as hex.
constexpr RecordKind RECORD_KINDS[] = {
    {0x80, "THEADR"},   {0x82, "LHEADR"},   {0x88, "COMENT"},   {0x8A, "MODEND"},   {0x8B, "MODEND32"},
    {0x8C, "EXTDEF"},   {0x90, "PUBDEF"},   {0x91, "PUBDEF32"}, {0x94, "LINNUM"},   {0x95, "LINNUM32"},
    {0x96, "LNAMES"},   {0x98, "SEGDEF"},   {0x99, "SEGDEF32"}, {0x9A, "GRPDEF"},   {0x9C, "FIXUPP"},
    {0x9D, "FIXUPP32"}, {0xA0, "LEDATA"},   {0xA1, "LEDATA32"}, {0xA2, "LIDATA"},   {0xA3, "LIDATA32"},
    {0xB0, "COMDEF"},   {0xB2, "BAKPAT"},   {0xB3, "BAKPAT32"}, {0xB4, "LEXTDEF"},  {0xB5, "LEXTDEF32"},
    {0xB6, "LPUBDEF"},  {0xB7, "LPUBDEF32"}, {0xB8, "LCOMDEF"}, {0xBC, "CEXTDEF"},  {0xC2, "COMDAT"},
    {0xC3, "COMDAT32"}, {0xC4, "LINSYM"},   {0xC5, "LINSYM32"}, {0xC6, "ALIAS"},    {0xC8, "NBKPAT"},
    {0xC9, "NBKPAT32"}, {0xCA, "LLNAMES"},  {0xCC, "VERNUM"},   {0xCE, "VENDEXT"},
};

struct CommentClass {
  std::uint8_t number;
  const char* name;
};

constexpr CommentClass COMMENT_CLASSES[] = {
    {0x00, "translator"},      {0x01, "copyright"},       {0x81, "library specifier"}, {0x9C, "DOS version"},
    {0x9D, "memory model"},    {0x9E, "DOSSEG"},          {0x9F, "default library"},   {0xA0, "OMF extension"},
    {0xA1, "debug style"},     {0xA2, "link pass separator"}, {0xA3, "LIBMOD"},        {0xA4, "executable string"},
    {0xA7, "no segment padding"}, {0xA8, "weak external"}, {0xA9, "lazy external"},   {0xDA, "comment"},
    {0xDB, "compiler"},        {0xDC, "date"},            {0xDD, "timestamp"},         {0xDF, "user"},
    {0xE9, "dependency file"}, {0xFF, "command line"},
};

struct LocationKind {
  std::uint8_t number;
  const char* name;
  unsigned size;  // bytes patched
};

// The numbers have gaps, so the table is searched by number and not subscripted. The size lets
// decodeFixup check that the patched bytes lie inside the data record.
constexpr LocationKind LOCATION_KINDS[] = {
    {0, "low byte", 1},        {1, "16-bit offset", 2},  {2, "16-bit base", 2},     {3, "far pointer", 4},
    {4, "high byte", 1},       {5, "loader offset", 2},  {9, "32-bit offset", 4},   {11, "48-bit pointer", 6},
    {13, "32-bit loader offset", 4},
};

// Subscripted by the three-bit alignment field of a segment record, so it needs all eight entries,
// including those that decodeSegment reports as undefined.
constexpr const char* ALIGNMENTS[] = {"absolute",       "byte aligned",       "word aligned", "paragraph aligned",
                                      "page aligned",   "doubleword aligned", "alignment 6",  "alignment 7"};
// Subscripted by the three-bit combination field. The values 2, 4 and 7 all read as public.
constexpr const char* COMBINATIONS[] = {"private",  "combination 1", "public", "combination 3",
                                        "public",   "stack",         "common", "public"};

constexpr std::size_t MAX_DATA_BYTES = 1024;          // the most one data record may hold
constexpr std::size_t MAX_EXPANDED_BYTES = 1 << 20;   // an iterated record larger than this is refused
// The outermost block has depth 1, so sixteen levels are accepted and the seventeenth is refused.
// The message in expandBlock spells out 16 and must change with this value.
constexpr int MAX_ITERATION_DEPTH = 16;

// The attribute goes on a separate declaration and makes the compiler check the arguments against
// the format text.
std::string format(const char* text, ...) __attribute__((format(printf, 1, 2)));
// Returns at most 511 characters, because vsnprintf cuts longer text to fit the buffer and its
// terminator. Text of open length is therefore better joined to the result with + than passed as
// an argument.
std::string format(const char* text, ...) {
  std::array<char, 512> buffer{};
  va_list args;
  va_start(args, text);
  std::vsnprintf(buffer.data(), buffer.size(), text, args);
  va_end(args);
  return buffer.data();
}

// A name as it reads: quoted, with bytes outside printable ASCII as \xNN.
std::string quoted(const std::string& name) {
  std::string text = "\"";
  for (unsigned char c : name) {
    // The quote and the backslash are escaped too, so that the closing quote and the \x sequences
    // stay unambiguous: a"b is shown as "a\x22b".
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\')
      text += static_cast<char>(c);
    else
      text += format("\\x%02X", c);
  }
  return text + "\"";
}

// The contents of one record (checksum excluded), read field by field. Reading past the end
// yields zeros and marks the record as overrun.
class FieldReader {
 public:
  // Keeps a pointer into the caller's bytes without copying them, so those bytes must outlive the
  // reader.
  FieldReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool atEnd() const { return pos_ >= size_; }
  std::size_t left() const { return pos_ < size_ ? size_ - pos_ : 0; }
  std::size_t position() const { return pos_; }
  bool overrun() const { return overrun_; }

  // At the end the position stays put and the overrun flag stays set for good. Decoders can thus
  // read a whole group of fields without checks, and read() looks at the flag once afterwards.
  std::uint8_t byte() {
    if (pos_ >= size_) {
      overrun_ = true;
      return 0;
    }
    return data_[pos_++];
  }
  std::uint16_t word() {
    // The low byte comes first: 34h 12h gives 1234h. It is read in a statement of its own because
    // the operands of | have no fixed order of evaluation.
    std::uint16_t low = byte();
    return static_cast<std::uint16_t>(low | (byte() << 8));
  }
  std::uint32_t dword() {
    std::uint32_t low = word();
    return low | (static_cast<std::uint32_t>(word()) << 16);
  }
  std::uint32_t offset(bool wide) { return wide ? dword() : word(); }
  // An index: one byte below 80h, otherwise two bytes with the high bit of the first cleared.
  unsigned index() {
    // For example 05h gives 5, while 81h 05h gives 105h, or 261. The two-byte form reaches up to
    // 7FFFh.
    unsigned first = byte();
    if (first < 0x80) return first;
    return ((first & 0x7F) << 8) | byte();
  }
  // A counted string: one length byte, then up to 255 characters. If the record ends early, the
  // name is filled with zero bytes to its stated length and the overrun flag is set.
  std::string name() {
    std::size_t length = byte();
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += static_cast<char>(byte());
    return text;
  }
  // Stops as soon as the record is overrun, so a huge count costs nothing. A short field then ends
  // with the one zero that the failed read returned.
  std::vector<std::uint8_t> bytes(std::size_t count) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < count && !overrun_; ++i) out.push_back(byte());
    return out;
  }
  std::vector<std::uint8_t> rest() { return bytes(left()); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  bool overrun_ = false;
};

// A frame or target choice that later fixups can reuse by number. The method is kept as a plain
// number because the same type serves both FrameMethod and TargetMethod; the datum stays 0 for
// methods that carry no index.
struct Thread {
  bool defined = false;
  std::uint8_t method = 0;
  unsigned datum = 0;
};

// Holds the state of one pass over one module. The result is moved out at the end of read(), so an
// instance is good for a single call. The file is held by reference and must stay alive until
// then.
class ModuleReader {
 public:
  explicit ModuleReader(const std::vector<std::uint8_t>& file) : file_(file) {}

  ObjectReading read() {
    std::size_t pos = 0;
    bool ended = false;
    while (pos < file_.size()) {
      // These three members are set before any check, because problem() puts the record's name and
      // position in front of its message.
      recordStart_ = pos;
      type_ = file_[pos];
      typeName_ = recordName(type_);
      // Tested at the top of the next round, so the message carries the position of the first byte
      // after the module end. Whatever follows is reported once and not decoded.
      if (ended) {
        problem(format("%zu bytes follow the module end record", file_.size() - pos));
        break;
      }
      if (file_.size() - pos < 3) {
        problem("the file ends inside the record's type and length");
        break;
      }
      // The length counts the contents and the checksum but not the three bytes before them. With
      // length 5 there are four bytes of contents and one checksum, and the next record starts at
      // pos + 8.
      std::size_t length = file_[pos + 1] | (file_[pos + 2] << 8);
      // Must be refused before the contents are measured, since length - 1 would wrap around to a
      // huge size.
      if (length == 0) {
        problem("record length 0 leaves no room for the checksum");
        break;
      }
      // At least three bytes are known to remain here, so the subtraction cannot wrap. Once this
      // passes, the checksum and the contents can be read without further bounds checks.
      if (length > file_.size() - pos - 3) {
        problem(format("record length %zu runs past the end of the file (%zu bytes follow the length)", length,
                       file_.size() - pos - 3));
        break;
      }
      if (pos == 0 && type_ != THEADR && type_ != LHEADR) problem("the module does not start with THEADR");
      checkChecksum(pos, length);
      // Opens the record's line without a newline. The decoder must close it with endLine() before
      // it adds any field() lines, or the dump runs together.
      out_.dump += format("%06zX %-8s %02Xh  length %zu", pos, typeName_, type_, length);
      FieldReader fields(file_.data() + pos + 3, length - 1);
      decode(fields);
      // Overrun is tested first because a reader that ran past the end also counts as being at the
      // end.
      if (fields.overrun())
        problem("the record ends inside its fields");
      else if (!fields.atEnd())
        problem(format("%zu bytes are left over after the record's fields", fields.left()));
      if (type_ == MODEND || type_ == MODEND32) ended = true;
      pos += 3 + length;
    }
    // Also reached after a break on bad framing, so such a file gets this problem in addition to
    // the one that stopped the walk.
    if (!ended) {
      recordStart_ = file_.size();
      typeName_ = "end of file";
      problem("the file ends without a module end record (MODEND)");
    }
    // The move is spelled out because out_ is a member, and returning a member would otherwise
    // copy it.
    return std::move(out_);
  }

 private:
  const std::vector<std::uint8_t>& file_;
  ObjectReading out_;
  std::size_t recordStart_ = 0;
  std::uint8_t type_ = 0;
  const char* typeName_ = "";
  // Threads last across fixup records for the whole module. A new definition replaces the old one
  // with the same number.
  std::array<Thread, 4> frameThreads_{};
  std::array<Thread, 4> targetThreads_{};
  // It is -1 until the first data record. An index is kept, not a pointer, so it still holds when
  // more data records are appended.
  int lastData_ = -1;  // the data record that fixups refer to, an index into module.data
  // For iterated data this is the unexpanded size, because a fixup's offset counts bytes in the
  // record as written.
  std::size_t lastDataSize_ = 0;  // the bytes of its data field as written

  ObjectModule& module() { return out_.module; }

  static const char* recordName(std::uint8_t type) {
    for (const auto& kind : RECORD_KINDS)
      if (kind.type == type) return kind.name;
    return "unknown";
  }
  // The odd record types are the 32-bit forms of the even ones, such as A1h beside A0h. In them
  // offsets, lengths and displacements take four bytes instead of two.
  static bool wide(std::uint8_t type) { return (type & 1) != 0; }

  // Only records the message; the caller decides whether to go on. The message is joined after
  // formatting, so the prefix's buffer does not limit it.
  void problem(const std::string& text) {
    out_.problems.push_back(format("%s at %04zXh: ", typeName_, recordStart_) + text);
  }
  void endLine(const std::string& text) { out_.dump += text + "\n"; }
  void field(const std::string& text) { out_.dump += "         " + text + "\n"; }

  // All bytes of a record, from the type through the checksum, must add up to 0 modulo 256.
  void checkChecksum(std::size_t pos, std::size_t length) {
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < 3 + length; ++i) sum = static_cast<std::uint8_t>(sum + file_[pos + i]);
    std::uint8_t stored = file_[pos + 2 + length];
    bool dataRecord = type_ == LEDATA || type_ == LEDATA32 || type_ == LIDATA || type_ == LIDATA32;
    if (sum == 0 || (dataRecord && stored == 0)) return;
    // Takes the surplus off the stored byte. If 10h is stored and the sum comes to 05h, the other
    // bytes add up to F5h, and 10h - 05h = 0Bh brings them to 100h.
    auto expected = static_cast<std::uint8_t>(stored - sum);
    problem(format("checksum %02Xh does not balance the record (expected %02Xh)", stored, expected));
  }

  // Names of the things an index refers to; an index that nothing defines is a problem.
  std::string lname(unsigned index) {
    if (index >= 1 && index <= module().names.size()) return module().names[index - 1];
    problem(format("name index %u is not defined (%zu names)", index, module().names.size()));
    return format("name#%u", index);
  }
  // Reports an undefined index itself, so a caller that needs just the test should compare
  // directly to avoid a second message.
  bool segmentDefined(unsigned index) {
    if (index >= 1 && index <= module().segments.size()) return true;
    problem(format("segment index %u is not defined (%zu segments)", index, module().segments.size()));
    return false;
  }
  std::string segmentName(unsigned index) {
    return segmentDefined(index) ? module().segments[index - 1].name : format("segment#%u", index);
  }
  std::string groupName(unsigned index) {
    if (index >= 1 && index <= module().groups.size()) return module().groups[index - 1].name;
    problem(format("group index %u is not defined (%zu groups)", index, module().groups.size()));
    return format("group#%u", index);
  }
  std::string externalName(unsigned index) {
    if (index >= 1 && index <= module().externals.size()) return module().externals[index - 1];
    problem(format("external index %u is not defined (%zu externals)", index, module().externals.size()));
    return format("external#%u", index);
  }

  void decode(FieldReader& in) {
    switch (type_) {
      case THEADR:
      case LHEADR:
        module().title = in.name();
        endLine(": title " + quoted(module().title));
        return;
      case COMENT:
        return decodeComment(in);
      case MODEND:
      case MODEND32:
        return decodeModuleEnd(in);
      case EXTDEF:
      case LEXTDEF:
      case LEXTDEF32:
        return decodeExternals(in);
      case CEXTDEF:
        return decodeCommonExternals(in);
      case PUBDEF:
      case PUBDEF32:
      case LPUBDEF:
      case LPUBDEF32:
        return decodePublics(in);
      case LNAMES:
      case LLNAMES:
        return decodeNames(in);
      case SEGDEF:
      case SEGDEF32:
        return decodeSegment(in);
      case GRPDEF:
        return decodeGroup(in);
      case FIXUPP:
      case FIXUPP32:
        return decodeFixups(in);
      case LEDATA:
      case LEDATA32:
        return decodeData(in);
      case LIDATA:
      case LIDATA32:
        return decodeIteratedData(in);
      default:
        // The text is compared as a string because comparing the pointers of two equal literals
        // proves nothing. A type that is named but not decoded gets the hex lines without a
        // problem.
        if (std::string(typeName_) == "unknown") problem(format("unknown record type %02Xh", type_));
        endLine(": not decoded");
        // Taking the rest of the contents also brings the reader to the end, so read() does not
        // report leftover bytes.
        hexLines(in.rest(), 0);
        return;
    }
  }

  void hexLines(const std::vector<std::uint8_t>& bytes, std::uint32_t firstOffset) {
    for (std::size_t row = 0; row < bytes.size(); row += 16) {
      std::string hex, text;
      for (std::size_t i = row; i < row + 16; ++i) {
        if (i < bytes.size()) {
          hex += format(" %02X", bytes[i]);
          text += (bytes[i] >= 0x20 && bytes[i] < 0x7F) ? static_cast<char>(bytes[i]) : '.';
        } else {
          // Pads a short last row so that its text column lines up with the rows above.
          hex += "   ";
        }
      }
      field(format("%04zX:", static_cast<std::size_t>(firstOffset) + row) + hex + "  |" + text + "|");
    }
  }

  void decodeComment(FieldReader& in) {
    std::uint8_t flags = in.byte();
    std::uint8_t number = in.byte();
    const char* className = "unnamed class";
    for (const auto& c : COMMENT_CLASSES)
      if (c.number == number) className = c.name;
    std::vector<std::uint8_t> data = in.rest();
    std::string text = format(": class %02Xh (%s), flags %02Xh", number, className, flags);
    // Comment text comes plain or as a counted string.
    std::size_t textStart = (!data.empty() && data[0] == data.size() - 1) ? 1 : 0;
    // Empty text does not count as printable. A lone 00h passes as a counted string of length
    // zero, leaves no text, and so is shown as a data byte.
    bool printable = data.size() > textStart;
    for (std::size_t i = textStart; i < data.size(); ++i) printable = printable && data[i] >= 0x20 && data[i] < 0x7F;
    if (printable) {
      text += ", text " + quoted(std::string(data.begin() + static_cast<long>(textStart), data.end()));
    } else if (!data.empty()) {
      text += ", data";
      for (std::uint8_t b : data) text += format(" %02Xh", b);
    }
    endLine(text);
  }

  void decodeNames(FieldReader& in) {
    endLine("");
    while (!in.atEnd() && !in.overrun()) {
      // A name's place in this list is the index that later records use. LNAMES and LLNAMES share
      // the list, so numbering runs on from one record to the next.
      module().names.push_back(in.name());
      field(format("name %zu ", module().names.size()) + quoted(module().names.back()));
    }
  }

  void decodeSegment(FieldReader& in) {
    std::uint8_t acbp = in.byte();
    ObjectSegment segment;
    // One byte packs four fields: alignment in the top three bits, combination in the next three,
    // then the big and 32-bit flags. For example 68h means alignment 3 (paragraph), combination 2
    // (public), not big, 16-bit.
    segment.alignment = static_cast<std::uint8_t>(acbp >> 5);
    segment.combination = static_cast<std::uint8_t>((acbp >> 2) & 7);
    bool big = (acbp & 2) != 0;
    segment.use32 = (acbp & 1) != 0;
    std::string absolute;
    // The frame and offset are present just for absolute segments, and they sit before the length,
    // so they must be read here to keep the later fields in step. They appear in the dump but are
    // not stored in the segment.
    if (segment.alignment == 0) {
      std::uint16_t frame = in.word();
      std::uint8_t offset = in.byte();
      absolute = format(" at frame %04Xh offset %02Xh", frame, offset);
    }
    std::uint32_t length = in.offset(wide(type_));
    // A 16-bit length field ends at FFFFh, so a full 64 KB segment is written as length 0 with
    // this flag and becomes 10000h.
    if (big) {
      if (length != 0) problem(format("a big segment must give its length as 0, not %Xh", length));
      length = wide(type_) ? 0 : 0x10000;
    }
    segment.length = length;
    segment.name = lname(in.index());
    segment.className = lname(in.index());
    unsigned overlay = in.index();
    segment.overlayName = overlay == 0 ? "" : lname(overlay);  // linkers ignore the overlay name
    if (segment.alignment >= 6) problem(format("alignment %u is not defined", segment.alignment));
    if (segment.combination == 1 || segment.combination == 3)
      problem(format("combination %u is not defined", segment.combination));
    // Added even when problems were found, because leaving it out would shift the index of each
    // later segment.
    module().segments.push_back(segment);
    std::string text = format(": segment %zu %s, class %s, length %04Xh, %s%s, %s, %s", module().segments.size(),
                              segment.name.c_str(), segment.className.c_str(), segment.length,
                              ALIGNMENTS[segment.alignment], absolute.c_str(), COMBINATIONS[segment.combination],
                              segment.use32 ? "32-bit" : "16-bit");
    if (!segment.overlayName.empty()) text += ", overlay " + segment.overlayName;
    endLine(text);
  }

  void decodeGroup(FieldReader& in) {
    ObjectGroup group;
    group.name = lname(in.index());
    std::string members;
    while (!in.atEnd() && !in.overrun()) {
      std::uint8_t kind = in.byte();
      // Read before the kind is judged, so that an unknown member is skipped whole and the next
      // one starts at the right byte.
      unsigned index = in.index();
      if (kind != 0xFF) {
        problem(format("group member of kind %02Xh: only segment indexes (FFh) are understood", kind));
        continue;
      }
      group.segments.push_back(index);
      members += (members.empty() ? " " : ", ") + segmentName(index);
    }
    module().groups.push_back(group);
    endLine(format(": group %zu %s:", module().groups.size(), group.name.c_str()) + members);
  }

  void decodePublics(FieldReader& in) {
    bool local = type_ == LPUBDEF || type_ == LPUBDEF32;
    unsigned group = in.index();
    unsigned segment = in.index();
    // The frame number is in the record only when the base segment is 0, and the public names
    // follow straight after it.
    std::uint16_t frame = segment == 0 ? in.word() : 0;
    std::string base = group == 0 ? "base group none" : "base group " + groupName(group);
    std::string segmentText = segment == 0 ? format("frame %04Xh", frame) : segmentName(segment);
    endLine(": " + base + ", base segment " + segmentText);
    while (!in.atEnd() && !in.overrun()) {
      ObjectPublic entry;
      entry.name = in.name();
      entry.group = group;
      entry.segment = segment;
      entry.frame = frame;
      entry.offset = in.offset(wide(type_));
      entry.local = local;
      unsigned typeIndex = in.index();
      std::string text = format("public %s %s:%04Xh", quoted(entry.name).c_str(), segmentText.c_str(), entry.offset);
      if (typeIndex != 0) text += format(", type %u", typeIndex);
      field(text);
      // The index is tested directly because segmentName() has already reported an undefined one.
      // An offset equal to the length is accepted as a label at the segment's end: with length
      // 10h, offset 10h passes and 11h is reported.
      if (segment != 0 && segment <= module().segments.size() &&
          entry.offset > module().segments[segment - 1].length)
        problem(format("public %s at %04Xh lies past the end of %s (length %04Xh)", entry.name.c_str(), entry.offset,
                       segmentText.c_str(), module().segments[segment - 1].length));
      module().publics.push_back(entry);
    }
  }

  void decodeExternals(FieldReader& in) {
    endLine("");
    while (!in.atEnd() && !in.overrun()) {
      std::string name = in.name();
      unsigned typeIndex = in.index();
      // EXTDEF, its local forms and CEXTDEF append to this one list, so fixups number externals
      // across all of them in file order.
      module().externals.push_back(name);
      std::string text = format("external %zu ", module().externals.size()) + quoted(name);
      if (typeIndex != 0) text += format(", type %u", typeIndex);
      field(text);
    }
  }

  void decodeCommonExternals(FieldReader& in) {
    endLine("");
    while (!in.atEnd() && !in.overrun()) {
      // The name is given as an index into the name list, so the record that defines it must come
      // earlier in the file.
      std::string name = lname(in.index());
      // Read to step over the field; the value is not used.
      in.index();
      module().externals.push_back(name);
      field(format("external %zu ", module().externals.size()) + quoted(name));
    }
  }

  // The segment a data record writes to, with its bounds checked.
  void checkDataBounds(unsigned segment, std::uint32_t offset, std::size_t size) {
    if (!segmentDefined(segment)) return;
    const ObjectSegment& target = module().segments[segment - 1];
    // The sum is made in 64 bits so that a 32-bit offset near the top cannot wrap and pass. Data
    // that ends exactly at the segment's length is within bounds.
    if (static_cast<std::uint64_t>(offset) + size > target.length)
      problem(format("data at %04Xh..%04zXh runs past the end of %s (length %04Xh)", offset,
                     static_cast<std::size_t>(offset) + size, target.name.c_str(), target.length));
  }

  void decodeData(FieldReader& in) {
    ObjectData data;
    data.segment = in.index();
    data.offset = in.offset(wide(type_));
    data.bytes = in.rest();
    std::string segment = segmentName(data.segment);
    endLine(format(": segment %s, offset %04Xh, %zu bytes", segment.c_str(), data.offset, data.bytes.size()));
    hexLines(data.bytes, data.offset);
    if (data.bytes.size() > MAX_DATA_BYTES)
      problem(format("%zu data bytes, more than the %zu a data record may hold", data.bytes.size(), MAX_DATA_BYTES));
    checkDataBounds(data.segment, data.offset, data.bytes.size());
    // The size must be taken before data is moved into the module, since the moved-from bytes can
    // no longer be relied on.
    lastDataSize_ = data.bytes.size();
    module().data.push_back(std::move(data));
    lastData_ = static_cast<int>(module().data.size()) - 1;
  }

  // One block of an iterated data record, expanded: a repeat count, a block count, and either
  // nested blocks or the bytes themselves.
  bool expandBlock(FieldReader& in, int depth, std::vector<std::uint8_t>& out) {
    // Appends its result to out and calls itself for nested blocks. Repeat 3, block count 0, then
    // 02h AAh BBh gives AA BB three times, six bytes; wrapped in a block with repeat 2 and block
    // count 1, it gives twelve.
    if (depth > MAX_ITERATION_DEPTH) {
      problem("iterated data nests deeper than 16 blocks");
      return false;
    }
    std::uint32_t repeat = in.offset(wide(type_));
    std::uint16_t blocks = in.word();
    std::vector<std::uint8_t> once;
    if (blocks == 0) {
      once = in.bytes(in.byte());
    } else {
      for (unsigned i = 0; i < blocks && !in.overrun(); ++i)
        if (!expandBlock(in, depth + 1, once)) return false;
    }
    // A block cut short adds nothing to out, which keeps the zeros from reads past the end out of
    // the data.
    if (in.overrun()) return false;
    // Dividing avoids the overflow that repeat * once.size() could have. With out empty and four
    // bytes to repeat, 262144 repeats just fit. The same check on earlier blocks keeps out within
    // the limit, so the subtraction cannot wrap, and the empty test guards the division.
    if (!once.empty() && repeat > (MAX_EXPANDED_BYTES - out.size()) / once.size()) {
      problem("iterated data expands to more than 1 MB");
      return false;
    }
    for (std::uint32_t r = 0; r < repeat; ++r) out.insert(out.end(), once.begin(), once.end());
    return true;
  }

  void decodeIteratedData(FieldReader& in) {
    ObjectData data;
    data.iterated = true;
    data.segment = in.index();
    data.offset = in.offset(wide(type_));
    std::size_t contentStart = in.position();
    bool complete = true;
    while (!in.atEnd() && !in.overrun() && complete) complete = expandBlock(in, 1, data.bytes);
    // Draining the reader keeps read() from reporting leftover bytes on top of the fault, and
    // stopping at the end avoids setting the overrun flag. It also lets the size taken below cover
    // the whole content.
    if (!complete) {
      while (!in.atEnd()) in.byte();  // the fault is reported; the rest of the record is skipped
    }
    std::string segment = segmentName(data.segment);
    endLine(format(": segment %s, offset %04Xh, %zu bytes expanded", segment.c_str(), data.offset, data.bytes.size()));
    hexLines(data.bytes, data.offset);
    checkDataBounds(data.segment, data.offset, data.bytes.size());
    lastDataSize_ = in.position() - contentStart;
    module().data.push_back(std::move(data));
    lastData_ = static_cast<int>(module().data.size()) - 1;
  }

  // Looking up a name reports an undefined index as a side effect, so building this text is also
  // the check on the datum. The location and target methods have no datum to look up.
  std::string frameText(FrameMethod method, unsigned datum) {
    switch (method) {
      case FrameMethod::Segment: return "segment " + segmentName(datum);
      case FrameMethod::Group: return "group " + groupName(datum);
      case FrameMethod::External: return "external " + externalName(datum);
      case FrameMethod::Location: return "location";
      case FrameMethod::Target: return "target";
    }
    return "?";
  }
  std::string targetText(TargetMethod method, unsigned datum) {
    switch (method) {
      case TargetMethod::Segment: return "segment " + segmentName(datum);
      case TargetMethod::Group: return "group " + groupName(datum);
      case TargetMethod::External: return "external " + externalName(datum);
    }
    return "?";
  }

  // A frame method with its datum; false (and a problem) for the methods a linker cannot use.
  bool readFrame(FieldReader& in, unsigned method, FrameMethod& outMethod, unsigned& datum) {
    // Methods 0 to 2 are followed by an index, 3 by a word, and 4 and 5 by nothing, in which case
    // datum keeps its value. The word of method 3 is read, though refused, so the next field is
    // found.
    if (method < 3) {
      datum = in.index();
    } else if (method == 3) {
      in.word();
      problem("frame method 3 (an explicit frame number) is not supported");
      return false;
    } else if (method > 5) {
      problem(format("frame method %u is not defined", method));
      return false;
    }
    outMethod = static_cast<FrameMethod>(method);
    return true;
  }
  bool readTarget(FieldReader& in, unsigned method, TargetMethod& outMethod, unsigned& datum) {
    // A thread passes three method bits but the low two choose the kind of target, so 6 is handled
    // as 2. A fixup passes just two bits.
    if ((method & 3) == 3) {
      in.word();
      problem("target method 3 (an explicit frame number) is not supported");
      return false;
    }
    datum = in.index();
    outMethod = static_cast<TargetMethod>(method & 3);
    return true;
  }

  void decodeFixups(FieldReader& in) {
    endLine("");
    while (!in.atEnd() && !in.overrun()) {
      std::uint8_t first = in.byte();
      // The high bit of the first byte tells the two kinds of entry apart: clear defines a thread,
      // set starts a fixup. They may alternate within one record.
      if ((first & 0x80) == 0) {
        decodeThread(in, first);
      } else {
        decodeFixup(in, first);
      }
    }
  }

  void decodeThread(FieldReader& in, std::uint8_t first) {
    bool frame = (first & 0x40) != 0;
    // For example 45h sets the frame bit and gives method 1 and thread number 1, with an index
    // following. A refused method returns before the slot is written, so an earlier definition
    // with that number stays.
    unsigned method = (first >> 2) & 7;
    unsigned number = first & 3;
    Thread thread;
    thread.defined = true;
    if (frame) {
      FrameMethod m{};
      if (!readFrame(in, method, m, thread.datum)) return;
      thread.method = static_cast<std::uint8_t>(m);
      frameThreads_[number] = thread;
      field(format("frame thread %u: ", number) + frameText(m, thread.datum));
    } else {
      TargetMethod m{};
      if (!readTarget(in, method, m, thread.datum)) return;
      thread.method = static_cast<std::uint8_t>(m);
      targetThreads_[number] = thread;
      field(format("target thread %u: ", number) + targetText(m, thread.datum));
    }
  }

  void decodeFixup(FieldReader& in, std::uint8_t first) {
    ObjectFixup fixup;
    fixup.segmentRelative = (first & 0x40) != 0;
    unsigned location = (first >> 2) & 0x0F;
    // The ten-bit offset has its top two bits in the first byte and spans 0 to 1023, enough for a
    // full data record. For example C4h 05h is a segment-relative fixup of location 1, a 16-bit
    // offset, at offset 5.
    fixup.recordOffset = ((first & 3u) << 8) | in.byte();
    // For example 54h gives frame method 5 and target method 0, neither by thread, with no
    // displacement, so just the target index follows.
    std::uint8_t fixData = in.byte();
    bool frameByThread = (fixData & 0x80) != 0;
    unsigned frame = (fixData >> 4) & 7;
    bool targetByThread = (fixData & 0x08) != 0;
    bool noDisplacement = (fixData & 0x04) != 0;
    unsigned target = fixData & 3;
    // Cleared by a fault that makes the fixup unfit to store. Reading goes on regardless, so that
    // the entries after it are still found and this one still appears in the dump.
    bool usable = true;

    if (frameByThread) {
      // The field has three bits but there are four threads, so the top bit is dropped.
      const Thread& thread = frameThreads_[frame & 3];
      if (!thread.defined) {
        problem(format("frame thread %u is used before it is defined", frame & 3));
        usable = false;
      }
      fixup.frameMethod = static_cast<FrameMethod>(thread.method);
      fixup.frameDatum = thread.datum;
    } else {
      usable = readFrame(in, frame, fixup.frameMethod, fixup.frameDatum) && usable;
    }
    if (targetByThread) {
      const Thread& thread = targetThreads_[target];
      if (!thread.defined) {
        problem(format("target thread %u is used before it is defined", target));
        usable = false;
      }
      fixup.targetMethod = static_cast<TargetMethod>(thread.method);
      fixup.targetDatum = thread.datum;
    } else {
      // The call stands left of && on purpose: the other way round, an earlier fault would skip
      // it, leave the target index unread and put all later fields out of step.
      usable = readTarget(in, target, fixup.targetMethod, fixup.targetDatum) && usable;
    }
    if (!noDisplacement) fixup.displacement = in.offset(wide(type_));

    const LocationKind* kind = nullptr;
    for (const auto& k : LOCATION_KINDS)
      if (k.number == location) kind = &k;
    if (kind == nullptr) {
      problem(format("location type %u is not defined", location));
      usable = false;
    }
    fixup.location = static_cast<FixupLocation>(location);

    std::string where = format("at %04Xh", fixup.recordOffset);
    if (lastData_ < 0) {
      problem("a fixup with no data record before it");
      usable = false;
    } else {
      const ObjectData& data = module().data[static_cast<std::size_t>(lastData_)];
      // No segment address is shown for iterated data, because the offset counts bytes of the
      // unexpanded record and does not match a place in the segment.
      if (!data.iterated && data.segment >= 1 && data.segment <= module().segments.size())
        where += format(" (%s:%04Xh)", module().segments[data.segment - 1].name.c_str(),
                        data.offset + fixup.recordOffset);
      // For example a two-byte patch at offset 3 of a four-byte record reaches 5 and is reported.
      if (kind != nullptr && fixup.recordOffset + kind->size > lastDataSize_)
        problem(format("the fixup at %04Xh patches bytes past the %zu of its data record", fixup.recordOffset,
                       lastDataSize_));
    }
    std::string text = where + ": " + (kind ? kind->name : "?") + ", " +
                       (fixup.segmentRelative ? "segment-relative" : "self-relative") + "; frame " +
                       frameText(fixup.frameMethod, fixup.frameDatum) + ", target " +
                       targetText(fixup.targetMethod, fixup.targetDatum);
    if (!noDisplacement) text += format(", displacement %04llXh", static_cast<unsigned long long>(fixup.displacement));
    field(text);
    // Without a data record usable is already false, so the index is not -1 here.
    if (usable) module().data[static_cast<std::size_t>(lastData_)].fixups.push_back(fixup);
  }

  void decodeModuleEnd(FieldReader& in) {
    std::uint8_t moduleType = in.byte();
    module().mainModule = (moduleType & 0x80) != 0;
    bool hasStart = (moduleType & 0x40) != 0;
    std::string text = module().mainModule ? ": main module" : ": module";
    if (moduleType & 0x3E) problem(format("module type %02Xh sets reserved bits", moduleType));
    if (!hasStart) {
      endLine(text + ", no start address");
      return;
    }
    // With bit 0 clear the start is a plain frame and offset. Both words are read although the
    // form is refused, so they can be shown and are not counted as leftover bytes.
    if ((moduleType & 1) == 0) {
      std::uint16_t frame = in.word();
      std::uint16_t offset = in.word();
      problem("a physical start address is not supported");
      endLine(text + format(", physical start %04Xh:%04Xh", frame, offset));
      return;
    }
    std::uint8_t endData = in.byte();
    if (endData & 0x88) problem("the start address may not use threads");
    ObjectStart start;
    bool usable = readFrame(in, (endData >> 4) & 7, start.frameMethod, start.frameDatum);
    // As in decodeFixup, the read comes before && so that the target index is consumed even after
    // a refused frame.
    usable = readTarget(in, endData & 3, start.targetMethod, start.targetDatum) && usable;
    bool noDisplacement = (endData & 0x04) != 0;
    if (!noDisplacement) start.displacement = in.offset(wide(type_));
    // This method takes the frame from the place being patched, and a start address patches
    // nothing.
    if (start.frameMethod == FrameMethod::Location) {
      problem("the start address cannot take its frame from a location");
      usable = false;
    }
    text += ", start: frame " + frameText(start.frameMethod, start.frameDatum) + ", target " +
            targetText(start.targetMethod, start.targetDatum);
    if (!noDisplacement) text += format(", displacement %04llXh", static_cast<unsigned long long>(start.displacement));
    endLine(text);
    if (usable) module().start = start;
  }
};

}  // namespace

// The reader is a temporary that refers to bytes just for the length of this call. Malformed input
// shows up in the result's problem list, next to whatever could be decoded.
ObjectReading readObjectModule(const std::vector<std::uint8_t>& bytes) { return ModuleReader(bytes).read(); }

}  // namespace velox
