// The conditional directives: nested blocks and the switch of the innermost one.
#include <gtest/gtest.h>

#include "directives/conditional.h"

#include <string>
#include <vector>
#include "symbols/symbol_table.h"
#include "unit/directives/directive_test_support.h"

namespace velox::test {
namespace {

// The context lives as long as the test, so open blocks carry over from one call of line to the
// next, as they do between source lines. A test that leaves a block open affects the lines after
// it.
class Conditional : public ::testing::Test, public DirectiveTest {
 protected:
  void SetUp() override { finalPass(); }
  // Runs one conditional line; answers whether it was handled.
  bool line(std::string_view mnemonic, std::initializer_list<std::string_view> operands = {}) {
    statement("", mnemonic, operands);
    return evaluateConditional(ctx);
  }
  std::int16_t enabled() const { return ctx.conditional.assemblyEnabled; }
};

TEST_F(Conditional, OtherStatementsAreNotHandled) {
  // Near misses of the real names, with a letter too many, a letter missing or no leading dot. A
  // comparison by prefix would wrongly accept some of them.
  for (std::string_view mnemonic : {"MOV", ".IFX", ".I", "", ".CODE", "IF", ".ENDIFX"}) {
    EXPECT_FALSE(line(mnemonic)) << mnemonic;
    EXPECT_EQ(enabled(), 1);
  }
}

TEST_F(Conditional, IfElseEndif) {
  EXPECT_TRUE(line(".IF", {"0"}));
  EXPECT_EQ(enabled(), 0);
  EXPECT_TRUE(line(".ELSE"));
  EXPECT_EQ(enabled(), 1);
  EXPECT_TRUE(line(".ENDIF"));
  EXPECT_EQ(enabled(), 1);

  line(".IF", {"(2*3)"});
  EXPECT_EQ(enabled(), 1);
  line(".ELSE");
  EXPECT_EQ(enabled(), 0);
  line(".ENDIF");
  // The low 32 bits of this value are zero, so a test of those alone would switch the block off.
  line(".IF", {"100000000H"});
  EXPECT_EQ(enabled(), 1) << "all 64 bits count for .IF";
  line(".ENDIF");
  EXPECT_EQ(ctx.conditional.depth, 0);
  EXPECT_EQ(errors(), 0);
}

// Each step: a directive and whether assembly is on after it.
struct NestingStep {
  const char* mnemonic;
  const char* operand;
  bool on;
};

TEST_F(Conditional, BlocksNest) {
  // In the first program .IFE has just one operand, which is reported as error 38h when it is
  // evaluated. No error may appear, which shows that conditions inside a block that is off are
  // skipped while their nesting is still tracked.
  const std::vector<std::vector<NestingStep>> programs = {
      // An inner block inside a block that is off stays off, whatever it tests.
      {{".IFDEF", "DEBUG", false}, {".IFE", "1", false}, {".ENDIF", "", false}, {".ENDIF", "", true}},
      {{".IF", "0", false}, {".IF", "1", false}, {".ELSE", "", false}, {".ENDIF", "", false}, {".ELSE", "", true},
       {".ENDIF", "", true}},
      // .ELSE inverts the innermost block only.
      {{".IF", "1", true}, {".IF", "0", false}, {".ELSE", "", true}, {".ENDIF", "", true}, {".ELSE", "", false},
       {".IF", "1", false}, {".ENDIF", "", false}, {".ENDIF", "", true}},
      // An operand that is no constant is not evaluated inside a block that is off.
      {{".IF", "0", false}, {".IF", "AX", false}, {".ENDIF", "", false}, {".ENDIF", "", true}},
  };
  for (const auto& program : programs) {
    // Each program needs an empty block stack and a cleared error count, since both are checked at
    // its end.
    startConditionals(ctx);
    ctx.diag = DiagState{};
    for (const NestingStep& step : program) {
      SCOPED_TRACE(std::string(step.mnemonic) + " " + step.operand);
      if (*step.operand)
        EXPECT_TRUE(line(step.mnemonic, {step.operand}));
      else
        EXPECT_TRUE(line(step.mnemonic));
      EXPECT_EQ(enabled() != 0, step.on);
    }
    EXPECT_EQ(ctx.conditional.depth, 0);
    EXPECT_EQ(errors(), 0);
  }
}

TEST_F(Conditional, UnmatchedDirectivesAreNestingErrors) {
  // These nesting errors share number 1Bh, so the text has to tell them apart. Clearing the state
  // afterwards lets the next check see only its own report.
  auto check = [&](std::string_view what) {
    EXPECT_EQ(lastMessage(), 0x1Bu) << what;
    EXPECT_NE(t.takeConsole().find(what), std::string::npos) << what;
    ctx.diag = DiagState{};
  };
  t.addSource("prog.asm", "");
  // The line number is recorded when a block opens and is quoted later, by the second .ELSE and by
  // the check for open blocks.
  t.ctx.source.frames[0].lineNumber = 7;
  EXPECT_TRUE(line(".ENDIF"));
  check(".ENDIF without .IF");
  EXPECT_TRUE(line(".ELSE"));
  check(".ELSE without .IF");
  EXPECT_EQ(enabled(), 1);

  line(".IF", {"1"});
  line(".ELSE");
  EXPECT_EQ(errors(), 0);
  EXPECT_TRUE(line(".ELSE"));
  check("second .ELSE for the .IF of line 7");
  // The first .ELSE turned the true .IF off. Inverting once more would turn assembly on again.
  EXPECT_EQ(enabled(), 0) << "the second .ELSE changes nothing";
  line(".ENDIF");

  line(".IFDEF", {"X"});
  // A block left open gives no error by itself; this call finds it and names the directive that
  // opened it.
  checkConditionalsClosed(ctx);
  check("the .IFDEF of prog.asm line 7 has no .ENDIF");
}

TEST_F(Conditional, NestingEndsAt32Levels) {
  for (int level = 0; level < 32; ++level) line(".IF", {"1"});
  EXPECT_EQ(errors(), 0);
  EXPECT_EQ(enabled(), 1);
  // The 33rd block is not stored, so depth stays at 32, but it must still be tracked: its .ELSE
  // may not switch assembly on, and its .ENDIF may not close level 32.
  EXPECT_TRUE(line(".IF", {"1"}));
  EXPECT_EQ(lastMessage(), 0x1Bu);
  EXPECT_NE(t.takeConsole().find("more than 32 nested"), std::string::npos);
  EXPECT_EQ(enabled(), 0) << "a block beyond the limit is off";
  line(".ELSE");
  EXPECT_EQ(enabled(), 0);
  line(".ENDIF");
  EXPECT_EQ(enabled(), 1) << "its .ENDIF closes it, not one of the 32";
  EXPECT_EQ(ctx.conditional.depth, 32);
  for (int level = 0; level < 32; ++level) line(".ENDIF");
  EXPECT_EQ(ctx.conditional.depth, 0);
  ctx.diag = DiagState{};
  // With the 32 blocks closed, one more .ENDIF has no partner. It would go unnoticed if the extra
  // block were still being counted.
  line(".ENDIF");
  EXPECT_EQ(lastMessage(), 0x1Bu);
}

// Order and equality use different widths. .IFA and .IFB compare the low 32 bits as signed
// numbers, so 5 is above -1, and 100000000H counts as 0 and is not above 1. .IFE and .IFNE use all
// 64 bits, so 100000000H differs from 0.
TEST_F(Conditional, Comparisons) {
  struct CompareCase {
    const char* mnemonic;
    const char* a;
    const char* b;
    bool on;
  } cases[] = {
      {".IFA", "5", "-1", true},           {".IFB", "-1", "5", true},
      {".IFA", "100000000H", "1", false},  {".IFE", "100000000H", "0", false},
      {".IFE", "7", "7", true},            {".IFNE", "7", "7", false},
      {".IFNE", "100000000H", "0", true},  {".IFEA", "3", "3", true},
      {".IFEA", "2", "3", false},          {".IFEB", "3", "3", true},
      {".IFEB", "4", "3", false},          {".IFB", "5", "-1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mnemonic) + " " + c.a + ", " + c.b);
    EXPECT_TRUE(line(c.mnemonic, {c.a, c.b}));
    EXPECT_EQ(enabled(), c.on ? 1 : 0);
    line(".ENDIF");
  }
}

TEST_F(Conditional, NonConstantOperandsSwitchOffAndReport) {
  struct BadCase {
    const char* mnemonic;
    std::vector<std::string_view> operands;
  } cases[] = {{".IF", {}}, {".IF", {"AX"}}, {".IFE", {"1"}}, {".IFA", {"AX", "1"}}, {".IFB", {"1", "BX"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mnemonic);
    ctx.diag = DiagState{};
    statement("", c.mnemonic, {});
    int index = FIELD_OPERAND1;
    for (auto operand : c.operands) ctx.fields().set(index++, operand);
    // The result is false even though the mnemonic is a conditional and the switch has gone off,
    // so callers cannot read false as "nothing changed".
    EXPECT_FALSE(evaluateConditional(ctx));
    EXPECT_EQ(enabled(), 0);
    EXPECT_EQ(lastMessage(), 0x38u);
    // Without this the next case would sit inside a block that is off, where its operands are not
    // evaluated and no 38h is reported.
    line(".ENDIF");
  }
}

TEST_F(Conditional, IfdefLooksForTextEquatesOnly) {
  defineSymbol(ctx, "X", 0);
  ASSERT_TRUE(lookupSymbol(ctx, "X"));
  // lastFoundSymbol is set by the lookup just above, so the two lines must stay together. The
  // attribute is what .IFDEF looks for; LBL is defined without it and therefore counts as not
  // defined.
  ctx.symbols.records[ctx.symbols.lastFoundSymbol].attributes |= SYM_TEXT_EQUATE;
  defineSymbol(ctx, "LBL", 0x100);

  struct Case {
    const char* mnemonic;
    const char* name;
    bool on;
  } cases[] = {
      {".IFDEF", "X", true},       {".IFNDEF", "X", false},      {".IFDEF", "LBL", false},
      {".IFNDEF", "LBL", true},    {".IFDEF", "NOWHERE", false}, {".IFNDEF", "NOWHERE", true},
      {".IFDEF", "AX", false},  // builtins are never text equates
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mnemonic) + " " + c.name);
    line(c.mnemonic, {c.name});
    EXPECT_EQ(enabled(), c.on ? 1 : 0);
    line(".ENDIF");
  }
}

}  // namespace
}  // namespace velox::test
