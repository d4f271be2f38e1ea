// %OUT, %ERROR, %PRINT and %TITLE.
#include <gtest/gtest.h>

#include "directives/handlers.h"
#include "symbols/symbol_table.h"
#include "unit/directives/directive_test_support.h"

namespace velox::test {
namespace {

// The handlers are called directly on fields filled by hand. Each console check drains what was
// printed, so a stray message from one call would show up in the next comparison.
class Messages : public ::testing::Test, public DirectiveTest {
 protected:
  void SetUp() override {
    t.addSource("MAIN.ASM", "");
    // Empties the console so that the first check sees only what a directive printed.
    t.takeConsole();
  }
  // The pass number goes in twice, as operand text and as the evaluated value in the operand slot,
  // since no statement processing runs here to work it out.
  void out(std::int64_t passNumber, std::string_view text) {
    statement("", "%OUT", {std::to_string(passNumber), text});
    operand1(OP_IMM | OP_IMM8, passNumber);
    printOut(ctx);
  }
};

TEST_F(Messages, OutPrintsInTheChosenPass) {
  out(1, "'Assembling the main file now'");
  EXPECT_EQ(t.takeConsole(), "\n Assembling the main file now ");
  // 255 and -1 both select the final pass: silent here, printed once finalPass() has been called.
  out(255, "'Final pass reached here'");
  out(-1, "'Final pass reached here'");
  out(2, "'never shown at all'");
  EXPECT_EQ(t.takeConsole(), "");

  finalPass();
  out(1, "'Assembling the main file now'");
  out(2, "'never shown at all'");
  EXPECT_EQ(t.takeConsole(), "");
  out(255, "'Final pass reached here'");
  out(-1, "'again'");
  EXPECT_EQ(t.takeConsole(), "\n Final pass reached here \n again ");
  // An empty text is answered with a message in place of the text, without the blank that follows
  // a quoted one.
  out(255, "");
  EXPECT_EQ(t.takeConsole(), "\nunknown token");
}

TEST_F(Messages, ErrorReportsInTheFinalPassOnly) {
  statement("", "%ERROR", {"'Bad configuration'"});
  ctx.source.currentFrame().lineNumber = 12;
  userError(ctx);
  EXPECT_EQ(t.takeConsole(), "");
  EXPECT_EQ(ctx.diag.errorCount, 0);

  finalPass();
  userError(ctx);
  EXPECT_EQ(t.takeConsole(), "\n MAIN.ASM (   12):  error 48h:  Bad configuration ");
  EXPECT_EQ(ctx.diag.errorCount, 1);
  // The exit status takes the number of the error, 48h, not the count of errors.
  EXPECT_EQ(ctx.diag.exitStatus, 0x48);

  statement("", "%ERROR");
  userError(ctx);
  EXPECT_EQ(t.takeConsole(), "\n MAIN.ASM (   12):  error 48h: unknown token");
  EXPECT_EQ(ctx.diag.errorCount, 2);
}

TEST_F(Messages, PrintShowsConstantsAndTexts) {
  // FOO is a label: no constant, so its text is printed.
  defineSymbol(ctx, "FOO", 0x100);
  ASSERT_TRUE(lookupSymbol(ctx, "FOO"));
  // The class is set by hand to a near label, which makes FOO an address and not a constant.
  ctx.symbols.records[ctx.symbols.lastFoundSymbol].classBits = OP_NEAR | OP_MEM;
  statement("", "%PRINT", {"10", "-1", "FOO"});
  printText(ctx);
  // A constant is shown in hex and then in decimal, the hex over 64 bits: 10 gives Ah(10), -1
  // gives sixteen F digits.
  EXPECT_EQ(t.takeConsole(), "\n 001: Ah(10) FFFFFFFFFFFFFFFFh(-1) FOO ");
  finalPass();
  statement("", "%PRINT", {"10", "-1", "FOO"});
  printText(ctx);
  EXPECT_EQ(t.takeConsole(), "\n 255: Ah(10) FFFFFFFFFFFFFFFFh(-1) FOO ");
  statement("", "%PRINT");
  printText(ctx);
  EXPECT_EQ(t.takeConsole(), "\n 255: ");
}

TEST_F(Messages, TitleKeepsQuotedCaseAndIsCut) {
  statement("", "%TITLE", {"'My module'"});
  setTitle(ctx);
  EXPECT_EQ(ctx.driver.moduleTitle, "VELOX: My module");

  // Six characters more than the title holds: 64 of the 70 are kept, and the prefix does not count
  // towards them.
  std::string seventy(70, 'x');
  statement("", "%TITLE", {"'" + seventy + "'"});
  setTitle(ctx);
  EXPECT_EQ(ctx.driver.moduleTitle, "VELOX: " + seventy.substr(0, 64));

  statement("", "%TITLE", {"XNAME"});
  setTitle(ctx);
  EXPECT_EQ(ctx.driver.moduleTitle, "VELOX: NAME");
}

}  // namespace
}  // namespace velox::test
