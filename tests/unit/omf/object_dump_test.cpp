// The OMF reader on modules built record by record here: what a sound module decodes to, and the
// faults it finds in damaged ones.
#include "omf/object_dump.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velox {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A record with its length and a balancing checksum (or 00h in place of it).
Bytes record(std::uint8_t type, const Bytes& body, bool zeroChecksum = false) {
  // The length is stored low byte first and counts the body and the checksum, but not the type or
  // the length itself. For the title "prog" the body is 5 bytes and the length 6. The checksum
  // makes all bytes of the record add up to 0 modulo 256.
  Bytes out = {type, static_cast<std::uint8_t>((body.size() + 1) & 0xFF), static_cast<std::uint8_t>((body.size() + 1) >> 8)};
  out.insert(out.end(), body.begin(), body.end());
  std::uint8_t sum = 0;
  for (std::uint8_t b : out) sum = static_cast<std::uint8_t>(sum + b);
  out.push_back(zeroChecksum ? 0 : static_cast<std::uint8_t>(-sum));
  return out;
}

// A length byte followed by the characters, so the text may have at most 255 of them. An empty
// name is a single zero byte.
Bytes name(const std::string& text) {
  Bytes out;
  out.push_back(static_cast<std::uint8_t>(text.size()));
  for (char c : text) out.push_back(static_cast<std::uint8_t>(c));
  return out;
}

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

const Bytes THEADR_PROG = record(0x80, name("prog"));
// Later records refer to names by their position here, counted from 1: DGROUP is 2, DATA 3, CODE
// 4, _DATA 5 and _TEXT 6. Changing the order changes the meaning of the segment and group records
// below.
const Bytes LNAMES_SIX = record(0x96, join({name(""), name("DGROUP"), name("DATA"), name("CODE"), name("_DATA"), name("_TEXT")}));
// After the attribute byte come the length 0009h, name 6 (_TEXT), class 4 (CODE) and overlay name
// 1, the empty one. Being the first segment record makes this segment 1.
const Bytes SEGDEF_TEXT = record(0x98, {0x68, 0x09, 0x00, 0x06, 0x04, 0x01});
const Bytes SEGDEF_DATA = record(0x98, {0x68, 0x04, 0x00, 0x05, 0x03, 0x01});
// The group takes name 2, DGROUP, and has segment 2, _DATA, as its one member.
const Bytes GRPDEF_DGROUP = record(0x9A, {0x02, 0xFF, 0x02});
// Group 0 means no group. Then come segment 1, the name, the offset as a word and a type index of
// 0.
const Bytes PUBDEF_CODE = record(0x90, join({{0x00, 0x01}, name("MAIN"), {0x00, 0x00, 0x00}}));
const Bytes PUBDEF_DATA = record(0x90, join({{0x01, 0x02}, name("VAR"), {0x02, 0x00, 0x00}}));
const Bytes EXTDEF_PRINTIT = record(0x8C, join({name("PRINTIT"), {0x00}}));
const Bytes COMENT_PASS = record(0x88, {0x00, 0xA2, 0x01});
// Three instructions of three bytes. Their operand words at 1, 4 and 7 are zero and are the places
// the fixups refer to. The checksum is 00h, which the reader accepts in data records.
const Bytes LEDATA_CODE = record(0xA0, {0x01, 0x00, 0x00, 0xB8, 0x00, 0x00, 0xE8, 0x00, 0x00, 0xA1, 0x00, 0x00}, true);
// A target thread, a segment base by group, a self-relative call to the external, an offset
// whose target comes from the thread.
const Bytes FIXUPP_CODE = record(0x9C, {0x00, 0x02, 0xC8, 0x01, 0x15, 0x01, 0x01, 0x84, 0x04, 0x56, 0x01, 0xC4, 0x07,
                                        0x1C, 0x01});
