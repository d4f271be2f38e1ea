// Whole runs that reach the output side: library files of every shape for .EXTERNAL routines,
// binary inclusions of every size, OUTFILE names and object output with many records and fixups.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "robustness/robust_support.h"

namespace velox::robust {
namespace {

// One library entry: the 32-byte header and the code.
std::string libraryEntry(const std::string& name, const std::string& code, bool more, std::uint16_t cpu = 1) {
  // Bytes not set below stay zero, which also pads a short name; one of 13 characters or more
  // fills bytes 3 to 15 and leaves no NUL.
  std::string header(32, '\0');
  header[0] = 'Q';
  header[1] = 'Z';
  header[2] = more ? 1 : 0;
  name.copy(header.data() + 3, std::min<std::size_t>(name.size(), 13));
  // The 16-bit fields are stored low byte first: cpu 0x10 gives 10 00, and the 301 code bytes of
  // LAST give a size of 2D 01.
  header[16] = static_cast<char>(cpu & 0xFF);
  header[17] = static_cast<char>(cpu >> 8);
  // The check byte is the complement of the low byte of the code's sum: for 66 C3 the sum is
  // 0x129, so byte 29 becomes D6. Empty code gives FF.
  unsigned sum = 0;
  for (unsigned char c : code) sum += c;
  header[29] = static_cast<char>(~sum & 0xFF);
  header[30] = static_cast<char>(code.size() & 0xFF);
  header[31] = static_cast<char>((code.size() >> 8) & 0xFF);
  return header + code;
}

std::string validLibrary() {
  return libraryEntry("PRINTS", "\xB4\x09\xCD\x21\xC3", true) + libraryEntry("GETCH", "\xB4\x08\xCD\x21\xC3", true) +
         libraryEntry("NEED386", "\x66\xC3", true, 0x10) + libraryEntry("LAST", std::string(300, '\x90') + "\xC3", false);
}

// A library damaged in one of the ways a reader must survive.
std::string damagedLibrary(Rng& rng) {
  std::string lib = validLibrary();
  switch (pick(rng, 8)) {
    case 0: lib.resize(pick(rng, lib.size())); break;                        // cut anywhere
    // The mask runs from 1 to 255, never 0, so the chosen byte is sure to change.
    case 1: lib[pick(rng, lib.size())] ^= static_cast<char>(1 + pick(rng, 255)); break;
    case 2: lib[30] = lib[31] = '\xFF'; break;                                // size beyond the file
    case 3: std::fill(lib.begin() + 3, lib.begin() + 16, 'N'); break;         // name without its NUL
    case 4: lib = libraryEntry("LOOP", "", true) + libraryEntry("LOOP", "", true); break;  // more, then the end
    case 5: lib = randomBytes(rng, pick(rng, 100)); break;
    case 6: lib = "QZ"; break;
    default: {
      std::string many;
      // The test program asks for R2999, the last of these, so a search from the front passes 2999
      // entries first. PRINTS then follows with 65535 bytes, the largest size the 16-bit field can
      // hold.
      for (int i = 0; i < 3000; ++i) many += libraryEntry(std::string("R").append(std::to_string(i)), "\xC3", true);
      lib = many + libraryEntry("PRINTS", std::string(65535, '\x90'), false);
      break;
    }
  }
  return lib;
}

TEST(Robustness, LibraryFilesOfAnyShape) {
  const std::uint64_t seed = baseSeed(0x5EED0006);
  Rng rng(seed);
  // MISSING is in none of the built libraries, LOOP and R2999 are only in damaged variants, and
  // the 40-character name is longer than the 13 bytes a header has for it.
  const std::string source =
      " .MODEL TINY\n .START\n .EXTERNAL PRINTS, GETCH, NEED386, LAST, MISSING, R2999, LOOP, " + std::string(40, 'X') +
      "\n call PRINTS\n call GETCH\n call NEED386\n call LAST\n call MISSING\n call R2999\n call LOOP\n call PRINTS\n"
      " mov ax, OFFSET GETCH\n .EXIT\n .END\n";
  const int count = iterations(60);
  for (int i = 0; i < count; ++i) {
    Files files{{"prog.asm", source}, {"veloxc.lib", i == 0 ? validLibrary() : damagedLibrary(rng)}};
    std::vector<std::string> args{"prog.asm", "/x"};
    // The option, the second library and the LIB variable are drawn independently, so a search
    // folder may be named without holding a library, or hold one that nothing points to.
    if (pick(rng, 3) == 0) args.push_back("/L{lib}");
    if (pick(rng, 3) == 0) files["lib\\veloxc.lib"] = damagedLibrary(rng);
    std::map<std::string, std::string> env;
    if (pick(rng, 3) == 0) env["LIB"] = "a;b;;" + std::string(200, 'c') + ";lib";
    std::string what = describe("library", seed, i);
    Outcome o = runChecked(files, args, what, env);
    expectCompleteRun(o, "prog.lst", what);
    if (HasFailure()) return;
  }
}

TEST(Robustness, BinaryInclusionsAndOutputNames) {
  Files files;
  files["empty.bin"] = "";
  files["small.bin"] = "\x01\x02\x03";
  files["big.bin"] = std::string(2097152 + 4097, '\x5A');  // more than one statement's code buffer
  files["prog.asm"] =
      " .MODEL TINY\nINCBIN empty.bin\nINCBIN small.bin\nINCBIN big.bin\nINCBIN 'small.bin'\nINCBIN missing.bin\n"
      "INCBIN big.bin\n nop\nOUTFILE out.com\nOUTFILE prog.asm\nOUTFILE prog.lst\nOUTFILE " + std::string(200, 'o') +
      "\nOUTFILE\n .END\n";
  for (const char* listing : {"/x", "/V"}) {
    std::vector<std::string> args{"prog.asm", "/x"};
    if (std::string(listing) == "/V") args.push_back("/V");
    std::string what = std::string("binary inclusions with ") + listing;
    Outcome o = runChecked(files, args, what);
    // Status 1 is accepted as an outcome of its own; the complete-run expectations apply to the
    // other statuses only.
    if (o.status != 1) expectCompleteRun(o, "prog.lst", what);
  }
}

TEST(Robustness, ObjectOutputWithManyRecordsAndFixups) {
  // The 3000 rounds give 6000 segment words, and the first source uses this text in both segments,
  // so its object has 12000 of them to relocate.
  const std::string segmentWords = [] {
    std::string s;
    for (int i = 0; i < 3000; ++i) s += " mov ax, %DATA\n DW %CODE\n";
    return s;
  }();
  // The second source asks for more than 64 KB in each segment, 2097152 bytes of code and 70001 of
  // data. The third declares 61 externals but calls only the last. The fourth switches segments
  // with nothing in them and names a start label that is never defined.
  const std::vector<std::string> sources = {
      " .MODEL SMALL\n .CODE\nS: " + segmentWords + " .DATA\n" + segmentWords + " .END S\n",
      " .MODEL SMALL\n .CODE\n DUP 2097152, 1\n .DATA\n DUP 70000, 2\n DB 1\n .CODE\n DUP 65535, ?\n nop\n .END\n",
      " .MODEL SMALL\n .EXTERNAL " + [] {
        std::string s;
        for (int i = 0; i < 60; ++i) s += "EXT" + std::to_string(i) + std::string(20, 'Q') + ",";
        return s;
      }() + "LAST\n .CODE\n call LAST\n .PUBLIC S\nS: nop\n .END S\n",
      " .MODEL SMALL\n .CODE\n" + std::string(4000, ' ') + "\n .DATA\n .CODE\n .DATA\n .CODE\n .END UNDEFINED\n",
  };
  for (std::size_t i = 0; i < sources.size(); ++i) {
    std::string what = "object output case " + std::to_string(i);
    Outcome o = runChecked({{"prog.asm", sources[i]}}, {"prog.asm", "/x"}, what);
    expectCompleteRun(o, "prog.lst", what);
  }
}

}  // namespace
}  // namespace velox::robust
