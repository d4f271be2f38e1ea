// Whole runs of .COM programs that call library routines: where the routines land, what the
// library search tries, and every failure of the lookup.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/driver.h"
#include "omf/library_format.h"
#include "support/fake_platform.h"

namespace velox {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The fake platform keeps file contents as strings, so the encoded bytes are converted here.
std::string libraryBytes(const std::vector<LibraryEntry>& entries) {
  Bytes bytes = encodeLibrary(entries);
  return std::string(bytes.begin(), bytes.end());
}

std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// One assembler run against a fake file system. Library files, environment and installed
// directories have to be put into the platform before run(); the other methods read what the run
// left behind. The console and the list of opened names belong to the platform, so a test that
// needs a fresh state makes a new LinkRun.
struct LinkRun {
  test::FakePlatform platform;
  int status = -1;

  // Options go behind the two file names. The pointers in argv refer to the strings in args, so
  // args must be complete before the second loop and must outlive the call.
  int run(const std::string& source, std::vector<std::string> options = {}) {
    platform.files["prog.asm"] = source;
    std::vector<std::string> args = {"velox", "prog.asm", "prog.com"};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<const char*> argv;
    for (const auto& arg : args) argv.push_back(arg.c_str());
    status = runAssembler(platform, static_cast<int>(argv.size()), argv.data());
    return status;
  }
  bool targetKept() const { return platform.files.count("prog.com") != 0; }
  // Indexing creates an empty prog.com if the run left none, after which targetKept() would answer
  // true. Ask targetKept() first when both matter, or leave image() out of tests that expect
  // failure.
  std::string image() { return platform.files["prog.com"]; }
  // The message lines of the run, without banner and summary.
  std::string reports() const {
    std::string lines;
    std::size_t start = 0;
    // A candidate line begins with a newline and a space. It is cut out with its leading newline
    // and without the one that ends it, and the search resumes at that ending newline because it
    // may open the next line. On a last line without a newline, end becomes npos, the rest of the
    // text is taken and the next search finds nothing.
    while ((start = platform.console.find("\n ", start)) != std::string::npos) {
      std::size_t end = platform.console.find('\n', start + 1);
      std::string line = platform.console.substr(start, end - start);
      if (line.find("error ") != std::string::npos || line.find("diag ") != std::string::npos) lines += line;
      start = end;
    }
    return lines;
  }
  // Failed attempts are included, in the order they were made, so the result shows the search path
  // and not just the library that was used.
  std::vector<std::string> libraryOpens() const {
    std::vector<std::string> names;
    for (const std::string& name : platform.openAttempts)
      if (name.find(LIBRARY_FILE_NAME) != std::string::npos) names.push_back(name);
    return names;
  }
};

// The two routines differ in length and content, so a wrong order or a wrong distance shows up in
// the image.
const Bytes CODE_A = {0xB0, 1, 0xB0, 2, 0xB0, 3, 0xB0, 4, 0x90, 0xC3};  // 10 bytes
const Bytes CODE_B = {0xB4, 2, 0x90, 0xC3};                           // 4 bytes

// Placement follows the calls, B before A, and not the order in the library or in .EXTERNAL. The
// displacements count from the end of each call: 103h + 6 = 109h is B, 106h + 7 = 10Dh is A, and
// 109h + 0 is B again. The second call to B reuses the copy already placed.
TEST(LibraryLinking, RoutinesFollowTheProgramInOrderOfFirstReference) {
  LinkRun r;
  r.platform.files["veloxc.lib"] = libraryBytes({{"A", 1, CODE_A}, {"B", 1, CODE_B}});
  EXPECT_EQ(r.run("        .MODEL TINY\n"
                  "        .EXTERNAL A, B\n"
                  "        call    B\n"
                  "        call    A\n"
                  "        call    B\n"
                  "        .END\n"),
            0)
      << r.platform.console;
  // The program ends at 109h: B stands there, A 4 bytes further on.
  std::string program = text({0xE8, 0x06, 0x00, 0xE8, 0x07, 0x00, 0xE8, 0x00, 0x00});
  EXPECT_EQ(r.image(), program + text(CODE_B) + text(CODE_A));
}

TEST(LibraryLinking, TwoProgramsOfDifferentSizesPlaceTheSameRoutineAtTheirOwnEnds) {
  // With 300 nops the displacement is 12Ch, which fills both of its bytes; with none it is 0.
  for (int nops : {0, 300}) {
    LinkRun r;
    r.platform.files["veloxc.lib"] = libraryBytes({{"B", 1, CODE_B}});
    std::string source = "        .MODEL TINY\n        .EXTERNAL B\n        call B\n";
    for (int i = 0; i < nops; ++i) source += "        nop\n";
    EXPECT_EQ(r.run(source + "        .END\n"), 0) << r.platform.console;
    std::string image = r.image();
    // Stops the test before the substr calls below, which throw if the image is shorter than their
    // start position.
    ASSERT_EQ(image.size(), 3u + static_cast<std::size_t>(nops) + CODE_B.size());
    // The call ends at 103h and the routine starts at 103h plus the nops, so the displacement
    // equals the number of nops.
    EXPECT_EQ(image.substr(0, 3), text({0xE8, static_cast<std::uint8_t>(nops), static_cast<std::uint8_t>(nops >> 8)}));
    EXPECT_EQ(image.substr(image.size() - CODE_B.size()), text(CODE_B));
  }
}

TEST(LibraryLinking, OffsetOfARoutineIsItsPlaceBehindTheProgram) {
  LinkRun r;
  r.platform.files["veloxc.lib"] = libraryBytes({{"A", 1, CODE_A}, {"B", 1, CODE_B}});
  // A is named only by OFFSET: pass 1 does not look it up, the final pass enters it behind B.
  EXPECT_EQ(r.run("        .MODEL TINY\n"
                  "        .EXTERNAL A, B\n"
                  "        mov     dx, OFFSET B\n"
                  "        call    B\n"
                  "        mov     dx, OFFSET A\n"
                  "        call    dx\n"
                  "        .END\n"),
            0)
      << r.platform.console;
  // The program is 11 bytes long and ends at 10Bh, which is the offset of B. A follows 4 bytes
  // later at 10Fh. The direct call checks the same place by distance: 106h + 5 = 10Bh.
  std::string program = text({0xBA, 0x0B, 0x01, 0xE8, 0x05, 0x00, 0xBA, 0x0F, 0x01, 0xFF, 0xD2});
  EXPECT_EQ(r.image(), program + text(CODE_B) + text(CODE_A));
}

TEST(LibraryLinking, SpaceReservedAtTheEndOfTheProgramLiesBeforeTheRoutines) {
  LinkRun r;
  r.platform.files["veloxc.lib"] = libraryBytes({{"B", 1, CODE_B}});
  EXPECT_EQ(r.run("        .MODEL TINY\n"
                  "        .EXTERNAL B\n"
                  "        call    B\n"
                  "buffer  DUP     10, ?\n"
                  "        .END\n"),
            0)
      << r.platform.console;
  // The call ends at 103h, and 103h + 0Ah = 10Dh lies just behind the ten reserved bytes. They
  // have to be present in the file as zeros, or B would be loaded ten bytes too low.
  EXPECT_EQ(r.image(), text({0xE8, 0x0A, 0x00}) + std::string(10, '\0') + text(CODE_B));
}

TEST(LibraryLinking, StartPutsTheStackTopAboveTheAppendedRoutines) {
  LinkRun r;
  Bytes twenty(20, 0x90);
  twenty.back() = 0xC3;
  r.platform.files["veloxc.lib"] = libraryBytes({{"X", 1, twenty}});
  EXPECT_EQ(r.run("        .MODEL TINY\n"
                  "        .START\n"
                  "        .EXTERNAL X\n"
                  "        call    X\n"
                  "        .EXIT 0\n"
                  "        .END\n"),
            0)
      << r.platform.console;
  std::string image = r.image();
  // The parts are 21 bytes of startup code, the 3-byte call, 5 bytes for .EXIT 0 and the routine.
  // The first three add up to 29, which puts the end of code at 11Dh.
  ASSERT_EQ(image.size(), 21u + 3 + 5 + 20);
  // End of code 11Dh, plus 20 bytes of routine, plus the default stack of 256 bytes.
  const unsigned top = 0x11D + 20 + 256;
  // The startup code holds the stack top at two places, low byte first. Here 11Dh + 14h + 100h =
  // 231h, so both places must read 31h, 02h.
  for (std::size_t at : {6u, 19u}) {
    EXPECT_EQ(static_cast<unsigned char>(image[at]), top & 0xFF) << at;
    EXPECT_EQ(static_cast<unsigned char>(image[at + 1]), top >> 8) << at;
  }
  // The call starts at 115h and ends at 118h; 5 bytes of exit code lie between it and the routine
  // at 11Dh.
  EXPECT_EQ(image.substr(21, 3), text({0xE8, 0x05, 0x00}));
  EXPECT_EQ(image.substr(image.size() - 20), text(twenty));
}

TEST(LibraryLinking, ARoutineLargerThanTheWorkBufferIsAppendedWhole) {
  LinkRun r;
  Bytes big(40000);
  // The pattern has a period of 251, a prime, so a block of a power-of-two size that is dropped or
  // repeated shifts the bytes behind it and cannot go unnoticed.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i % 251);
  // SMALL stands first, so the search has to step over its header and code to reach BIG.
  r.platform.files["veloxc.lib"] = libraryBytes({{"SMALL", 1, CODE_B}, {"BIG", 1, big}});
  EXPECT_EQ(r.run("        .MODEL TINY\n        .EXTERNAL BIG\n        call BIG\n        .END\n"), 0)
      << r.platform.console;
  EXPECT_EQ(r.image(), text({0xE8, 0x00, 0x00}) + text(big));
}

TEST(LibraryLinking, RoutinesThatDoNotFitTheSegmentWithTheProgramAreAnError) {
  for (std::size_t size : {65000u, 65100u}) {
    LinkRun r;
    r.platform.files["veloxc.lib"] = libraryBytes({{"BIG", 1, Bytes(size, 0x90)}});
    // The program ends at 103h + 200h; with 65100 bytes of routine the end lies beyond FFD0h.
    int status = r.run("        .MODEL TINY\n        .EXTERNAL BIG\n        call BIG\nfill    DUP 200h, 90h\n"
                       "        .END\n");
    const bool fits = 0x303 + size <= 0xFFD0;
    EXPECT_EQ(status, fits ? 0 : 0x1A) << size;
    EXPECT_EQ(r.reports(), fits ? "" : "\n prog.asm (    5):  error 1Ah:  Segment near (or at) 64k limit") << size;
    EXPECT_EQ(r.targetKept(), fits) << size;
  }
}

TEST(LibraryLinking, CheckBytesNamesAndProcessorRequirements) {
  const Bytes sumZero = {0x80, 0x80};  // check byte FFh
  std::vector<LibraryEntry> entries = {{"ABCDEFGHIJKL", 1, sumZero}, {"NEEDS386", 0x0017, {0x66, 0x90, 0xC3}}};
  struct Case {
    const char* processor;
    const char* routine;
    int status;
    std::string reports;
  };
  const Case cases[] = {
      {"", "ABCDEFGHIJKL", 0, ""},
      {".286", "NEEDS386", 0x71, "\n prog.asm (    4):  error 71h:  External needs higher processor"},
      {".386", "NEEDS386", 0, ""},
  };
  for (const Case& c : cases) {
    LinkRun r;
    r.platform.files["veloxc.lib"] = libraryBytes(entries);
    std::string routine = c.routine;
    EXPECT_EQ(r.run("        .MODEL TINY\n        " + std::string(c.processor) + "\n        .EXTERNAL " + routine +
                    "\n        call " + routine + "\n        .END\n"),
              c.status)
        << c.routine << c.processor;
    EXPECT_EQ(r.reports(), c.reports) << c.routine << c.processor;
    EXPECT_EQ(r.targetKept(), c.status == 0) << c.routine << c.processor;
  }
}

TEST(LibraryLinking, EveryLookupFailureIsReportedAtTheFirstReferenceAndFailsTheRun) {
  std::string good = libraryBytes({{"OTHER", 1, CODE_A}, {"X", 1, CODE_B}});
  std::string badCheck = good;
  // OTHER takes 32 + 10 bytes and the check byte is at 29 in the header of X, so this flips one
  // bit of X's check byte and leaves its code alone.
  badCheck[32 + 10 + 29] ^= 1;
  std::string foreign = good;
  foreign[0] = 'M';
  // The last byte belongs to the code of X, whose header still promises 4 bytes.
  std::string codeCut = good.substr(0, good.size() - 1);
  struct Case {
    const char* what;
    std::string library;
    int status;
  };
  const Case cases[] = {
      {"header cut short", good.substr(0, 20), 0x0B},
      {"second header cut short", good.substr(0, 32 + 10 + 8), 0x0B},
      {"wrong signature", foreign, 0x8C},
      {"name not in the library", libraryBytes({{"OTHER", 1, CODE_A}}), 0x7B},
      {"check byte mismatch", badCheck, 0x8D},
      {"code cut short", codeCut, 0x0B},
  };
  // Indexed by the exit status, which is also the error number. Entries not filled in below stay
  // null, so a new case with another status needs its text here before it can be formatted.
  const char* texts[256] = {};
  texts[0x0B] = "Error reading from Lib File";
  texts[0x8C] = "Error with Lib File.";
  texts[0x7B] = "Symbol not found in Lib File";
  texts[0x8D] = "Bad CRC in Lib file";
  for (const Case& c : cases) {
    LinkRun r;
    r.platform.files["veloxc.lib"] = c.library;
    EXPECT_EQ(r.run("        .MODEL TINY\n"
                    "        .EXTERNAL X\n"
                    "        nop\n"
                    "        call    X\n"
                    "        call    X\n"
                    "        .END\n"),
              c.status)
        << c.what;
    char line[96];
    std::snprintf(line, sizeof line, "\n prog.asm (    4):  error %02Xh:  %s", c.status, texts[c.status]);
    EXPECT_EQ(r.reports(), line) << c.what << ": reported once, where the routine is first named";
    EXPECT_FALSE(r.targetKept()) << c.what;
  }
}

TEST(LibraryLinking, WithTheFirstPassOnlyALookupFailureIsShownInThatPass) {
  LinkRun r;
  r.platform.files["veloxc.lib"] = libraryBytes({{"OTHER", 1, CODE_A}});
  EXPECT_NE(r.run("        .MODEL TINY\n        .EXTERNAL X\n        call X\n        call X\n        .END\n", {"/1"}), 0);
  EXPECT_EQ(r.reports(), "\n prog.asm (    3):  error 7Bh:  Symbol not found in Lib File");
}

// The call is the whole program, three bytes long. A routine appended behind it starts where the
// call ends, so the tests below expect displacement 0.
const char* const CALLS_X = "        .MODEL TINY\n        .EXTERNAL X\n        call X\n        .END\n";

TEST(LibraryLinking, TheLibraryIsLookedForHereThenInEachLibDirectory) {
  LinkRun r;
  // LIB holds directories separated by semicolons. One ends in a backslash and one does not; the
  // names expected below show that a backslash is added just where it is missing.
  r.platform.env["LIB"] = "first;second\\";
  r.platform.installedDirectories = {"installed"};
  r.platform.files["second\\veloxc.lib"] = libraryBytes({{"X", 1, CODE_B}});
  EXPECT_EQ(r.run(CALLS_X), 0) << r.platform.console;
  const std::vector<std::string> search = {"veloxc.lib", "first\\veloxc.lib", "second\\veloxc.lib"};
  // The search is run again from the start for the appending, failed places included, so the three
  // names appear twice in the same order. The installed directory is not reached because the
  // second LIB directory has the file.
  std::vector<std::string> twice = search;
  twice.insert(twice.end(), search.begin(), search.end());
  EXPECT_EQ(r.libraryOpens(), twice) << "once for the lookup, once for the appending";
  EXPECT_EQ(r.image(), text({0xE8, 0x00, 0x00}) + text(CODE_B));
}

TEST(LibraryLinking, TheLibraryInstalledWithVeloxIsTriedLast) {
  LinkRun r;
  r.platform.env["LIB"] = "libs";
  r.platform.installedDirectories = {"bin", "share\\velox\\"};
  r.platform.files["share\\velox\\veloxc.lib"] = libraryBytes({{"X", 1, CODE_B}});
  EXPECT_EQ(r.run(CALLS_X), 0) << r.platform.console;
  std::vector<std::string> opens = r.libraryOpens();
  // Four places, tried once for the lookup and once for the appending. The check also protects the
  // iterator begin() + 4 below.
  ASSERT_EQ(opens.size(), 8u);
  EXPECT_EQ(std::vector<std::string>(opens.begin(), opens.begin() + 4),
            (std::vector<std::string>{"veloxc.lib", "libs\\veloxc.lib", "bin\\veloxc.lib", "share\\velox\\veloxc.lib"}));
  EXPECT_EQ(r.image(), text({0xE8, 0x00, 0x00}) + text(CODE_B));
}

TEST(LibraryLinking, NoLibraryAnywhereIsAnErrorNotASilentlyBrokenProgram) {
  LinkRun r;
  r.platform.installedDirectories = {"bin"};
  EXPECT_EQ(r.run(CALLS_X), 0x0A);
  EXPECT_EQ(r.libraryOpens(), (std::vector<std::string>{"veloxc.lib", "bin\\veloxc.lib"}))
      << "no LIB variable; the appending is not tried after the error";
  // The line with the file name begins without a space, so reports() would not return it; the
  // console is searched directly instead.
  EXPECT_NE(r.platform.console.find("\nError opening library file:  veloxc.lib\n prog.asm (    3):  error 0Ah:  "
                                    "Error opening Lib File"),
            std::string::npos)
      << r.platform.console;
  EXPECT_FALSE(r.targetKept());
}

TEST(LibraryLinking, ALibraryPathIsTheOnlyPlaceLookedAt) {
  LinkRun found;
  // This library lies in the usual first place but has no X, so the run would fail if it were
  // opened in spite of /L.
  found.platform.files["veloxc.lib"] = libraryBytes({{"OTHER", 1, CODE_B}});
  found.platform.files["mine\\veloxc.lib"] = libraryBytes({{"X", 1, CODE_A}});
  EXPECT_EQ(found.run(CALLS_X, {"/L{mine}"}), 0) << found.platform.console;
  EXPECT_EQ(found.libraryOpens(), (std::vector<std::string>{"mine\\veloxc.lib", "mine\\veloxc.lib"}));
  EXPECT_EQ(found.image(), text({0xE8, 0x00, 0x00}) + text(CODE_A));

  LinkRun missing;
  // A usable library here and an installed directory must both be ignored: the one attempt
  // recorded is the path given by /L, and the message names that full path.
  missing.platform.files["veloxc.lib"] = libraryBytes({{"X", 1, CODE_B}});
  missing.platform.installedDirectories = {"bin"};
  EXPECT_EQ(missing.run(CALLS_X, {"/L{none}"}), 0x0A);
  EXPECT_EQ(missing.libraryOpens(), std::vector<std::string>{"none\\veloxc.lib"});
  EXPECT_NE(missing.platform.console.find("\nError opening library file: none\\veloxc.lib\n"), std::string::npos)
      << missing.platform.console;
}

// The call is still encoded with displacement 0 and the program is still written; just the
// appended code is left out.
TEST(LibraryLinking, SyntaxCheckOnlyAppendsNoRoutine) {
  LinkRun r;
  r.platform.files["veloxc.lib"] = libraryBytes({{"X", 1, CODE_B}});
  EXPECT_EQ(r.run(CALLS_X, {"/s"}), 0) << r.platform.console;
  EXPECT_EQ(r.image(), text({0xE8, 0x00, 0x00}));
}

}  // namespace
}  // namespace velox
