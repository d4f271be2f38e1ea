/*
 * Runs the assembler from command line to exit status through runAssembler, on a fake platform
 * whose files, console and pending keys are plain members. A test puts its sources into
 * platform.files, calls run, then compares the status, the console text and the files left behind.
 * The console must be read after the run, since console() checks the banner and returns only what
 * follows it. Where a run reaches its summary, summary() supplies the expected closing text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/driver.h"
#include "support/fake_platform.h"

namespace velox {
namespace {

const std::string BANNER =
    "\nVELOX   The Ondrell Assembler      Version  00.26.44 (32-bit)\n"
    "        by Ondrell Marlowen";

// The symbol space figures are constants, so this text fits only runs that leave the same space
// free; the sources compared with it define no names.
std::string summary(int errors, int diagnostics) {
  return "\n\n       Symbol space free:  8114 symbol(s), 130718 bytes name space"
         "\n       Error(s) detected:  " + std::to_string(errors) +
         "\n   Diagnostic(s) offered:  " + std::to_string(diagnostics) + "\n\n";
}

struct DriverRun {
  test::FakePlatform platform;
  int status = -1;

  int run(std::vector<std::string> args) {
    args.insert(args.begin(), "velox");
    // The pointers refer to the strings inside args, so args must not change between this loop and
    // the end of the call.
    std::vector<const char*> argv;
    for (const auto& arg : args) argv.push_back(arg.c_str());
    status = runAssembler(platform, static_cast<int>(argv.size()), argv.data());
    return status;
  }
  // The console after the banner.
  std::string console() const {
    // EXPECT is used because ASSERT can't leave a function that returns a value. A console shorter
    // than the banner makes the second substr throw.
    EXPECT_EQ(platform.console.substr(0, BANNER.size()), BANNER);
    return platform.console.substr(BANNER.size());
  }
};

TEST(Driver, ASourceOfCommentsIncludesAndACommentBlockEndingInEndRunsClean) {
  DriverRun r;
  r.platform.files["prog.asm"] =
      "; a comment line\r\n"
      "\r\n"
      "INCLUDE 'defs.inc'\r\n"
      "COMMENT *\r\n"
      "  anything at all\r\n"
      "*\r\n"
      "\t.end\r\n";
  // The include ends its lines with \n and writes .END in capitals, the main source uses \r\n and
  // .end; both forms must be accepted.
  r.platform.files["defs.inc"] = "; nothing but a comment\n  .END\n";
  EXPECT_EQ(r.run({"prog"}), 0);
  EXPECT_EQ(r.console(), summary(0, 0));
  ASSERT_TRUE(r.platform.files.count("prog.com"));
  // No statement produces code, yet the target is still created, with no bytes in it.
  EXPECT_EQ(r.platform.files["prog.com"], "");
  EXPECT_FALSE(r.platform.files.count("prog.lst")) << "no listing without /x";
}

TEST(Driver, ASourceWithoutEndGetsDiagnostic18OnceInTheFinalPass) {
  DriverRun r;
  r.platform.files["prog.asm"] = "; only a comment\n";
  EXPECT_EQ(r.run({"prog"}), 0x18);
  EXPECT_EQ(r.console(),
            "\n prog.asm (    1):   diag 18h:  End of file before .END\n"
            "    Example -------->  .end     ; <--- need .END at the end of every file" +
                summary(0, 1));
  EXPECT_TRUE(r.platform.files.count("prog.com")) << "a diagnostic does not delete the target";
}

TEST(Driver, EndInAnIncludeFileEndsOnlyThatFileAndEachFileNeedsItsOwn) {
  DriverRun r;
  r.platform.files["prog.asm"] = "INCLUDE A.INC\nINCLUDE B.INC\n .end\n";
  // Text after .end would be an error if it were read. The report from B.INC shows that the main
  // source goes on after A.INC has ended.
  r.platform.files["A.INC"] = " .end\n this line is never read\n";
  r.platform.files["B.INC"] = "; no end here\n\n";
  EXPECT_EQ(r.run({"prog"}), 0x18);
  EXPECT_EQ(r.console(),
            "\n B.INC (    2):   diag 18h:  End of file before .END\n"
            "    Example -------->  .end     ; <--- need .END at the end of every file" +
                summary(0, 1));
}

TEST(Driver, ErrorsInBothPassesAreCountedTwiceAndDeleteTheTarget) {
  DriverRun r;
  r.platform.files["prog.asm"] = "COMMENT # never closed\n";
  EXPECT_EQ(r.run({"prog", "/b"}), 0x18) << "the last report gives the status";
  const std::string line = "\n prog.asm (    1):  error 92h:  End of file before comment block end";
  // Error 92h appears once per pass and counts 2, diagnostic 18h appears once and counts 1. As 18h
  // comes last, it and not 92h becomes the status. With /b a bell character follows the summary.
  EXPECT_EQ(r.console(),
            line + line +
                "\n prog.asm (    1):   diag 18h:  End of file before .END\n"
                "    Example -------->  .end     ; <--- need .END at the end of every file" +
                summary(2, 1) + "\a");
  EXPECT_FALSE(r.platform.files.count("prog.com"));
}

TEST(Driver, FirstPassOnlyCreatesNoTargetAndShowsNoFinalPassMessages) {
  DriverRun r;
  r.platform.files["prog.asm"] = "; no end\n";
  EXPECT_EQ(r.run({"prog", "/1"}), 0x18) << "the unshown report still sets the status";
  // The counts cover only shown messages, so they stay at 0 while the status is 18h.
  EXPECT_EQ(r.console(), summary(0, 0));
  EXPECT_FALSE(r.platform.files.count("prog.com"));
}

TEST(Driver, ThePassesSeeTheSourceFromTheStart) {
  DriverRun r;
  r.platform.files["prog.asm"] = "\n\nCOMMENT x\n";  // 92h on line 3 in both passes
  r.run({"prog", "/d"});
  std::string console = r.console();
  std::size_t first = console.find(" prog.asm (    3):  error 92h");
  // Stop here if nothing was found: npos + 1 wraps to 0, and the next search would start from the
  // beginning again.
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(console.find(" prog.asm (    3):  error 92h", first + 1), std::string::npos) << console;
}

TEST(Driver, StartUpFailuresEndWithStatusOne) {
  DriverRun missing;
  EXPECT_EQ(missing.run({"nothere"}), 1);
  EXPECT_EQ(missing.console(), "\nError opening source file.:  nothere.asm");
  DriverRun help;
  EXPECT_EQ(help.run({}), 1);
  EXPECT_EQ(help.console().substr(0, 19), "\nVELOX Help screen\n");
  DriverRun names;
  // The source exists, so the run can only be refused for its target name, a.lst.
  names.platform.files["a.asm"] = "";
  EXPECT_EQ(names.run({"a.asm", "a.lst"}), 1);
  EXPECT_EQ(names.console(), "\nTarget can not be list file");
}

TEST(Driver, AKeyPressWithSlashAEndsTheRunWithStatus255) {
  DriverRun r;
  r.platform.files["prog.asm"] = " .end\n";
  r.platform.keys.push_back('q');
  EXPECT_EQ(r.run({"prog", "/A"}), 255);
  EXPECT_EQ(r.console(), "\n User Abort...");
  EXPECT_TRUE(r.platform.keys.empty()) << "the key is consumed";

  DriverRun ignored;
  ignored.platform.files["prog.asm"] = " .end\n";
  ignored.platform.keys.push_back('q');
  EXPECT_EQ(ignored.run({"prog"}), 0) << "without /A keys are not looked at";
}

// A clock that has moved on by the time the summary reads it.
class AdvancingPlatform : public test::FakePlatform {
 public:
  // Needs at least one value before the run, because front() is called on it unchecked. The last
  // value stays and answers all later calls.
  std::vector<double> readings;
  double processSeconds() override {
    double value = readings.front();
    if (readings.size() > 1) readings.erase(readings.begin());
    return value;
  }
};

TEST(Driver, TheElapsedTimeIsPrintedInHoursMinutesAndSeconds) {
  AdvancingPlatform platform;
  // 3725.5 seconds are 1 hour (3600), 2 minutes (120) and 5.5 seconds, printed as 01:02:5.50: the
  // seconds get two decimals but no leading zero.
  platform.readings = {100.0, 100.0 + 3725.5};
  platform.files["prog.asm"] = " .end\n";
  // The arguments are built by hand because DriverRun holds a plain FakePlatform and can't take
  // this derived one.
  const char* argv[] = {"velox", "prog", "/u:t"};
  EXPECT_EQ(runAssembler(platform, 3, argv), 0);
  EXPECT_NE(platform.console.find("\n   Diagnostic(s) offered:  0\n\n Elapsed time: 01:02:5.50\n"), std::string::npos)
      << platform.console;
}

}  // namespace
}  // namespace velox
