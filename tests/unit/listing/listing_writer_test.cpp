/*
 * Writes the same numbers through ListingWriter and through snprintf and compares the listing file
 * with the collected string.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "listing/listing_writer.h"
#include "support/test_context.h"

namespace velox {
namespace {

// hex and decimal write what the printf patterns they replace write.
TEST(ListingWriterTest, NumbersAsTheirPrintfPatterns) {
  test::TestContext t;
  t.ctx.driver.listFile = t.platform.create("prog.lst");
  std::string expected;
  char piece[32];
  {
    // The inner block ends the writer's life before the file is compared.
    ListingWriter out(t.ctx);
    for (std::uint32_t value : {0u, 7u, 0xABu, 0x100u, 0xFFFFu, 0x10000u, 0x12345678u, 0xFFFFFFFFu}) {
      // The digits are a minimum width: 12345678h at width 2 still prints all eight digits.
      for (int digits : {2, 4, 8}) {
        out.hex(value, digits);
        std::snprintf(piece, sizeof piece, "%0*X|", digits, value);
        out.text("|");
        expected += piece;
      }
    }
    // The last value is written as a subtraction because 2147483648 does not fit an int.
    for (std::int32_t value : {0, 9, 10, 12345, 123456, -1, -4321, 2147483647, -2147483647 - 1}) {
      out.decimal(value, 5);
      std::snprintf(piece, sizeof piece, "%5i|", value);
      out.text("|");
      expected += piece;
    }
  }
  EXPECT_EQ(t.platform.files["prog.lst"], expected);
}

}  // namespace
}  // namespace velox
