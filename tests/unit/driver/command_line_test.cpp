/*
 * Runs the command line parser on argument lists built in memory, then checks the names, flags and
 * messages it leaves in the context. Environment variables, response files and console output go
 * through the test platform. A result of 0 lets the assembly go on; 1 ends the run, for help and
 * version as well as for errors. The parser also runs again for the final pass, which the tests
 * imitate by setting that pass and a name count of 3. Calls within one test share a context, so
 * later ones build on what earlier ones set.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/command_line.h"
#include "symbols/symbol_table.h"
#include "support/test_context.h"

namespace velox {
namespace {

class CommandLine : public testing::Test {
 protected:
  test::TestContext t;
  // Shared by the parse() calls of a test. Set to 3 by hand, it stands for the second run, when
  // source, target and list names are settled.
  int nameCount = 0;

  int parse(std::vector<std::string> args) {
    // Arguments start at index 1, as in main(), so the program name has to be put in front.
    args.insert(args.begin(), "velox");
    std::vector<const char*> argv;
    // The pointers refer to the strings in args, so args must not change from here until the
    // parser has returned.
    for (const auto& arg : args) argv.push_back(arg.c_str());
    return parseCommandLine(t.ctx, static_cast<int>(argv.size()), argv.data(), nameCount);
  }
  // The names are held in character arrays; this reads up to the closing zero.
  std::string source() const { return t.ctx.driver.sourceName.data(); }
  std::string target() const { return t.ctx.driver.targetName.data(); }
  std::string list() const { return t.ctx.driver.listName.data(); }
};

TEST_F(CommandLine, DerivesTheMissingNamesAndExtensions) {
  struct Case {
    std::vector<std::string> args;
    const char* source;
    const char* target;
    const char* list;
  };
  // The list name comes from the source, cut at the first dot of its last path part: p.x.y gives
  // p.lst, while the dot in v1.2/p belongs to the directory and is kept. Names differing only in
  // case count as different, and a fourth name is ignored.
  const Case cases[] = {
      {{"prog"}, "prog.asm", "prog.com", "prog.lst"},
      {{"prog.asm", "out"}, "prog.asm", "out.com", "prog.lst"},
      {{"..\\src\\prog.asm"}, "..\\src\\prog.asm", "..\\src\\prog.com", "..\\src\\prog.lst"},
      {{"./p.asm"}, "./p.asm", "./p.com", "./p.lst"},
      {{"../src/p.asm"}, "../src/p.asm", "../src/p.com", "../src/p.lst"},
      {{"../src/p"}, "../src/p.asm", "../src/p.com", "../src/p.lst"},
      {{"/home/me/p.asm"}, "/home/me/p.asm", "/home/me/p.com", "/home/me/p.lst"},
      {{"/home/me/p.x.asm", "/tmp/out"}, "/home/me/p.x.asm", "/tmp/out.com", "/home/me/p.lst"},
      {{"v1.2/p"}, "v1.2/p.asm", "v1.2/p.com", "v1.2/p.lst"},
      {{"A.ASM", "a.asm"}, "A.ASM", "a.asm", "A.lst"},
      {{"a", "b", "c", "d"}, "a.asm", "b.com", "c.lst"},
      {{"p.x.y", "t.bin"}, "p.x.y", "t.bin", "p.lst"},
  };
  for (const Case& c : cases) {
    // A new context for each row, because names found in one row would otherwise be there for the
    // next.
    test::TestContext fresh;
    int count = 0;
    std::vector<const char*> argv{"velox"};
    for (const auto& arg : c.args) argv.push_back(arg.c_str());
    EXPECT_EQ(parseCommandLine(fresh.ctx, static_cast<int>(argv.size()), argv.data(), count), 0) << c.source;
    EXPECT_EQ(std::string(fresh.ctx.driver.sourceName.data()), c.source);
    EXPECT_EQ(std::string(fresh.ctx.driver.targetName.data()), c.target);
    EXPECT_EQ(std::string(fresh.ctx.driver.listName.data()), c.list);
    EXPECT_EQ(fresh.platform.console, "");
  }
}

TEST_F(CommandLine, EqualNamesAreRefusedWithTheirMessage) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // The last row gives no list name: a.lst is derived from the source and then meets the target,
  // so the comparison has to come after the missing names are filled in.
  const Case cases[] = {
      {{"a.asm", "a.asm"}, "\nSource can not be target file"},
      {{"a.asm", "b.com", "a.asm"}, "\nSource can not be list file"},
      {{"a.asm", "a.lst"}, "\nTarget can not be list file"},
  };
  for (const Case& c : cases) {
    test::TestContext fresh;
    int count = 0;
    std::vector<const char*> argv{"velox"};
    for (const auto& arg : c.args) argv.push_back(arg.c_str());
    EXPECT_EQ(parseCommandLine(fresh.ctx, static_cast<int>(argv.size()), argv.data(), count), 1);
    EXPECT_EQ(fresh.platform.console, c.message);
  }
}

TEST_F(CommandLine, SetsTheFlagOfEachOption) {
  // Options start with a slash or a hyphen. Case matters for some letters: /V is accepted here,
  // while /v prints the version and ends the run.
  EXPECT_EQ(parse({"prog", "/1", "-a", "/A", "/b", "/d", "/j", "/o", "/s", "/V", "/xd", "/u:st", "/q"}), 0);
  const OptionsState& o = t.ctx.options;
  EXPECT_TRUE(o.firstPassOnly && o.abortOnKey && o.beepOnError && o.suppressDiagnostics && o.syntaxOnly &&
              o.showAllBytes && o.listingRequested && o.showElapsedTime);
  EXPECT_TRUE(t.ctx.cpu.alphaOrder && t.ctx.cpu.jumpsEnabled && t.ctx.cpu.optimizeEnabled);
  EXPECT_FALSE(t.ctx.listing.listingDetail);
  // /xd left the detail off and a plain /X turns it on. No source is given, because the one from
  // the call before still holds.
  EXPECT_EQ(parse({"/X"}), 0);
  EXPECT_TRUE(t.ctx.listing.listingDetail);
}

TEST_F(CommandLine, ElapsedTimeNeedsAColonBeforeTheLetters) {
  // Neither spelling is an error: the call succeeds and the flag simply stays off.
  EXPECT_EQ(parse({"prog", "/ut", "/u:x"}), 0);
  EXPECT_FALSE(t.ctx.options.showElapsedTime);
}

TEST_F(CommandLine, PathsAreTakenFromBraces) {
  EXPECT_EQ(parse({"prog", "/i{c:\\inc}", "/L{c:\\lib}"}), 0);
  EXPECT_EQ(std::string(t.ctx.options.includePath.data()), "c:\\inc");
  EXPECT_TRUE(t.ctx.options.includePathGiven);
  // The library path gets a closing backslash, the include path does not.
  EXPECT_EQ(std::string(t.ctx.options.libraryPath.data()), "c:\\lib\\");
  EXPECT_TRUE(t.ctx.options.libraryPathGiven);
  EXPECT_EQ(parse({"/L{}"}), 0);
  // Empty braces still count as a path, so the added backslash is all there is.
  EXPECT_EQ(std::string(t.ctx.options.libraryPath.data()), "\\");
  // A path that already ends in a backslash gets no second one, and the closing brace may be
  // missing.
  EXPECT_EQ(parse({"/L{d:\\x\\"}), 0);
  EXPECT_EQ(std::string(t.ctx.options.libraryPath.data()), "d:\\x\\");
}

TEST_F(CommandLine, AnArgumentWithAFurtherSlashIsAHostPathUnlessItIsAPathOption) {
  // /home/me/p.asm would otherwise be read as the option h and bring up the help screen. The
  // further slash makes it a name, while /i{ and /L{ stay options although their paths contain
  // slashes.
  EXPECT_EQ(parse({"/i{/usr/inc}", "/L{/opt/lib}", "/home/me/p.asm", "/x"}), 0);
  EXPECT_EQ(std::string(t.ctx.options.includePath.data()), "/usr/inc");
  EXPECT_EQ(std::string(t.ctx.options.libraryPath.data()), "/opt/lib\\");
  EXPECT_EQ(source(), "/home/me/p.asm");
  EXPECT_TRUE(t.ctx.options.listingRequested);
  EXPECT_EQ(t.takeConsole(), "") << "no help screen";
}

TEST_F(CommandLine, PathsWithoutBracesEndTheRun) {
  // A path without braces is not skipped like a wrong /u: the run ends, although a source was
  // given.
  EXPECT_EQ(parse({"prog", "/ic:\\inc"}), 1);
  EXPECT_EQ(t.takeConsole(), "Error with Included Path");
  EXPECT_EQ(parse({"prog", "/L"}), 1);
  EXPECT_EQ(t.takeConsole(), "Error with Lib Location Path");
}

TEST_F(CommandLine, HelpVersionAndAMissingSourceEndTheRun) {
  EXPECT_EQ(parse({}), 1);
  std::string help = t.takeConsole();
  EXPECT_EQ(help.substr(0, 19), "\nVELOX Help screen\n");
  // Only the head and the tail of the screen are fixed here; the whole text then serves as the
  // measure for /? and /h.
  EXPECT_EQ(help.substr(help.size() - 30), "\n\n          ( 32-bit version )");
  EXPECT_EQ(parse({"prog", "/?"}), 1);
  EXPECT_EQ(t.takeConsole(), help);
  EXPECT_EQ(parse({"/h", "prog"}), 1);
  EXPECT_EQ(t.takeConsole(), help);
  EXPECT_EQ(parse({"/v"}), 1);
  EXPECT_EQ(t.takeConsole(),
            "\nVELOX version    00.26.44\n      build        002644\n      date   18 June 2011\n       ( 32-bit version )\n");
}

TEST_F(CommandLine, TheVelocVariableIsSplitEchoedAndApplied) {
  // Items are split at blanks and tabs, and also before a slash or hyphen inside a word: /x/b
  // becomes /x and /b, and c:\my-dir becomes c:\my and -dir.
  t.platform.env["VELOX"] = "  /x/b\tprog c:\\my-dir";
  EXPECT_EQ(parse({}), 0);
  // Each item is echoed with a blank after it; the backspace steps back over the last blank before
  // the bracket.
  EXPECT_EQ(t.platform.console, "\nEnvironment variable(s) used. [/x /b prog c:\\my -dir \b]\n");
  EXPECT_TRUE(t.ctx.options.listingRequested);
  EXPECT_TRUE(t.ctx.options.beepOnError);
  EXPECT_EQ(source(), "prog.asm");
  EXPECT_EQ(target(), "c:\\my.com");
  EXPECT_TRUE(t.ctx.options.suppressDiagnostics) << "-dir is the option d";
}

TEST_F(CommandLine, ResponseFilesAddItemsAndMayNest) {
  // Covers comments at the end of a line and on a line of their own, both kinds of line end, and a
  // file that names another.
  t.platform.files["opts"] = "/x  ; listing /d\n;comment\nprog\r\n@more\n";
  t.platform.files["more"] = "out /s";
  EXPECT_EQ(parse({"@opts", "/b"}), 0);
  EXPECT_EQ(source(), "prog.asm");
  // The nested file's name comes after prog from the outer file, so it takes the second place, the
  // target.
  EXPECT_EQ(target(), "out.com");
  EXPECT_TRUE(t.ctx.options.listingRequested);
  EXPECT_FALSE(t.ctx.options.suppressDiagnostics) << "a comment runs to the line end";
  EXPECT_TRUE(t.ctx.options.syntaxOnly);
  EXPECT_TRUE(t.ctx.options.beepOnError);
}

TEST_F(CommandLine, AResponseFileOfOnlyOptionsLeavesTheNamesToTheCommandLine) {
  t.platform.files["opts"] = "/x\n";
  // Options use up no place among the names, so prog after the file is still the source.
  EXPECT_EQ(parse({"@opts", "prog"}), 0);
  EXPECT_EQ(source(), "prog.asm");
}

TEST_F(CommandLine, AMissingResponseFileIsError04InPassOneOnly) {
  EXPECT_EQ(parse({"@none", "prog"}), 0);
  EXPECT_EQ(t.takeConsole(), "\n  (    0):  error 04h:  Script File Not Found, continue with current commands");
  t.ctx.driver.pass = PASS_FINAL;
  // With the final pass this makes the second run, which stays silent so that the error is not
  // shown twice.
  nameCount = 3;
  EXPECT_EQ(parse({"@none", "prog"}), 0);
  EXPECT_EQ(t.platform.console, "");
}

TEST_F(CommandLine, ResponseFilesBeyondTheirLimitsAreRefused) {
  t.platform.files["big"] = std::string(513, 'x');
  t.platform.files["many"] = "";
  for (int i = 0; i < 64; ++i) t.platform.files["many"] += "/a ";
  // A file that names itself, and below two that name each other: without a limit the reading
  // would never end.
  t.platform.files["self"] = "/a @self";
  t.platform.files["ping"] = "@pong";
  t.platform.files["pong"] = "@ping";
  for (const char* name : {"@big", "@many", "@self", "@ping"}) {
    EXPECT_EQ(parse({name, "prog"}), 1) << name;
    std::string message = t.takeConsole();
    // The search starts behind the leading line break. A second one would mean that each level of
    // nesting had added its own message.
    EXPECT_EQ(message.find('\n', 1), std::string::npos) << "one line: " << message;
    EXPECT_EQ(message.substr(0, 15), "\nResponse file ") << message;
  }
}

TEST_F(CommandLine, NamesLongerThan127CharactersAreRefused) {
  std::string longName(128, 'n');
  EXPECT_EQ(parse({longName}), 1);
  EXPECT_EQ(t.takeConsole().substr(0, 40), "\nFile name longer than 127 characters: n");
  // The length counts after the extension is added: 125 + 4 = 129, over the 127 allowed.
  EXPECT_EQ(parse({std::string(125, 'n')}), 1) << "no room left for .asm";
  EXPECT_EQ(parse({"prog", "/i{" + std::string(130, 'p') + "}"}), 1);
}

TEST_F(CommandLine, TheSecondCallTakesNoNamesAndChecksThemAgain) {
  ASSERT_EQ(parse({"prog"}), 0);
  t.ctx.driver.pass = PASS_FINAL;
  int second = 3;
  // The name is passed over while the option after it is still applied.
  std::vector<const char*> argv{"velox", "other", "/o"};
  EXPECT_EQ(parseCommandLine(t.ctx, 3, argv.data(), second), 0);
  EXPECT_EQ(source(), "prog.asm");
  EXPECT_TRUE(t.ctx.cpu.optimizeEnabled);
  // copy() adds no closing zero. prog.lst is as long as the prog.com it replaces, so the zero
  // already there ends the new name.
  std::string("prog.lst").copy(t.ctx.driver.targetName.data(), 9);  // as OUTFILE might have done
  // The names are compared again although none was taken, which catches a target changed since the
  // first run.
  EXPECT_EQ(parseCommandLine(t.ctx, 3, argv.data(), second), 1);
  EXPECT_EQ(t.platform.console, "\nTarget can not be list file");
}

TEST_F(CommandLine, SlashDDefinesAnUpperCaseTextEquateInTheFirstCallOnly) {
  // /D with a name behind it defines that name, turned to upper case, as the text 1.
  ASSERT_EQ(parse({"prog", "/Ddebug"}), 0);
  int index = findSymbolIndex(t.ctx.symbols, "DEBUG");
  // Must hold before the index is used: a negative one, meaning not found, would become a huge
  // number in the cast below.
  ASSERT_GE(index, 0) << "defined for pass 1";
  const SymbolEntry& entry = t.ctx.symbols.records[static_cast<std::size_t>(index)];
  EXPECT_TRUE(entry.attributes & SYM_TEXT_EQUATE);
  EXPECT_EQ(std::string(t.ctx.symbols.textOf(entry)), "1");
  // Kept to show that the second call adds no symbol; the error count shows that it does not try
  // to define it again.
  std::uint16_t count = t.ctx.symbols.symbolCount;
  t.ctx.driver.pass = PASS_FINAL;
  nameCount = 3;
  ASSERT_EQ(parse({"prog", "/Ddebug"}), 0);
  EXPECT_EQ(t.ctx.symbols.symbolCount, count);
  EXPECT_EQ(t.ctx.diag.errorCount, 0) << "no redefinition in the second call";
}

}  // namespace
}  // namespace velox
