// INCBIN and OUTFILE in whole runs on the in-memory platform.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/driver.h"
#include "support/fake_platform.h"

namespace velox {
namespace {

// One object stands for one complete assembler run. Source, included files and results share the
// platform's file map, so inputs must be placed there before run is called, and the outputs and
// console text can be read afterwards.
struct BinaryRun {
  test::FakePlatform platform;
  int status = -1;
  int run(const std::string& source, std::vector<std::string> args = {"prog.asm"}) {
    platform.files["prog.asm"] = source;
    args.insert(args.begin(), "velox");
    // The pointers refer to the strings in args, so args must not change once this loop has
    // started. That is why the program name is inserted first.
    std::vector<const char*> argv;
    for (const auto& arg : args) argv.push_back(arg.c_str());
    return status = runAssembler(platform, static_cast<int>(argv.size()), argv.data());
  }
  bool says(const std::string& text) const { return platform.console.find(text) != std::string::npos; }
  std::string file(const std::string& name) const {
    auto it = platform.files.find(name);
    // The marker separates a file that was not written from one that is empty.
    return it == platform.files.end() ? "<none>" : it->second;
  }
};

// The values start 05h, 12h, 1Fh and repeat after 256 bytes, since 13 is odd. Shifted bytes
// therefore show up in a comparison, but two blocks of 1024 bytes look alike and a lost one shows
// only in the length.
std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 13 + 5);
  return bytes;
}

// The word after the inclusion holds its own address: the counter advanced by the file's size.
TEST(IncludeBinary, PlacesTheFileAndAdvancesTheCounterByItsSize) {
  // The sizes cover a partial last block, whole blocks of 1024 bytes, a single byte and an empty
  // file, which must add nothing and still succeed.
  for (std::size_t size : {3000u, 2048u, 1024u, 1u, 0u}) {
    SCOPED_TRACE(size);
    BinaryRun r;
    // The file is stored in upper case while the source says logo.bin without quotes. The quoted
    // names in a later test are given in the stored mixed case.
    r.platform.files["LOGO.BIN"] = pattern(size);
    EXPECT_EQ(r.run(" .MODEL TINY\n .CODE\n nop\nINCBIN logo.bin\nAFTER: DW AFTER\n .END\n"), 0) << r.platform.console;
    // The image starts at 100h and nop takes one byte, so the file begins at 101h. For 3000 bytes
    // (BB8h) AFTER is CB9h, stored as B9 0C.
    std::uint32_t after = 0x101 + static_cast<std::uint32_t>(size);
    std::string expected = "\x90" + pattern(size) + std::string{static_cast<char>(after & 0xFF), static_cast<char>(after >> 8)};
    EXPECT_EQ(r.file("prog.com"), expected);
  }
}

TEST(IncludeBinary, IsNotListedAndKeepsTheBytesOfReservedSpaceBeforeIt) {
  BinaryRun r;
  r.platform.files["DATA.BIN"] = "ABC";
  EXPECT_EQ(r.run(" .MODEL TINY\n .CODE\n DUP 2, ?\nINCBIN DATA.BIN\n nop\n .END\n", {"prog.asm", "/x"}), 0);
  // The two reserved bytes have to be written as zeros before the file's bytes, or ABC would land
  // two bytes too low. The explicit length 6 is needed because the literal begins with nulls.
  EXPECT_EQ(r.file("prog.com"), std::string("\0\0ABC\x90", 6));
  std::string listing = r.file("prog.lst");
  EXPECT_EQ(listing.find("INCBIN"), std::string::npos) << listing;
  // 100h plus 2 reserved bytes plus 3 included ones gives 105h.
  EXPECT_NE(listing.find("0105     5 90"), std::string::npos) << "the line after it stands at 105h:\n" << listing;
}

TEST(IncludeBinary, QuotesAroundTheNameAreRemoved) {
  BinaryRun r;
  r.platform.files["Data.bin"] = "xy";
  EXPECT_EQ(r.run("INCBIN 'Data.bin'\nINCBIN \"Data.bin\"\n .END\n"), 0) << r.platform.console;
  EXPECT_EQ(r.file("prog.com"), "xyxy");
}

