#include <gtest/gtest.h>

#include "core/context.h"

namespace velox {
namespace {

class NullPlatform : public Platform {
 public:
  void writeConsole(std::string_view) override {}
  bool keyPressed() override { return false; }
  int readKey() override { return 0; }
  std::unique_ptr<File> openRead(std::string_view) override { return nullptr; }
  std::unique_ptr<File> create(std::string_view) override { return nullptr; }
  bool remove(std::string_view) override { return false; }
  std::optional<std::string> environment(std::string_view) override { return std::nullopt; }
  CalendarTime localTime() override { return {}; }
  double processSeconds() override { return 0; }
};

TEST(AssemblyContext, CurrentLocationCounterFollowsTheSelectedSegment) {
  NullPlatform platform;
  auto ctx = std::make_unique<AssemblyContext>(platform);
  EXPECT_EQ(ctx->currentLoctr(), 0x100u);
  ctx->segments.dataCounterSelected = true;
  ctx->currentLoctr() += 4;
  EXPECT_EQ(ctx->segments.dataLoctr, 4u);
  EXPECT_EQ(ctx->segments.codeLoctr, 0x100u);
}

}  // namespace
}  // namespace velox