const Bytes LEDATA_DATA = record(0xA0, {0x02, 0x00, 0x00, 'H', 'i', '$', 0x00}, true);
// The first byte marks a main module with a start address; the frame and the target are both
// segment 1, at displacement 0.
const Bytes MODEND_START = record(0x8A, {0xC1, 0x00, 0x01, 0x01, 0x00, 0x00});

// The order matters. Indices refer to names, segments, groups and externals defined earlier, and a
// fixup record applies to the data record before it, so FIXUPP_CODE has to follow LEDATA_CODE
// directly.
Bytes soundModule() {
  return join({THEADR_PROG, LNAMES_SIX, SEGDEF_TEXT, SEGDEF_DATA, GRPDEF_DGROUP, PUBDEF_CODE, PUBDEF_DATA,
               EXTDEF_PRINTIT, COMENT_PASS, LEDATA_CODE, FIXUPP_CODE, LEDATA_DATA, MODEND_START});
}

// The number in front of each dump line is the record's offset in the file, in hex. A record takes
// 3 bytes plus its length: THEADR with length 6 ends at 9, and LNAMES with length 31 ends at 9 +
// 34 = 43, or 2Bh. Changing one record constant therefore moves all the offsets after it.
TEST(ObjectDump, SoundModuleDecodesRecordByRecord) {
  ObjectReading reading = readObjectModule(soundModule());
  EXPECT_EQ(reading.problems, std::vector<std::string>{});
  EXPECT_EQ(reading.dump,
            "000000 THEADR   80h  length 6: title \"prog\"\n"
            "000009 LNAMES   96h  length 31\n"
            "         name 1 \"\"\n"
            "         name 2 \"DGROUP\"\n"
            "         name 3 \"DATA\"\n"
            "         name 4 \"CODE\"\n"
            "         name 5 \"_DATA\"\n"
            "         name 6 \"_TEXT\"\n"
            "00002B SEGDEF   98h  length 7: segment 1 _TEXT, class CODE, length 0009h, paragraph aligned, public, "
            "16-bit\n"
            "000035 SEGDEF   98h  length 7: segment 2 _DATA, class DATA, length 0004h, paragraph aligned, public, "
            "16-bit\n"
            "00003F GRPDEF   9Ah  length 4: group 1 DGROUP: _DATA\n"
            "000046 PUBDEF   90h  length 11: base group none, base segment _TEXT\n"
            "         public \"MAIN\" _TEXT:0000h\n"
            "000054 PUBDEF   90h  length 10: base group DGROUP, base segment _DATA\n"
            "         public \"VAR\" _DATA:0002h\n"
            "000061 EXTDEF   8Ch  length 10\n"
            "         external 1 \"PRINTIT\"\n"
            "00006E COMENT   88h  length 4: class A2h (link pass separator), flags 00h, data 01h\n"
            "000075 LEDATA   A0h  length 13: segment _TEXT, offset 0000h, 9 bytes\n"
            "         0000: B8 00 00 E8 00 00 A1 00 00                       |.........|\n"
            "000085 FIXUPP   9Ch  length 16\n"
            "         target thread 0: segment _DATA\n"
            "         at 0001h (_TEXT:0001h): 16-bit base, segment-relative; frame group DGROUP, target group "
            "DGROUP\n"
            "         at 0004h (_TEXT:0004h): 16-bit offset, self-relative; frame target, target external PRINTIT\n"
            "         at 0007h (_TEXT:0007h): 16-bit offset, segment-relative; frame group DGROUP, target segment "
            "_DATA\n"
            "000098 LEDATA   A0h  length 8: segment _DATA, offset 0000h, 4 bytes\n"
            "         0000: 48 69 24 00                                      |Hi$.|\n"
            "0000A3 MODEND   8Ah  length 7: main module, start: frame segment _TEXT, target segment _TEXT, "
            "displacement 0000h\n");

  const ObjectModule& module = reading.module;
  EXPECT_EQ(module.title, "prog");
  ASSERT_EQ(module.segments.size(), 2u);
  EXPECT_EQ(module.segments[1].length, 4u);
  ASSERT_EQ(module.groups.size(), 1u);
  // Indices kept in the module count from 1, as in the file, while the vectors count from 0:
  // segment 2 is segments[1].
  EXPECT_EQ(module.groups[0].segments, std::vector<unsigned>{2});
  ASSERT_EQ(module.publics.size(), 2u);
  EXPECT_EQ(module.publics[1].group, 1u);
  EXPECT_EQ(module.publics[1].segment, 2u);
  EXPECT_EQ(module.publics[1].offset, 2u);
  ASSERT_EQ(module.data.size(), 2u);
  // The fixup record has four parts, but the first just defines a target thread, so three fixups
  // are attached to the data.
  ASSERT_EQ(module.data[0].fixups.size(), 3u);
  const ObjectFixup& call = module.data[0].fixups[1];
  EXPECT_FALSE(call.segmentRelative);
  EXPECT_EQ(call.targetMethod, TargetMethod::External);
  EXPECT_EQ(call.targetDatum, 1u);
  // This fixup carries no target of its own. It names thread 0, and the reader has already
  // replaced that by the thread's method and datum, segment 2.
  const ObjectFixup& threaded = module.data[0].fixups[2];
  EXPECT_EQ(threaded.targetMethod, TargetMethod::Segment);
  EXPECT_EQ(threaded.targetDatum, 2u);
  EXPECT_TRUE(module.mainModule);
  ASSERT_TRUE(module.start.has_value());
  EXPECT_EQ(module.start->targetDatum, 1u);
}

