// The outputs of a run never lie and never destroy: a failed write is an error of the run, an
// output takes its name only at the end of a successful run, and no file is both an input and
// an output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/driver.h"
#include "support/fake_platform.h"

namespace velox {
namespace {

struct OutputRun {
  test::FakePlatform platform;
  int status = -1;
  int run(std::vector<std::string> args) {
    args.insert(args.begin(), "velox");
    std::vector<const char*> argv;
    for (const auto& arg : args) argv.push_back(arg.c_str());
    return status = runAssembler(platform, static_cast<int>(argv.size()), argv.data());
  }
  bool has(const std::string& name) const { return platform.files.count(name) != 0; }
  bool says(const std::string& text) const { return platform.console.find(text) != std::string::npos; }
};

// A program of 20000 bytes behind a .START stub, as in the report of a full 16 KiB disk.
const std::string BIG_PROGRAM = " .MODEL TINY\n .CODE\n .START\n DUP 20000, 90h\n .EXIT\n .END\n";

TEST(OutputSafety, AWriteFailureOfTheTargetIsAnErrorAndLeavesNoTarget) {
  OutputRun r;
  r.platform.files["prog.asm"] = BIG_PROGRAM;
  r.platform.files["prog.com"] = "older program";
  r.platform.spaceLeft = 16384;
  EXPECT_EQ(r.run({"prog.asm"}), 1);
  EXPECT_TRUE(r.says("\nError writing target file: prog.com: No space left on device")) << r.platform.console;
  EXPECT_TRUE(r.says("\n       Error(s) detected:  1\n")) << r.platform.console;
  EXPECT_EQ(r.platform.files["prog.com"], "older program") << "the older file is left untouched";
}

TEST(OutputSafety, AWriteFailureOfTheListingIsAnErrorAndLeavesNeitherFile) {
  OutputRun r;
  r.platform.files["prog.asm"] = " nop\n .END\n";
  r.platform.spaceLeft = 100;  // the program of one byte fits, its listing does not
  EXPECT_EQ(r.run({"prog.asm", "/x"}), 1);
  EXPECT_TRUE(r.says("\nError writing list file: prog.lst: No space left on device")) << r.platform.console;
  EXPECT_TRUE(r.says("\n       Error(s) detected:  1\n")) << r.platform.console;
  EXPECT_FALSE(r.has("prog.lst"));
  EXPECT_FALSE(r.has("prog.com")) << "a run with errors has no target";
}

TEST(OutputSafety, AFailedSeekForTheStartStubIsAnError) {
  OutputRun r;
  r.platform.files["prog.asm"] = BIG_PROGRAM;
  r.platform.seeksFail = true;
  EXPECT_EQ(r.run({"prog.asm"}), 1);
  EXPECT_TRUE(r.says("\nError writing target file: prog.com: Illegal seek")) << r.platform.console;
  EXPECT_FALSE(r.has("prog.com"));
}

TEST(OutputSafety, ARunWithoutErrorsPutsBothOutputsInPlace) {
  OutputRun r;
  r.platform.files["prog.asm"] = BIG_PROGRAM;
  r.platform.files["prog.com"] = "older";
  EXPECT_EQ(r.run({"prog.asm", "/x"}), 0);
  EXPECT_EQ(r.platform.files["prog.com"].size(), 21u + 20000u + 4u);
  EXPECT_NE(r.platform.files["prog.lst"].find("Symbol space free:"), std::string::npos);
}

TEST(OutputSafety, AnInterruptedRunLeavesTheOlderFilesAsTheyWere) {
  OutputRun r;
  r.platform.files["prog.asm"] = BIG_PROGRAM;
  r.platform.files["prog.com"] = "older program";
  r.platform.files["prog.lst"] = "older listing";
  r.platform.keys.push_back('q');
  EXPECT_EQ(r.run({"prog.asm", "/x", "/A"}), 255);
  EXPECT_EQ(r.platform.files["prog.com"], "older program");
  EXPECT_EQ(r.platform.files["prog.lst"], "older listing");
}

TEST(OutputSafety, TheTargetAndTheListingAreNeverOneFile) {
  for (const char* listing : {"./out.com", "sub/../out.com", "link.com"}) {
    OutputRun r;
    r.platform.files["prog.asm"] = " nop\n .END\n";
    r.platform.links["link.com"] = "out.com";
    EXPECT_EQ(r.run({"prog.asm", "out.com", listing, "/x"}), 1) << listing;
    EXPECT_TRUE(r.says("\nError creating target file: out.com is the list file too")) << r.platform.console;
    EXPECT_FALSE(r.has("out.com")) << listing;
  }
}

TEST(OutputSafety, AListingThatNamesAnIncludeFileIsRefusedAtTheEnd) {
  OutputRun r;
  r.platform.files["prog.asm"] = "INCLUDE 'defs.inc'\n nop\n .END\n";
  r.platform.files["defs.inc"] = "ANSWER EQU 42\n .END\n";
  EXPECT_EQ(r.run({"prog.asm", "prog.com", "defs.inc", "/x"}), 1);
  EXPECT_TRUE(r.says("\nError writing list file: defs.inc: the file was read as an input of this run and is "
                     "left unchanged"))
      << r.platform.console;
  EXPECT_EQ(r.platform.files["defs.inc"], "ANSWER EQU 42\n .END\n");
  EXPECT_FALSE(r.has("prog.com"));
}

TEST(OutputSafety, AnIncludeOfTheListingIsBounded) {
  // No older listing: the include is a missing file (before, the run read its own growing listing).
  OutputRun fresh;
  fresh.platform.files["prog.asm"] = "INCLUDE 'prog.lst'\n .END\n";
  EXPECT_NE(fresh.run({"prog.asm", "/x"}), 0);
  EXPECT_TRUE(fresh.says("error 0Ch:  Include file not found"));
  EXPECT_FALSE(fresh.has("prog.com"));
  // An older listing is read as it was, and then not replaced.
  OutputRun older;
  older.platform.files["prog.asm"] = "INCLUDE 'prog.lst'\n .END\n";
  older.platform.files["prog.lst"] = "; an older listing\n .END\n";
  EXPECT_EQ(older.run({"prog.asm", "/x"}), 1);
  EXPECT_EQ(older.platform.files["prog.lst"], "; an older listing\n .END\n");
}

TEST(OutputSafety, ErrorsOfPassOneAloneStillEndTheRunWithTheirStatus) {
  OutputRun r;
  r.platform.files["prog.asm"] = " jmp @F\n .END\n";  // 64h: reported in pass 1 only
  int status = r.run({"prog.asm"});
  EXPECT_TRUE(r.says("error 64h")) << r.platform.console;
  EXPECT_NE(status, 0) << "a run with errors is no success";
  EXPECT_FALSE(r.has("prog.com"));
}

}  // namespace
}  // namespace velox
