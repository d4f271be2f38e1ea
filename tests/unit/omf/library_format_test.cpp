// The library file format: the bytes of a header, the check byte, names, processors, and what
// the one reader says about damaged files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omf/library_format.h"

namespace velox {
namespace {

using Bytes = std::vector<std::uint8_t>;

// An entry is a 32-byte header followed directly by its code. The signature stands at 0, the more
// flag at 2, the name at 3 to 15, the processor mask at 16, the check byte at 29 and the code size
// at 30, with both words low byte first. The more flag is 1 in the first header because a second
// entry follows, and 0 in the last.
TEST(LibraryFormat, TwoEntriesAreWrittenByteForByteAndReadBack) {
  std::vector<LibraryEntry> entries = {{"PRINTX", 0x0017, {0x01, 0x02}}, {"ABCDEFGHIJKL", 0x0001, {0xC3}}};
  Bytes expected = {
      'Q', 'Z', 1, 'P', 'R', 'I', 'N', 'T', 'X', 0, 0, 0, 0, 0, 0, 0,  // signature, more, name
      0x17, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFC, 0x02, 0x00,   // cpu, unused, check, size
      0x01, 0x02,                                                        // code
      'Q', 'Z', 0, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 0,
      0x01, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x3C, 0x01, 0x00,
      0xC3,
  };
  EXPECT_EQ(encodeLibrary(entries), expected);

  ByteFile file(expected);
  std::vector<LibraryEntry> read;
  Bytes checkBytes;
  LibraryProblem problem = readLibrary(file, read, checkBytes);
  EXPECT_FALSE(problem.found) << problem.what;
  // The loop below indexes both entries, so the test must stop here if fewer were read.
  ASSERT_EQ(read.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(read[i].name, entries[i].name);
    EXPECT_EQ(read[i].requirement, entries[i].requirement);
    EXPECT_EQ(read[i].code, entries[i].code);
  }
  // One check byte comes back per entry, in entry order: 01h + 02h = 03h gives FCh, and C3h gives
  // 3Ch.
  EXPECT_EQ(checkBytes, (Bytes{0xFC, 0x3C}));
}

// The sum wraps at eight bits before it is inverted. Three bytes of FFh add up to 2FDh, FDh
// remains, and its complement is 02h. Empty code therefore has check byte FFh, not 0.
TEST(LibraryFormat, TheCheckByteIsTheComplementOfTheEightBitSum) {
  struct Case {
    Bytes code;
    std::uint8_t check;
  };
  const Case cases[] = {
      {{}, 0xFF},                  // nothing sums to 0
      {{0x80, 0x80}, 0xFF},        // 256 is 0 modulo 256
      {{0x01, 0x02}, 0xFC},
      {{0xFF, 0xFF, 0xFF}, 0x02},  // sum FDh
  };
  for (const Case& c : cases) EXPECT_EQ(libraryCheckByte(c.code), c.check) << c.code.size() << " bytes";
}

// The name field has 13 bytes and the last one is kept for a terminating zero, which leaves twelve
// characters. A dot is accepted inside a name but not in front, and lower case is refused here, so
// a caller has to convert to capitals first.
TEST(LibraryFormat, RoutineNamesAreSymbolsOfAtMostTwelveCharacters) {
  for (const char* good : {"A", "PRINTN", "ABCDEFGHIJKL", "_START", "@X", "A.B", "Q?", "X1"})
    EXPECT_TRUE(validRoutineName(good)) << good;
  for (const char* bad : {"", "ABCDEFGHIJKLM", "1ABC", ".X", "A-B", "print", "A B"})
    EXPECT_FALSE(validRoutineName(bad)) << bad;
}

// The masks are cumulative bit sets, not numbers in a row. 286P adds 08h to the 07h of the 286,
// but 386 is 17h, without that bit; 386P is 3Fh and includes it. An unknown name gives -1, which
// no mask equals, and the reverse function answers an unknown mask with an empty string.
TEST(LibraryFormat, ProcessorNamesGiveTheMasksOfTheirDirectives) {
  struct Case {
    const char* name;
    int requirement;
  };
  const Case cases[] = {{"8086", 0x0001}, {"86", 0x0001}, {"186", 0x0003}, {"80286", 0x0007},
                        {"286p", 0x000F}, {"386", 0x0017}, {"386P", 0x003F}, {"486", 0x007F},
                        {"586", 0x00FF},  {"686", -1},     {"", -1}};
  for (const Case& c : cases) EXPECT_EQ(requirementOfProcessor(c.name), c.requirement) << c.name;
  EXPECT_EQ(processorOfRequirement(0x0017), "386");
  EXPECT_EQ(processorOfRequirement(0x0F01), "") << "a mask no processor directive gives alone";
}

TEST(LibraryFormat, CodeIsReadInPiecesOfTheBuffer) {
  Bytes code(1000);
  // Because 7 is odd, the byte pattern repeats after 256 bytes and not after 64, so a 64-byte
  // piece that is lost, doubled or swapped with its neighbour changes the copy.
  for (std::size_t i = 0; i < code.size(); ++i) code[i] = static_cast<std::uint8_t>(i * 7);
  Bytes library = encodeLibrary({{"BIG", 1, code}});
  ByteFile file(library);
  LibraryReader reader(file);
  LibraryHeader header;
  ASSERT_EQ(reader.readHeader(header), HeaderStatus::ok);
  EXPECT_EQ(header.name(), "BIG");
  EXPECT_FALSE(header.more);
  std::array<std::uint8_t, 64> buffer{};
  Bytes copied;
  int pieces = 0;
  std::uint8_t sum = 0;
  // The callback sees the code one buffer at a time: 1000 bytes make 15 pieces of 64 and a last
  // one of 40, hence 16. The sum is carried across the pieces and must start at 0 to match the
  // header's check byte.
  EXPECT_TRUE(reader.readCode(header, buffer, sum, [&](std::span<const std::uint8_t> piece) {
    ++pieces;
    copied.insert(copied.end(), piece.begin(), piece.end());
  }));
  EXPECT_EQ(copied, code);
  EXPECT_EQ(pieces, 16);
  EXPECT_EQ(checkByteFromSum(sum), header.checkByte);
}

// With the zero overwritten, name() still returns all 13 bytes for messages, but nameIs() refuses
// both the 13-character text and its first twelve characters.
TEST(LibraryFormat, ANameFieldWithoutItsZeroMatchesNoSymbol) {
  Bytes library = encodeLibrary({{"ABCDEFGHIJKL", 1, {0x90}}});
  library[15] = 'M';  // the name's terminating zero
  ByteFile file(library);
  LibraryReader reader(file);
  LibraryHeader header;
  ASSERT_EQ(reader.readHeader(header), HeaderStatus::ok);
  EXPECT_FALSE(header.nameTerminated);
  EXPECT_EQ(header.name(), "ABCDEFGHIJKLM");
  EXPECT_FALSE(header.nameIs("ABCDEFGHIJKLM"));
  EXPECT_FALSE(header.nameIs("ABCDEFGHIJKL"));
}

TEST(LibraryFormat, DamagedFilesAreReportedWithTheEntryConcerned) {
  Bytes two = encodeLibrary({{"ONE", 1, {1, 2, 3}}, {"TWO", 1, {4, 5}}});
  Bytes moreAtEnd = encodeLibrary({{"ONE", 1, {1, 2, 3}}});
  // Byte 2 is the more flag, so the only entry now promises a successor.
  moreAtEnd[2] = 1;
  Bytes foreignSecond = two;
  // ONE takes 32 + 3 bytes, so byte 35 is the first signature byte of the second entry.
  foreignSecond[35] = 'X';
  Bytes trailing = two;
  trailing.push_back(0);
  struct Case {
    const char* what;
    Bytes bytes;
    // How many entries are handed over before the fault; an entry whose code is cut short is not
    // among them.
    std::size_t entriesRead;
    std::string problem;
  };
  const Case cases[] = {
      {"empty", {}, 0, "empty file, not a library"},
      {"foreign", Bytes{'M', 'Z', 0x90, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                        0,   0,   0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       0, "not a library (no \"QZ\" signature)"},
      {"header cut short", Bytes(two.begin(), two.begin() + 20), 0, "entry 1: header cut short"},
      {"code cut short", Bytes(two.begin(), two.end() - 1), 1, "entry 2 (TWO): code cut short, 1 of 2 bytes"},
      {"more flag at the end", moreAtEnd, 1,
       "the file ends where entry 2 should begin (the entry before says another follows)"},
      {"second entry foreign", foreignSecond, 1, "entry 2: no \"QZ\" signature"},
      {"bytes after the last entry", trailing, 2, "bytes after the last entry (entry 2 has no more flag)"},
  };
  for (const Case& c : cases) {
    ByteFile file(c.bytes);
    std::vector<LibraryEntry> entries;
    Bytes checkBytes;
    LibraryProblem problem = readLibrary(file, entries, checkBytes);
    EXPECT_TRUE(problem.found) << c.what;
    EXPECT_EQ(problem.what, c.problem) << c.what;
    EXPECT_EQ(entries.size(), c.entriesRead) << c.what;
  }
}

}  // namespace
}  // namespace velox
