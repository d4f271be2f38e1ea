// The long options for editors and build tools: --gnu-messages, --deps FILE, --exit-status=errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/driver.h"
#include "support/fake_platform.h"

namespace velox {
namespace {

struct VeloxRun {
  test::FakePlatform platform;

  // Puts the program name in front, as argv[0], and returns the exit status without storing it.
  // The argv pointers refer to strings in args, which lives until the call is over.
  int operator()(std::vector<std::string> args) {
    args.insert(args.begin(), "velox");
    std::vector<const char*> argv;
    for (const auto& arg : args) argv.push_back(arg.c_str());
    return runAssembler(platform, static_cast<int>(argv.size()), argv.data());
  }
};

// An error in an include file, a diagnostic (a near jump that could be short) and an undefined
// name in the main source.
constexpr const char* PROGRAM =
    " .MODEL TINY\n"
    " .CODE\n"
    "INCLUDE defs.inc\n"
    "here: jmp there\n"
    "there: mov ax,QUIT\n"
    " .END\n";
constexpr const char* INCLUDE_FILE = "X EQU 5\n mov bx,[si+di]\n .END\n";

TEST(LongOptions, GnuMessagesGoToStandardErrorWithTheFileOfEachLine) {
  VeloxRun run;
  run.platform.files["prog.asm"] = PROGRAM;
  run.platform.files["DEFS.INC"] = INCLUDE_FILE;
  VeloxRun plain;
  // Copied before the first run, because a run adds and deletes files in this map.
  plain.platform.files = run.platform.files;

  // The status is 21h, the number of the last of the three messages. The include is reported as
  // DEFS.INC although the source writes it in small letters.
  EXPECT_EQ(run({"prog.asm", "--gnu-messages"}), 0x21);
  EXPECT_EQ(run.platform.errorStream,
            "DEFS.INC:2: error: multiple index registers [3Dh]\n"
            "prog.asm:4: warning: Diagnostic: Could use SHORT jump [76h]\n"
            "prog.asm:5: error: Symbol not defined:  QUIT [21h]\n");
  // The console, the summary and the status are those of a run without the option.
  EXPECT_EQ(plain({"prog.asm"}), 0x21);
  EXPECT_EQ(run.platform.console, plain.platform.console);
  EXPECT_EQ(plain.platform.errorStream, "");
}

TEST(LongOptions, SuppressedDiagnosticsAndUserErrorsFollowTheConsole) {
  VeloxRun run;
  run.platform.files["prog.asm"] = " .MODEL TINY\n .CODE\nhere: jmp there\nthere: nop\n %ERROR 'stop here'\n .END\n";
  EXPECT_EQ(run({"prog.asm", "/d", "--gnu-messages"}), 0x48);
  EXPECT_EQ(run.platform.errorStream, "prog.asm:5: error: stop here [48h]\n");
}

TEST(LongOptions, ExitStatusErrorsCountsErrorsOnly) {
  struct Case {
    const char* source;
    int specified;  // the last message's number
    // 1 if the run had an error and 0 otherwise; a run with nothing but diagnostic 76h therefore
    // counts as a success.
    int errorsOnly;
  } cases[] = {
      {" .MODEL TINY\n .CODE\n nop\n .END\n", 0, 0},
      {" .MODEL TINY\n .CODE\nhere: jmp there\nthere: nop\n .END\n", 0x76, 0},  // a diagnostic only
      {" .MODEL TINY\n .CODE\n mov ax,QUIT\n .END\n", 0x21, 1},
      {" .MODEL TINY\n .CODE\n %ERROR 'no'\n .END\n", 0x48, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    // Two separate runs of one source, so that the option is the only difference between the two
    // statuses.
    VeloxRun specified, errorsOnly;
    specified.platform.files["prog.asm"] = c.source;
    errorsOnly.platform.files["prog.asm"] = c.source;
    EXPECT_EQ(specified({"prog.asm"}), c.specified);
    EXPECT_EQ(errorsOnly({"prog.asm", "--exit-status=errors"}), c.errorsOnly);
  }
  // A failure at start-up gives 1 with this option as it does without it.
  VeloxRun missing;
  EXPECT_EQ(missing({"nothere.asm", "--exit-status=errors"}), 1);
}

// Besides the main rule, each prerequisite except the source gets an empty rule of its own. With
// it make does not stop when an include has been deleted, but treats the target as out of date.
TEST(LongOptions, DepsWritesOneRuleForEveryFileRead) {
  VeloxRun run;
  run.platform.files["prog.asm"] = PROGRAM;
  run.platform.files["DEFS.INC"] = INCLUDE_FILE;
  // The option comes from a response file, which is itself an input of the run and so must appear
  // among the prerequisites.
  run.platform.files["opts.rsp"] = "--deps prog.d\n";
  run({"@opts.rsp", "prog.asm"});
  ASSERT_TRUE(run.platform.files.count("prog.d"));
  // The target (deleted after the errors, so make runs again) names the source first.
  EXPECT_EQ(run.platform.files["prog.d"], "prog.com: prog.asm opts.rsp DEFS.INC\n\nopts.rsp:\n\nDEFS.INC:\n");

  // Make splits names at spaces, so each space is written with a backslash before it. The source
  // is the only prerequisite here, so no empty rule follows.
  VeloxRun spaced;
  spaced.platform.files["my prog.asm"] = " .MODEL TINY\n .CODE\n nop\n .END\n";
  EXPECT_EQ(spaced({"my prog.asm", "--deps=out.d"}), 0);
  EXPECT_EQ(spaced.platform.files["out.d"], "my\\ prog.com: my\\ prog.asm\n");
}

TEST(LongOptions, UnknownOrIncompleteLongOptionsEndTheRunWithStatusOne) {
  // Shared by the messages for unknown options. The case --gnu shows that an abbreviation of
  // --gnu-messages is not accepted.
  const std::string known = " (long options: --gnu-messages, --deps FILE, --exit-status=errors)\n";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"prog.asm", "--gnu"}, "\nUnknown option --gnu" + known},
      {{"--listing", "prog.asm"}, "\nUnknown option --listing" + known},
      {{"prog.asm", "--deps"}, "\nOption --deps needs a file name: --deps FILE\n"},
      {{"prog.asm", "--deps="}, "\nOption --deps needs a file name: --deps FILE\n"},
      {{"prog.asm", "--exit-status=last"}, "\nUnknown value for --exit-status: last (known: errors)\n"},
  };
  for (const Case& c : cases) {
    // Labels a failure with the second argument, so each case needs at least two.
    SCOPED_TRACE(c.args[1]);
    VeloxRun run;
    run.platform.files["prog.asm"] = " .MODEL TINY\n .END\n";
    EXPECT_EQ(run(c.args), 1);
    // Only the end is compared, since other console text may come before the message.
    EXPECT_TRUE(run.platform.console.ends_with(c.message)) << run.platform.console;
    // The source would assemble, so a missing target shows that the run stopped at its options.
    EXPECT_FALSE(run.platform.files.count("prog.com"));
  }
  // An unknown one-letter option is still ignored, also one written with "-".
  VeloxRun letters;
  letters.platform.files["prog.asm"] = " .MODEL TINY\n .END\n";
  EXPECT_EQ(letters({"prog.asm", "-q", "/Z"}), 0);
  EXPECT_TRUE(letters.platform.files.count("prog.com"));
}

}  // namespace
}  // namespace velox
