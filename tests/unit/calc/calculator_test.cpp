/*
 * Checks the calculate wrapper, which evaluates against an AssemblyContext instead of a test host.
 * It takes $ from the context's segment counters and works in an arena the context keeps, so the
 * block's address and size must survive repeated calls, failed ones included.
 */
#include <gtest/gtest.h>

#include <memory>

#include "calc/calculator.h"
#include "calc/calc_core.h"
#include "core/context.h"
#include "support/fake_platform.h"

namespace velox {
namespace {

TEST(Calculate, UsesTheRunsLocationCounterAndKeepsOneArena) {
  test::FakePlatform platform;
  auto ctx = std::make_unique<AssemblyContext>(platform);
  ctx->segments.codeLoctr = 0x1234;
  CalcValue result;
  ASSERT_EQ(calculate(*ctx, "($+((1+2)*3))", result), CALC_OK);
  EXPECT_EQ(result.integer, 0x1234 + 9);
  const std::byte* block = ctx->calc.arena.data();
  ASSERT_EQ(ctx->calc.arena.size(), CALC_ARENA_SIZE);
  EXPECT_EQ(calculate(*ctx, "(1/0)", result), CALC_DIVIDE_BY_ZERO);
  EXPECT_EQ(calculate(*ctx, "(2 3)", result), CALC_SYNTAX);
  EXPECT_EQ(ctx->calc.arena.data(), block);  // no new block per call
  EXPECT_EQ(ctx->calc.arena.size(), CALC_ARENA_SIZE);
}

TEST(Calculate, LongestOperandFitsTheArena) {
  test::FakePlatform platform;
  auto ctx = std::make_unique<AssemblyContext>(platform);
  // A field holds at most 1023 characters: (1+1+...+1) with implicit work at every token.
  std::string text = "(";
  while (text.size() + 3 < FIELD_SIZE - 1) text += "1+(";
  // Two rounds of the loop would give (1+(1+(1))) once closed: three parentheses opened and the
  // value 3, so the count of openings is also the expected sum.
  text += "1";
  std::size_t opened = 0;
  for (char c : text) opened += c == '(';
  text.append(opened, ')');
  CalcValue result;
  ASSERT_EQ(calculate(*ctx, text, result), CALC_OK);
  EXPECT_EQ(result.integer, static_cast<std::int64_t>(opened));
  std::string worst(4095, '(');  // the longest source line
  EXPECT_NE(calculate(*ctx, worst, result), CALC_OUT_OF_MEMORY);
}

}  // namespace
}  // namespace velox
