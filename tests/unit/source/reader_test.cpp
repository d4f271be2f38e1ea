/*
 * Checks how source text is fetched: lines are read and tidied from the innermost open file,
 * includes are pushed and popped as frames on a stack, and comment blocks are skipped by reading
 * on to their delimiter. Files, environment and console belong to a fake platform. openInclude and
 * skipCommentBlock take their arguments from the field buffer, so the tests fill it by hand as a
 * scanned statement would. Each frame counts its own lines, and the line symbol follows the frame
 * being read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diag/report.h"
#include "source/reader.h"
#include "support/test_context.h"

namespace velox {
namespace {

std::string line(const test::TestContext& t) { return t.ctx.source.currentLine.data(); }

TEST(ReadSourceLine, CleansLinesAndSkipsEmptyOnesWhileCountingThem) {
  test::TestContext t;
  // The size is given because the text holds a NUL, and the literal is split so that the hex
  // escape does not swallow the e. Tab and NUL turn into blanks, a CR vanishes.
  t.addSource("prog.asm", std::string("a\tb\r\n\r\n\n c\rd\x00" "e\n", 15));
  EXPECT_EQ(readSourceLine(t.ctx), 3);
  EXPECT_EQ(line(t), "a b");
  EXPECT_EQ(t.ctx.source.frames[0].lineNumber, 1);
  EXPECT_EQ(readSourceLine(t.ctx), 5);
  EXPECT_EQ(line(t), " cd e");
  EXPECT_EQ(t.ctx.source.frames[0].lineNumber, 4) << "the two empty lines are counted";
  EXPECT_EQ(t.ctx.symbols.records[SYMBOL_LINE].value, 4u);
  EXPECT_EQ(readSourceLine(t.ctx), -1);
  EXPECT_EQ(t.ctx.source.frames[0].lineNumber, 4);
}

TEST(ReadSourceLine, ReadsALastLineWithoutLineEnd) {
  // 1Ah characters at the end of the source are dropped, even several, while one inside a line
  // stays as text. A last piece without a line end is a line only if something remains of it.
  struct Case {
    std::string source;
    std::vector<std::string> lines;
  } cases[] = {
      {"one\n  .end", {"one", "  .end"}},
      {"one\n  .end\x1a", {"one", "  .end"}},
      {"one\r\n\x1a", {"one"}},
      {"one\n\x1a\x1a", {"one"}},
      {"one\n\n", {"one"}},
      {"one\n x\r", {"one", " x"}},
      {"db 1\x1a" "2\n", {"db 1\x1a" "2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    test::TestContext t;
    t.addSource("prog.asm", c.source);
    for (const std::string& expected : c.lines) {
      EXPECT_EQ(readSourceLine(t.ctx), static_cast<int>(expected.size()));
      EXPECT_EQ(line(t), expected);
    }
    EXPECT_EQ(readSourceLine(t.ctx), -1);
    EXPECT_EQ(readSourceLine(t.ctx), -1) << "the end stays the end";
    // Only the source with two line ends in a row holds a line that is counted but not returned.
    int counted = c.source.find("\n\n") != std::string::npos ? 2 : static_cast<int>(c.lines.size());
    EXPECT_EQ(t.ctx.source.frames[0].lineNumber, counted);
  }
}

TEST(ReadSourceLine, SplitsLongLinesAt4095Characters) {
  test::TestContext t;
  t.addSource("prog.asm", std::string(5000, 'x') + "\n");
  // 4095 + 905 = 5000: the next call returns the rest and counts it as a line of its own, so one
  // source line moves the number to 2.
  EXPECT_EQ(readSourceLine(t.ctx), 4095);
  EXPECT_EQ(line(t).size(), 4095u);
  EXPECT_EQ(readSourceLine(t.ctx), 905);
  EXPECT_EQ(t.ctx.source.frames[0].lineNumber, 2);
  EXPECT_EQ(readSourceLine(t.ctx), -1);
}

TEST(ReadSourceLine, SetsTheDisplacementClassOfEachLine) {
  test::TestContext t;
  t.addSource("prog.asm", "x\n");
  t.ctx.expr.operand.dispClass = OP_IMM8;
  readSourceLine(t.ctx);
  EXPECT_EQ(t.ctx.expr.operand.dispClass, OP_NONE);
}

class OpenInclude : public testing::Test {
 protected:
  test::TestContext t;
  void SetUp() override { t.addSource("prog.asm", ""); }
  // Lays the statement out as if INCLUDE stood in the first column: the keyword falls in the label
  // field and the name in the mnemonic field.
  bool include(std::string_view name) {
    t.ctx.fields().clear();
    t.ctx.fields().set(FIELD_LABEL, "INCLUDE");
    t.ctx.fields().set(FIELD_MNEMONIC, name);
    return openInclude(t.ctx);
  }
  std::string frameName() const { return t.ctx.source.currentFrame().name.data(); }
};

TEST_F(OpenInclude, PushesAFrameAndPopReturnsToTheIncludingFile) {
  t.platform.files["DEFS.INC"] = "x\n";
  // The include counts from 0 in its own frame, so this 7 must be there again after the pop.
  t.ctx.source.frames[0].lineNumber = 7;
  EXPECT_TRUE(include("DEFS.INC"));
  EXPECT_EQ(t.ctx.source.includeDepth, 1);
  EXPECT_EQ(frameName(), "DEFS.INC");
  EXPECT_EQ(t.ctx.source.currentFrame().lineNumber, 0);
  EXPECT_EQ(readSourceLine(t.ctx), 1);
  EXPECT_EQ(t.ctx.symbols.records[SYMBOL_LINE].value, 1u);
  popIncludeFrame(t.ctx);
  EXPECT_EQ(t.ctx.source.includeDepth, 0);
  EXPECT_EQ(t.ctx.source.frames[0].lineNumber, 7);
}

TEST_F(OpenInclude, TheKeywordMayStandInTheFirstColumnOrIndented) {
  t.platform.files["DEFS.INC"] = "";
  t.ctx.fields().set(FIELD_LABEL, "START");
  t.ctx.fields().set(FIELD_MNEMONIC, "DEFS.INC");
  EXPECT_FALSE(openInclude(t.ctx));
  // START still stands in the label field, which alone sets this apart from the accepted form
  // below.
  t.ctx.fields().set(FIELD_MNEMONIC, "INCLUDE");
  t.ctx.fields().set(FIELD_OPERAND1, "DEFS.INC");
  EXPECT_FALSE(openInclude(t.ctx)) << "a labelled INCLUDE is no include";
  EXPECT_EQ(t.ctx.diag.exitStatus, 0);

  t.ctx.fields().clear();
  t.ctx.fields().set(FIELD_MNEMONIC, "INCLUDE");
  t.ctx.fields().set(FIELD_OPERAND1, "DEFS.INC");
  EXPECT_TRUE(openInclude(t.ctx));
  EXPECT_EQ(frameName(), "DEFS.INC");
}

TEST_F(OpenInclude, EnclosingQuotesAreRemoved) {
  t.platform.files["defs.inc"] = "";
  t.platform.files["q.inc"] = "";
  // Quotes go only as a matching pair; this name starts with one kind and ends with the other, so
  // it is looked up with both still on.
  t.platform.files["'m.inc\""] = "";
  const struct {
    const char* written;
    const char* opened;
  } cases[] = {{"'defs.inc'", "defs.inc"}, {"\"q.inc\"", "q.inc"}, {"'m.inc\"", "'m.inc\""}};
  for (const auto& c : cases) {
    EXPECT_TRUE(include(c.written)) << c.written;
    EXPECT_EQ(frameName(), c.opened);
  }
}

// Each file exists under one path only, so a successful open shows that this path was tried. No
// frame is popped, which gives the depth of 3 at the end.
TEST_F(OpenInclude, SearchesTheIncludeVariableThenTheSlashIPath) {
  t.platform.files["\\A.INC"] = "";
  EXPECT_TRUE(include("A.INC")) << "without INCLUDE the name is tried after a backslash";
  t.platform.env["INCLUDE"] = "c:\\inc";
  t.platform.files["c:\\inc\\B.INC"] = "";
  EXPECT_TRUE(include("B.INC"));
  t.ctx.options.includePathGiven = true;
  std::string path = "lib\\asm";
  path.copy(t.ctx.options.includePath.data(), path.size());
  t.platform.files["lib\\asm\\C.INC"] = "";
  EXPECT_TRUE(include("C.INC"));
  EXPECT_EQ(frameName(), "C.INC") << "the frame keeps the name as written";
  EXPECT_EQ(t.ctx.source.includeDepth, 3);
}

TEST_F(OpenInclude, AMissingOrEmptyNameIsError0CInTheFinalPassOnly) {
  // The pass still has its initial value here, so the failure shows only in the return value.
  EXPECT_FALSE(include("NONE.INC"));
  EXPECT_EQ(t.platform.console, "");
  EXPECT_EQ(t.ctx.diag.errorCount, 0);
  t.ctx.driver.pass = PASS_FINAL;
  EXPECT_FALSE(include("NONE.INC"));
  startStatementReports(t.ctx);  // the next statement
  EXPECT_FALSE(include(""));
  EXPECT_EQ(t.platform.console, "\n prog.asm (    0):  error 0Ch:  Include file not found:  NONE.INC"
                                "\n prog.asm (    0):  error 0Ch:  Include file not found");
  EXPECT_EQ(t.ctx.source.includeDepth, 0);
}

TEST_F(OpenInclude, AFileAlreadyOnTheStackIsRefusedInBothPasses) {
  t.platform.files["A.INC"] = "";
  // Registered as an existing file so that the refusal comes from the stack, where frame 0 holds
  // this name; the quotes are taken off before the comparison.
  t.platform.files["prog.asm"] = "";
  ASSERT_TRUE(include("A.INC"));
  EXPECT_FALSE(include("A.INC"));
  EXPECT_FALSE(include("'prog.asm'"));
  EXPECT_EQ(t.platform.console, "\nInclude file already included...\nInclude file already included...");
  EXPECT_EQ(t.ctx.diag.errorCount, 0);
  t.platform.files["PROG.ASM"] = "";
  EXPECT_TRUE(include("PROG.ASM")) << "names are compared exactly";
}

TEST_F(OpenInclude, TheTwelfthLevelIsRefusedWithError01) {
  t.ctx.driver.pass = PASS_FINAL;
  // Frame 0 and eleven includes make twelve open frames. The next file exists too, so its refusal
  // is due to the depth.
  for (int level = 1; level <= 11; ++level) {
    std::string name = "L" + std::to_string(level) + ".INC";
    t.platform.files[name] = "";
    ASSERT_TRUE(include(name)) << name;
  }
  t.platform.files["L12.INC"] = "";
  EXPECT_FALSE(include("L12.INC"));
  EXPECT_EQ(t.ctx.source.includeDepth, 11);
  EXPECT_EQ(t.ctx.diag.exitStatus, 0x01);
  EXPECT_NE(t.platform.console.find("error 01h:  Error reading/writing to drive"), std::string::npos);
}

TEST_F(OpenInclude, ANameTooLongForTheFrameIsNotFound) {
  std::string name(200, 'N');
  // The file exists under its full name, so the failure comes from the length.
  t.platform.files[name] = "";
  t.ctx.driver.pass = PASS_FINAL;
  EXPECT_FALSE(include(name));
  EXPECT_EQ(t.ctx.diag.exitStatus, 0x0C);
}

class SkipCommentBlock : public testing::Test {
 protected:
  test::TestContext t;
  void start(std::string_view label, std::string_view mnemonic, std::string_view operand) {
    t.ctx.fields().clear();
    t.ctx.fields().set(FIELD_LABEL, label);
    t.ctx.fields().set(FIELD_MNEMONIC, mnemonic);
    t.ctx.fields().set(FIELD_OPERAND1, operand);
  }
};

TEST_F(SkipCommentBlock, EndsAtTheFirstLaterLineHoldingTheDelimiter) {
  t.addSource("prog.asm", "text\nmore x\nend X here\nnext\n");
  start("COMMENT", "X", "");
  // The whole line holding the delimiter is used up, text behind it included, and stays in
  // currentLine until the next read.
  EXPECT_TRUE(skipCommentBlock(t.ctx));
  EXPECT_EQ(line(t), "end X here") << "a lower-case x does not end the block";
  EXPECT_EQ(readSourceLine(t.ctx), 4);
  EXPECT_EQ(line(t), "next");
}

TEST_F(SkipCommentBlock, TakesTheDelimiterFromTheOperandWhenCommentIsTheMnemonic) {
  t.addSource("prog.asm", "a * b\n");
  start("", "COMMENT", "*");
  EXPECT_TRUE(skipCommentBlock(t.ctx));
}

TEST_F(SkipCommentBlock, AnUnclosedBlockReports92InEveryPass) {
  for (std::uint8_t pass : {PASS_FIRST, PASS_FINAL}) {
    // A fresh context for each pass keeps the console down to one report; start() would fill the
    // fields of the fixture's context, so they are set directly.
    test::TestContext fresh;
    fresh.addSource("prog.asm", "no end\n");
    fresh.ctx.driver.pass = pass;
    fresh.ctx.fields().set(FIELD_LABEL, "COMMENT");
    fresh.ctx.fields().set(FIELD_MNEMONIC, "*");
    EXPECT_FALSE(skipCommentBlock(fresh.ctx));
    EXPECT_EQ(fresh.platform.console, "\n prog.asm (    1):  error 92h:  End of file before comment block end");
  }
}

}  // namespace
}  // namespace velox
