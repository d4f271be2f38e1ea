/*
 * Checks the sizes that table allocation gives the assembler's buffers, then makes each of the
 * five allocations fail in turn and expects status 8 with that allocation's own message.
 */
#include <gtest/gtest.h>

#include "driver/driver.h"
#include "support/fake_platform.h"
#include "support/test_context.h"

namespace velox {
namespace {

TEST(AllocateTables, GivesEveryTableItsFixedCapacity) {
  test::TestContext t;
  EXPECT_EQ(t.ctx.omf.fixupBuffer.size(), 4112u);
  EXPECT_EQ(t.ctx.listing.codeBuffer.size(), 0x200010u);
  EXPECT_EQ(t.ctx.symbols.records.size(), 8192u);
  EXPECT_EQ(t.ctx.symbols.nameSpace.size(), 131072u);
  EXPECT_EQ(t.ctx.symbols.nameSpaceEnd, 131072u);
  EXPECT_EQ(t.ctx.structs.rows.size(), 4096u);
  EXPECT_EQ(t.platform.console, "");
}

TEST(AllocateTables, AFailedAllocationPrintsItsMessageAndEndsWithStatus8) {
  const char* messages[] = {
      "\nError allocating memory (FIXUPP)",  "\nError allocating memory for target file",
      "\nError allocating symbol table #1", "\nError allocating symbol table #2",
      "\nError allocating symbol table #3",
  };
  for (int failing = 1; failing <= 5; ++failing) {
    // A fresh platform and context for each round keep the console text of one failure out of the
    // next comparison. Allocations count from 1, so allocation 3 is matched with messages[2].
    test::FakePlatform platform;
    auto ctx = std::make_unique<AssemblyContext>(platform);
    EXPECT_EQ(allocateTables(*ctx, failing), 8);
    EXPECT_EQ(platform.console, messages[failing - 1]) << "allocation " << failing;
  }
}

}  // namespace
}  // namespace velox