// One damaged module and the first problem the reader must report for it; name describes the case
// in the test output.
struct Fault {
  const char* name;
  Bytes object;
  std::string problem;
};

// googletest finds this function by argument-dependent lookup and prints the case name instead of
// dumping the object bytes.
void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.name; }

std::vector<Fault> faults() {
  Bytes lnamesWrongSum = LNAMES_SIX;
  // The balancing value of this record is 10h, so one more gives the 11h quoted in the expected
  // message.
  lnamesWrongSum.back() = static_cast<std::uint8_t>(lnamesWrongSum.back() + 1);
  Bytes lnamesZeroSum = LNAMES_SIX;
  // 00h is accepted in place of a checksum in data records, but LNAMES is not one of them.
  lnamesZeroSum.back() = 0;
  // The three records take 9 + 34 + 10 = 53 bytes, so the first record put behind them stands at
  // 35h. Many of the expected messages depend on that offset.
  Bytes codeOnly = join({THEADR_PROG, LNAMES_SIX, SEGDEF_TEXT});
  // Puts the given records between the common beginning and a module end. A data record with three
  // data bytes is 10 bytes long, so a fixup record behind it is at 3Fh.
  auto module = [&](std::initializer_list<Bytes> middle) {
    Bytes out = codeOnly;
    for (const Bytes& part : middle) out.insert(out.end(), part.begin(), part.end());
    out.insert(out.end(), MODEND_START.begin(), MODEND_START.end());
    return out;
  };
  Bytes bigData = {0x01, 0x00, 0x00};
  // One byte over the limit of 1024, after the three bytes for segment and offset.
  bigData.resize(bigData.size() + 1025, 0x90);
  // The larger segment leaves room for all 1025 bytes, so the size of the record is the fault and
  // not the end of the segment. It is as long as SEGDEF_TEXT, which keeps the next record at 35h.
  Bytes bigSegment = record(0x98, {0x68, 0x00, 0x08, 0x06, 0x04, 0x01});  // 0800h bytes
  // Iterated data: 0FFFFh times a block of 0FFFFh times 16 bytes.
  Bytes bomb = {0x01, 0x00, 0x00, 0xFF, 0xFF, 0x01, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x10};
  // These are the 16 bytes announced by the last count, 10h. Fully expanded, the 28-byte body
  // would give 65535 * 65535 * 16 bytes, about 68.7 billion.
  bomb.resize(bomb.size() + 16, 0);

  // Some limits are hit by a single byte. The public at 000Ah lies beyond length 0009h. Three data
  // bytes from 0007h end at 000Ah. A 16-bit fixup at 0002h needs bytes 2 and 3 of a 3-byte record.
  // In the thread case, 5Dh takes the target from thread 1, which no earlier part defines, and in
  // the location case the bits of D8h give type 6.
  return {
      {"a checksum that does not balance", join({THEADR_PROG, lnamesWrongSum, SEGDEF_TEXT, MODEND_START}),
       "LNAMES at 0009h: checksum 11h does not balance the record (expected 10h)"},
      {"checksum 00h outside a data record", join({THEADR_PROG, lnamesZeroSum, SEGDEF_TEXT, MODEND_START}),
       "LNAMES at 0009h: checksum 00h does not balance the record (expected 10h)"},
      {"a length past the end of the file", join({THEADR_PROG, {0x96, 0x40, 0x00, 0x00}}),
       "LNAMES at 0009h: record length 64 runs past the end of the file (1 bytes follow the length)"},
      {"a length of 0", join({THEADR_PROG, {0x88, 0x00, 0x00}}),
       "COMENT at 0009h: record length 0 leaves no room for the checksum"},
      {"fields past the record", join({THEADR_PROG, record(0x96, {0x05, 'A', 'B'}), MODEND_START}),
       "LNAMES at 0009h: the record ends inside its fields"},
      {"bytes left over", join({record(0x80, join({name("prog"), {0x11}})), MODEND_START}),
       "THEADR at 0000h: 1 bytes are left over after the record's fields"},
      {"no module header first", join({LNAMES_SIX, MODEND_START}), "LNAMES at 0000h: the module does not start with THEADR"},
      {"no module end", codeOnly, "end of file at 0035h: the file ends without a module end record (MODEND)"},
      {"bytes after the module end", join({module({}), {0x00, 0x00}}),
       "unknown at 003Fh: 2 bytes follow the module end record"},
      {"an unknown record type", module({record(0x77, {0x01})}), "unknown at 0035h: unknown record type 77h"},
      {"a name index nobody defined", join({THEADR_PROG, LNAMES_SIX, record(0x98, {0x68, 0x08, 0x00, 0x07, 0x04, 0x01}),
                                            MODEND_START}),
       "SEGDEF at 002Bh: name index 7 is not defined (6 names)"},
      {"a segment of a data record that nobody defined", module({record(0xA0, {0x02, 0x00, 0x00, 0x90}, true)}),
       "LEDATA at 0035h: segment index 2 is not defined (1 segments)"},
      {"a group index nobody defined", module({record(0x90, join({{0x01, 0x01}, name("X"), {0x00, 0x00, 0x00}}))}),
       "PUBDEF at 0035h: group index 1 is not defined (0 groups)"},
      {"a public past its segment", module({record(0x90, join({{0x00, 0x01}, name("X"), {0x0A, 0x00, 0x00}}))}),
       "PUBDEF at 0035h: public X at 000Ah lies past the end of _TEXT (length 0009h)"},
      {"data past the segment's length", module({record(0xA0, {0x01, 0x07, 0x00, 0x90, 0x90, 0x90}, true)}),
       "LEDATA at 0035h: data at 0007h..000Ah runs past the end of _TEXT (length 0009h)"},
      {"more than 1024 data bytes", join({THEADR_PROG, LNAMES_SIX, bigSegment, record(0xA0, bigData, true), MODEND_START}),
       "LEDATA at 0035h: 1025 data bytes, more than the 1024 a data record may hold"},
      {"an external index nobody defined",
       module({record(0xA0, {0x01, 0x00, 0x00, 0xE8, 0x00, 0x00}, true), record(0x9C, {0x84, 0x01, 0x56, 0x01})}),
       "FIXUPP at 003Fh: external index 1 is not defined (0 externals)"},
      {"a fixup without a data record", module({record(0x9C, {0xC4, 0x00, 0x54, 0x01})}),
       "FIXUPP at 0035h: a fixup with no data record before it"},
      {"a fixup past its data record",
       module({record(0xA0, {0x01, 0x00, 0x00, 0xB8, 0x00, 0x00}, true), record(0x9C, {0xC4, 0x02, 0x54, 0x01})}),
       "FIXUPP at 003Fh: the fixup at 0002h patches bytes past the 3 of its data record"},
      {"a thread used before it is defined",
       module({record(0xA0, {0x01, 0x00, 0x00, 0xB8, 0x00, 0x00}, true), record(0x9C, {0xC4, 0x01, 0x5D})}),
       "FIXUPP at 003Fh: target thread 1 is used before it is defined"},
      {"an undefined location type",
       module({record(0xA0, {0x01, 0x00, 0x00, 0xB8, 0x00, 0x00}, true), record(0x9C, {0xD8, 0x01, 0x54, 0x01})}),
       "FIXUPP at 003Fh: location type 6 is not defined"},
      {"iterated data that expands beyond reason", join({THEADR_PROG, LNAMES_SIX, bigSegment, record(0xA2, bomb, true),
                                                         MODEND_START}),
       "LIDATA at 0035h: iterated data expands to more than 1 MB"},
  };
}