TEST(IncludeBinary, AMissingFileIsError0COnlyAndTheLineIsHandled) {
  BinaryRun r;
  EXPECT_EQ(r.run("INCBIN MISSING.BIN\n nop\n .END\n"), 0x0C);
  EXPECT_TRUE(r.says("error 0Ch:  Include file not found")) << r.platform.console;
  EXPECT_FALSE(r.says("error 22h")) << "no follow-on syntax error";
  EXPECT_TRUE(r.says("Error(s) detected:  1")) << "reported once, in the final pass";
  EXPECT_EQ(r.file("prog.com"), "<none>");
}

TEST(IncludeBinary, AFileBeyondTheEndOfAComImageIsRefused) {
  BinaryRun r;
  r.platform.files["BIG.BIN"] = std::string(0x10000, 'x');
  EXPECT_EQ(r.run("INCBIN BIG.BIN\nAFTER: DW AFTER\n .END\n"), 0x1A);
  EXPECT_TRUE(r.says("error 1Ah")) << r.platform.console;
  EXPECT_EQ(r.file("prog.com"), "<none>");
  BinaryRun fits;
  // A .COM image begins at 100h, so FF00h bytes end exactly at 10000h, the largest size that fits.
  fits.platform.files["BIG.BIN"] = std::string(0xFF00, 'x');
  EXPECT_EQ(fits.run("INCBIN BIG.BIN\n .END\n"), 0) << "up to the end of the 64 KB";
  EXPECT_EQ(fits.file("prog.com").size(), 0xFF00u);
}

TEST(IncludeBinary, InObjectOutputTheBytesNeedASegmentAndGoIntoItsData) {
  BinaryRun outside;
  outside.platform.files["DATA.BIN"] = "ABC";
  // At this point .MODEL has been given but no segment is open, so the bytes have no place to go.
  EXPECT_EQ(outside.run(" .MODEL SMALL\nINCBIN DATA.BIN\n .CODE\n nop\n .END\n"), 0x52);
  BinaryRun inside;
  inside.platform.files["DATA.BIN"] = pattern(1500);
  EXPECT_EQ(inside.run(" .MODEL SMALL\n .CODE\nINCBIN DATA.BIN\nAFTER: DW AFTER\n .END\n"), 0) << inside.platform.console;
  std::string object = inside.file("prog.obj");
  // 1500 bytes exceed one block, so only the first 1024 are expected to stand together in the
  // object.
  EXPECT_NE(object.find(pattern(1024)), std::string::npos) << "the first block stands whole in the object";
  // Neighbouring pattern bytes differ by 13, so DC is followed by E9 inside the pattern and this
  // pair cannot come from the included data.
  EXPECT_NE(object.find("\xDC\x05"), std::string::npos) << "AFTER is 5DCh";
}

TEST(OutputName, NamesTheTargetFromPassOne) {
  struct NameCase {
    const char* line;
    const char* target;
    unsigned status;
  } cases[] = {
      {"OUTFILE 'Prog.com'", "Prog.com", 0},
      {"OUTFILE PROG.COM", "PROG.COM", 0},
      {"OUTFILE \"out.bin\"", "out.bin", 0},
      {"OUTFILE AB", "prog.com", 0x02},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    BinaryRun r;
    EXPECT_EQ(r.run(std::string(c.line) + "\n nop\n .END\n"), c.status) << r.platform.console;
    // The refused name AB raises a diagnostic, not an error: the status is 02h, but the program is
    // still written under its default name.
    EXPECT_EQ(r.file(c.target), "\x90");
    EXPECT_EQ(r.says("diag 02h:  Target File error.  Ignoring"), c.status == 0x02);
  }
}

TEST(OutputName, ObjectOutputKeepsTheStemAndWritesObj) {
  BinaryRun r;
  EXPECT_EQ(r.run(" .MODEL SMALL\nOUTFILE 'mod.bin'\n .CODE\n nop\n .END\n"), 0) << r.platform.console;
  EXPECT_NE(r.file("mod.obj"), "<none>");
}

// Here message 02h counts as an error, unlike the diagnostic for AB above, so the default target
// is not written either.
TEST(OutputName, ANameOver127CharactersIsRefused) {
  BinaryRun r;
  std::string name(130, 'N');
  EXPECT_NE(r.run("OUTFILE '" + name + "'\n nop\n .END\n"), 0);
  EXPECT_TRUE(r.says("error 02h:  Target File error.  Ignoring: name longer than 127 characters")) << r.platform.console;
  EXPECT_EQ(r.file("prog.com"), "<none>") << "a run with errors has no target";
}

}  // namespace
}  // namespace velox
