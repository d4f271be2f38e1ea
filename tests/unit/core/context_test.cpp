/*
 * Checks that currentLoctr gives write access to the selected segment's own counter; code starts
 * at 100h, data at 0, and advancing one leaves the other alone.
 */
#include <gtest/gtest.h>

#include "core/context.h"
#include "support/fake_platform.h"

namespace velox {
namespace {

TEST(AssemblyContext, CurrentLocationCounterFollowsTheSelectedSegment) {
  test::FakePlatform platform;
  auto ctx = std::make_unique<AssemblyContext>(platform);
  EXPECT_EQ(ctx->currentLoctr(), 0x100u);
  ctx->segments.dataCounterSelected = true;
  ctx->currentLoctr() += 4;
  EXPECT_EQ(ctx->segments.dataLoctr, 4u);
  EXPECT_EQ(ctx->segments.codeLoctr, 0x100u);
}

}  // namespace
}  // namespace velox