class ObjectDumpFaults : public ::testing::TestWithParam<Fault> {};

TEST_P(ObjectDumpFaults, AreReportedWithTheRecordAndItsOffset) {
  ObjectReading reading = readObjectModule(GetParam().object);
  // Ends the test here if the module is taken for sound, since front() needs at least one problem.
  ASSERT_FALSE(reading.ok());
  // Just the first problem is compared. One fault can lead to others, such as a module end that
  // refers to a segment the damaged module does not define.
  EXPECT_EQ(reading.problems.front(), GetParam().problem);
}

// Makes one test per entry of faults(), numbered by position, so an entry inserted in the middle
// renumbers those behind it.
INSTANTIATE_TEST_SUITE_P(Cases, ObjectDumpFaults, ::testing::ValuesIn(faults()));

// Each block starts with a repeat count and a block count. A block count of 0 means that a length
// byte and plain data follow; otherwise that many nested blocks do. Here 2 times (3 * 2 + 1) bytes
// make 14, well within the segment length of 20h.
TEST(ObjectDump, IteratedDataExpandsNestedBlocks) {
  // Two times (three times "ab", then "c").
  Bytes iterated = {0x01, 0x00, 0x00, 0x02, 0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 'a', 'b',
                    0x01, 0x00, 0x00, 0x00, 0x01, 'c'};
  ObjectReading reading = readObjectModule(
      join({THEADR_PROG, LNAMES_SIX, record(0x98, {0x68, 0x20, 0x00, 0x06, 0x04, 0x01}), record(0xA2, iterated, true),
            MODEND_START}));
  EXPECT_EQ(reading.problems, std::vector<std::string>{});
  // The expanded bytes arrive as one data element, as if the record had held them in full.
  ASSERT_EQ(reading.module.data.size(), 1u);
  std::string expanded(reading.module.data[0].bytes.begin(), reading.module.data[0].bytes.end());
  EXPECT_EQ(expanded, "abababcabababc");
}

// With no bytes at all, the missing module end is the single problem; the missing THEADR is not
// reported as well.
TEST(ObjectDump, AnEmptyFileIsNoModule) {
  ObjectReading reading = readObjectModule({});
  EXPECT_EQ(reading.problems,
            std::vector<std::string>{"end of file at 0000h: the file ends without a module end record (MODEND)"});
}

}  // namespace
}  // namespace velox
