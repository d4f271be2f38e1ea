// Numeric literals, character constants and value classes.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "expr/literals.h"
#include "support/fake_platform.h"

namespace velox {
namespace {

// The expected classes nest: each row has 0x200, values from -256 to 255 add 0x100, values from
// -128 to 127 add 0x8000, and 1 alone adds 0x400. So 127 gives 0x8300, 128 drops to 0x300, 256 to
// 0x200, and 1 gives 0x8700. The rows sit on both sides of each limit, because a shifted limit
// changes the class of an immediate.
TEST(ValueClass, ImmediateSizesOfConstants) {
  const std::pair<std::int64_t, OperandClass> cases[] = {
      {0, 0x8300},    {1, 0x8700},    {127, 0x8300},  {128, 0x300},   {255, 0x300},
      {256, 0x200},   {-1, 0x8300},   {-128, 0x8300}, {-129, 0x300},  {-256, 0x300},
      {-257, 0x200},  {2, 0x8300},    {INT64_MIN, 0x200}, {INT64_MAX, 0x200},
  };
  for (const auto& [value, bits] : cases) EXPECT_EQ(valueClass(value), bits) << value;
}

// One row for either literal reader. When accepted is false, value and classBits are not compared,
// so their zeros mean nothing.
struct LiteralCase {
  const char* text;
  bool accepted;
  std::int64_t value;
  OperandClass classBits;
  // Message number. Zero in a refused row means the text is silently not a literal, which differs
  // from a malformed number that must be reported.
  ErrorCode error;
};

// Values are 64-bit patterns read as signed: 18446744073709551615 is 2^64-1 and comes out as -1,
// and its negation wraps to 1. One more no longer fits and gives 0x30. A hexadecimal number must
// start with a decimal digit, even after a sign, so FFH and -AH give 0x33 while 0FFH is 255. The
// class follows the resulting value, not the number of digits written.
const LiteralCase NUMBER_CASES[] = {
    {"0FFH", true, 255, 0x300, 0},
    {"1_000", true, 1000, 0x200, 0},
    {"101B", true, 5, 0x8300, 0},
    {"17O", true, 15, 0x8300, 0},
    {"-10H", true, -16, 0x8300, 0},
    {"+5", true, 5, 0x8300, 0},
    {"1", true, 1, 0x8700, 0},
    {"0ABCDEFH", true, 0xABCDEF, 0x200, 0},
    {"0abcdefH", true, 0xABCDEF, 0x200, 0},  // lower-case hexadecimal digits
    {"-129", true, -129, 0x300, 0},
    {"1_0_0H", true, 0x100, 0x200, 0},
    {"0FFFFFFFFFFFFFFFFH", true, -1, 0x8300, 0},
    {"7FFFFFFFFFFFFFFFH", true, INT64_MAX, 0x200, 0},
    {"1777777777777777777777O", true, -1, 0x8300, 0},  // 64 bits in octal
    {"18446744073709551615", true, -1, 0x8300, 0},
    {"-18446744073709551615", true, 1, 0x8700, 0},
    {"9223372036854775808", true, INT64_MIN, 0x200, 0},
    // a text of a suffix letter, a sign or "_" only reads as 0
    {"B", true, 0, 0x8300, 0},
    {"O", true, 0, 0x8300, 0},
    {"-", true, 0, 0x8300, 0},
    {"_", true, 0, 0x8300, 0},
    // refused with a message
    {"FFH", false, 0, 0, 0x33},
    {"FFFFFFFFFFFFFFFFH", false, 0, 0, 0x33},
    {"_1H", false, 0, 0, 0x33},
    {"H", false, 0, 0, 0x33},
    {"-AH", false, 0, 0, 0x33},
    {"10000000000000000H", false, 0, 0, 0x30},
    {"18446744073709551616", false, 0, 0, 0x30},
    {"99999999999999999999", false, 0, 0, 0x30},
    {"20000000000000000000000O", false, 0, 0, 0x30},
    {"11111111111111111111111111111111111111111111111111111111111111111B", false, 0, 0, 0x30},
    // not a number, no message
    {"10D", false, 0, 0, 0},
    {"12H3", false, 0, 0, 0},
    {"18O", false, 0, 0, 0},
    {"102B", false, 0, 0, 0},
    {"AX", false, 0, 0, 0},
    {"COUNT", false, 0, 0, 0},
    {"--5", false, 0, 0, 0},
    {"5+3", false, 0, 0, 0},
    {"1.5", false, 0, 0, 0},
    {"", false, 0, 0, 0},  // an absent operand is no number
};

// The error is compared for accepted rows too, so an accepted number must carry no message.
TEST(NumericLiteral, Cases) {
  for (const LiteralCase& c : NUMBER_CASES) {
    LiteralResult r = readNumericLiteral(c.text);
    SCOPED_TRACE(c.text);
    EXPECT_EQ(r.accepted, c.accepted);
    EXPECT_EQ(r.error, c.error);
    if (c.accepted) {
      EXPECT_EQ(r.value, c.value);
      EXPECT_EQ(r.classBits, c.classBits);
    }
  }
}

// The quote selects the byte order: 'AB' puts the first character in the high byte (0x4142), "AB"
// puts it in the low byte (0x4241). Up to eight characters fit the 64-bit value, and the closing
// quote must match the opening one. The class again comes from the value, so a single byte 01 gets
// 0x8700 like the number 1.
const LiteralCase CHAR_CASES[] = {
    {"'A'", true, 0x41, 0x8300, 0},
    {"\"A\"", true, 0x41, 0x8300, 0},
    {"'AB'", true, 0x4142, 0x200, 0},
    {"\"AB\"", true, 0x4241, 0x200, 0},
    {"'ABCD'", true, 0x41424344, 0x200, 0},
    {"\"ABCD\"", true, 0x44434241, 0x200, 0},
    {"'ab'", true, 0x6162, 0x200, 0},  // quoted text keeps its case
    {"''", true, 0, 0x8300, 0},
    {"'\x01'", true, 1, 0x8700, 0},
    {"'\xFF'", true, 0xFF, 0x300, 0},  // characters count as bytes 0..255
    {"'12345678'", true, 0x3132333435363738, 0x200, 0},
    {"\"12345678\"", true, 0x3837363534333231, 0x200, 0},
    {"'123456789'", false, 0, 0, 0},  // 9 inner characters: a string
    {"'A\"", false, 0, 0, 0},
    {"'A", false, 0, 0, 0},
    {"'", false, 0, 0, 0},
    {"A", false, 0, 0, 0},
    {"", false, 0, 0, 0},
};

TEST(CharConstant, Cases) {
  for (const LiteralCase& c : CHAR_CASES) {
    LiteralResult r = readCharConstant(c.text);
    SCOPED_TRACE(c.text);
    EXPECT_EQ(r.accepted, c.accepted);
    // Compared with a fixed 0, not with the row's error: a refused character constant stays
    // silent, whatever the reason.
    EXPECT_EQ(r.error, 0);
    if (c.accepted) {
      EXPECT_EQ(r.value, c.value);
      EXPECT_EQ(r.classBits, c.classBits);
    }
  }
}

class LiteralSteps : public ::testing::Test {
 protected:
  // Declared before ctx, which is built on it, so it is constructed first and destroyed last.
  test::FakePlatform platform;
  std::unique_ptr<AssemblyContext> ctx = std::make_unique<AssemblyContext>(platform);
};

// Both parse steps write to the same operand, so each result is checked before the next call
// overwrites it.
TEST_F(LiteralSteps, AcceptedNumbersSetTheOperand) {
  EXPECT_TRUE(parseNumericLiteral(*ctx, "-10H"));
  EXPECT_EQ(ctx->expr.operand.value, -16);
  EXPECT_EQ(ctx->expr.operand.classBits, 0x8300u);
  EXPECT_TRUE(parseCharConstant(*ctx, "\"AB\""));
  EXPECT_EQ(ctx->expr.operand.value, 0x4241);
  EXPECT_EQ(ctx->expr.operand.classBits, 0x200u);
  EXPECT_EQ(ctx->diag.errorCount, 0);
}

TEST_F(LiteralSteps, RefusalsReportTheirMessageAndLeaveTheOperand) {
  ctx->driver.pass = PASS_FINAL;
  // Neither 77 nor OP_MEM is the result of a text below, so a refusal that cleared or half filled
  // the operand would show at the end.
  ctx->expr.operand.value = 77;
  ctx->expr.operand.classBits = OP_MEM;
  EXPECT_FALSE(parseNumericLiteral(*ctx, "FFH"));
  EXPECT_EQ(ctx->diag.errorCount, 1);
  EXPECT_EQ(ctx->diag.exitStatus, 0x33);
  // The count adds up over the calls while exitStatus holds the latest message, hence 2 and 0x30
  // here.
  EXPECT_FALSE(parseNumericLiteral(*ctx, "18446744073709551616"));
  EXPECT_EQ(ctx->diag.errorCount, 2);
  EXPECT_EQ(ctx->diag.exitStatus, 0x30);
  EXPECT_FALSE(parseNumericLiteral(*ctx, "COUNT"));  // silently not a number
  EXPECT_FALSE(parseCharConstant(*ctx, "'123456789'"));
  EXPECT_EQ(ctx->diag.errorCount, 2);
  EXPECT_EQ(ctx->expr.operand.value, 77);
  EXPECT_EQ(ctx->expr.operand.classBits, OP_MEM);
}

}  // namespace
}  // namespace velox
