/*
 * Checks that SIZEOF(...) and arrow expressions such as POINT->Y are turned into numbers. The
 * structures are entered straight into the table by the fixture, so no declaration has to be
 * parsed first. A parser that accepts its text returns true and leaves value and class in
 * ctx.expr.operand. One that refuses returns false, with or without a message.
 */
#include <gtest/gtest.h>

#include "structures_test_support.h"

namespace velox {
namespace {

using test::StructureTest;

class StructureAccess : public ::testing::Test, public StructureTest {
 protected:
  StructureAccess() {
    addStructure("POINT", {{"X", 2}, {"Y", 2}});
    // B and M form a union: both start at offset 1, the larger takes 4 bytes, so D follows at 5
    // and the size is 6.
    addStructure("S", {{"A", 1}, {"B", 2, true}, {"M", 4, true}, {"D", 1}});
    addStructure("EMPTY", {});
    addStructure("X", {{"POINT", 8}});  // a structure named like a member of another
  }
};

TEST_F(StructureAccess, SizeofStructuresAndSizeWords) {
  const std::pair<const char*, std::int64_t> cases[] = {
      {"SIZEOF(POINT)", 4}, {"SIZEOF(S)", 6}, {"SIZEOF(WORD)", 2}, {"SIZEOF(BYTE)", 1},
      {"SIZEOF(DWORD)", 4}, {"SIZEOF(FWORD)", 6}, {"SIZEOF(QWORD)", 8}, {"SIZEOF(X)", 8},
      {"SIZEOF(POINTX", 4},  // no ")": the last character is dropped
  };
  for (const auto& [text, size] : cases) {
    // Cleared for each text, so a result left by the one before cannot pass for this one.
    ctx.expr.operand = OperandInfo{};
    ASSERT_TRUE(parseSizeof(ctx, text)) << text;
    EXPECT_EQ(ctx.expr.operand.value, size) << text;
    EXPECT_EQ(ctx.expr.operand.classBits, valueClass(size)) << text;
  }
  EXPECT_EQ(errors(), 0);
}

TEST_F(StructureAccess, SizeofRefusals) {
  ctx.driver.pass = PASS_FINAL;
  // These texts do not have the form SIZEOF(, so they are declined without a message, even in the
  // final pass.
  EXPECT_FALSE(parseSizeof(ctx, "SIZEOF POINT"));
  EXPECT_FALSE(parseSizeof(ctx, "SIZE(POINT)"));
  EXPECT_FALSE(parseSizeof(ctx, "XSIZEOF(POINT)"));
  EXPECT_EQ(errors(), 0);
  // Here the form is right but no size is found, which gives 34h. Y is only a member name, EMPTY
  // has size 0, and "SIZEOF(POINT" loses its last character and asks for POIN.
  const char* noSize[] = {"SIZEOF(Y)", "SIZEOF(EMPTY)", "SIZEOF(POINT", "SIZEOF()", "SIZEOF(NOTHING)"};
  for (const char* text : noSize) {
    ctx.diag = DiagState{};
    EXPECT_FALSE(parseSizeof(ctx, text)) << text;
    EXPECT_EQ(lastMessage(), 0x34u) << text;
  }
}

TEST_F(StructureAccess, MemberOffsets) {
  const std::pair<const char*, std::int64_t> cases[] = {
      {"POINT->X", 0}, {"POINT->Y", 2}, {"S->A", 0}, {"S->B", 1}, {"S->M", 1}, {"S->D", 5},
      {"X->POINT", 0}, {"POINT->Q->Y", 2},  // the member name follows the last arrow
  };
  for (const auto& [text, offset] : cases) {
    ctx.expr.operand = OperandInfo{};
    ASSERT_TRUE(parseMemberAccess(ctx, text)) << text;
    EXPECT_EQ(ctx.expr.operand.value, offset) << text;
  }
  ASSERT_TRUE(parseMemberAccess(ctx, "POINT->Y"));
  EXPECT_EQ(ctx.expr.operand.classBits, 0x8300u);
}

TEST_F(StructureAccess, MemberRefusals) {
  // S->POINT fails although POINT is both a structure and a member of X: the member must belong to
  // the structure named on the left.
  const char* cases[] = {"POINT", "POINT->Z", "NOPE->X", "POINT->", "->X", "S->POINT", "POINT-X"};
  for (const char* text : cases) EXPECT_FALSE(parseMemberAccess(ctx, text)) << text;
}

}  // namespace
}  // namespace velox
