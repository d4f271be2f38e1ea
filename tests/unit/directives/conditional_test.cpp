// The conditional directives and their single switch.
#include <gtest/gtest.h>

#include "directives/conditional.h"
#include "symbols/symbol_table.h"
#include "unit/directives/directive_test_support.h"

namespace velox::test {
namespace {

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
  for (std::string_view mnemonic : {"MOV", ".IFX", ".I", "", ".CODE", "IF", ".ENDIFX"}) {
    EXPECT_FALSE(line(mnemonic)) << mnemonic;
    EXPECT_EQ(enabled(), 1);
  }
}

TEST_F(Conditional, IfElseEndif) {
  EXPECT_TRUE(line(".IF", {"0"}));
  EXPECT_EQ(enabled(), 0);
  EXPECT_TRUE(line(".ELSE"));
  EXPECT_NE(enabled(), 0);
  EXPECT_TRUE(line(".ENDIF"));
  EXPECT_EQ(enabled(), 1);

  line(".IF", {"1"});
  EXPECT_EQ(enabled(), 1);
  line(".ELSE");
  EXPECT_EQ(enabled(), 0);
  line(".ELSE");
  EXPECT_NE(enabled(), 0) << "a second .ELSE leaves assembly on";
  line(".ENDIF");

  // No nesting: the inner .IF switches assembly back on, the first .ENDIF ends everything.
  line(".IF", {"0"});
  line(".IF", {"1"});
  EXPECT_EQ(enabled(), 1);
  line(".ENDIF");
  EXPECT_EQ(enabled(), 1);
  line(".ENDIF");
  EXPECT_EQ(enabled(), 1);

  line(".IF", {"(2*3)"});
  EXPECT_EQ(enabled(), 1);
  line(".IF", {"100000000H"});
  EXPECT_EQ(enabled(), 1) << "all 64 bits count for .IF";
}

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
    EXPECT_FALSE(evaluateConditional(ctx));
    EXPECT_EQ(enabled(), 0);
    EXPECT_EQ(lastMessage(), 0x38u);
    line(".ENDIF");
  }
}

TEST_F(Conditional, IfdefLooksForTextEquatesOnly) {
  defineSymbol(ctx, "X", 0);
  ASSERT_TRUE(lookupSymbol(ctx, "X"));
  ctx.symbols.records[ctx.symbols.lastFoundSymbol].attributes |= SYM_TEXT_EQUATE;
  defineSymbol(ctx, "LBL", 0x100);

  line(".IFDEF", {"X"});
  EXPECT_EQ(enabled(), 1);
  line(".IFNDEF", {"X"});
  EXPECT_EQ(enabled(), 0);
  line(".IFDEF", {"LBL"});
  EXPECT_EQ(enabled(), 0) << "a label is no text equate";
  line(".IFNDEF", {"LBL"});
  EXPECT_EQ(enabled(), 1);
  line(".IFDEF", {"NOWHERE"});
  EXPECT_EQ(enabled(), 0);
  line(".IFNDEF", {"NOWHERE"});
  EXPECT_EQ(enabled(), 1);
  line(".IFDEF", {"AX"});
  EXPECT_EQ(enabled(), 0) << "builtins are never text equates";
}

TEST_F(Conditional, DirectivesRunInsideASwitchedOffBlock) {
  line(".IF", {"0"});
  EXPECT_TRUE(line(".IFE", {"1", "1"}));
  EXPECT_EQ(enabled(), 1);
  line(".IF", {"0"});
  EXPECT_TRUE(line(".ENDIF"));
  EXPECT_EQ(enabled(), 1);
}

}  // namespace
}  // namespace velox::test
