/*
 * Follows emitted bytes from the code buffer to their two destinations, the listing text and the
 * target file. The emit functions fill the buffer in the final pass, and flushStatement then lists
 * the statement, writes its bytes and empties the buffer. Location, line count and page number
 * live in the shared context and carry over from one statement to the next, so the expected text
 * depends on the order of calls within a test. The layout cases cover rows of six bytes,
 * abbreviation, wide locations, reserved space and page headers.
 */
#include <gtest/gtest.h>

#include <string>

#include "listing/code_buffer.h"
#include "listing/listing.h"
#include "support/test_context.h"

namespace velox {
namespace {

// Gives each test a context ready for output: both files open, listing on and the final pass set,
// without which the emit functions store nothing. The fixed line number explains the 12 in the
// expected rows.
class CodeBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    t.ctx.driver.listFile = t.platform.create("prog.lst");
    t.ctx.driver.targetFile = t.platform.create("prog.com");
    t.ctx.cpu.listingActive = true;
    t.ctx.driver.pass = PASS_FINAL;
    t.ctx.source.frames[0].lineNumber = 12;
  }

  // One statement of count bytes 00, 01, 02, ... at the current location.
  void statement(const std::string& source, std::uint32_t count) {
    t.setLine(source);
    for (std::uint32_t i = 0; i < count; ++i) emitByte(t.ctx, i);
    // The location moves before the flush, yet the row shows where the statement began: after
    // three bytes at 100h the counter is 103h and the listing says 0100.
    t.ctx.currentLoctr() += count;
    flushStatement(t.ctx);
  }

  const std::string& listing() { return t.platform.files["prog.lst"]; }
  const std::string& target() { return t.platform.files["prog.com"]; }

  test::TestContext t;
};

TEST_F(CodeBufferTest, EmitsLittleEndianInTheFinalPassOnly) {
  t.ctx.driver.pass = PASS_FIRST;
  emitByte(t.ctx, 0x12);
  emitWord(t.ctx, 0x3456);
  EXPECT_EQ(t.ctx.listing.codeLength, 0u);
  t.ctx.driver.pass = PASS_FINAL;
  // Only the low part of each value is kept: 1FFh gives FF and 123456h gives 56 34. With the four
  // bytes of the dword that makes seven.
  emitByte(t.ctx, 0x1FF);
  emitWord(t.ctx, 0x123456);
  emitDword(t.ctx, 0x89ABCDEF);
  ASSERT_EQ(t.ctx.listing.codeLength, 7u);
  const auto& b = t.ctx.listing.codeBuffer;
  // None of these bytes is zero, so the literal needs no length. The target checks in other tests
  // pass one because their data holds zero bytes, which would end the string early.
  EXPECT_EQ(std::string(b.begin(), b.begin() + 7), std::string("\xFF\x56\x34\xEF\xCD\xAB\x89"));
}

TEST_F(CodeBufferTest, ListsLocationLineBytesAndSourceThenWritesTheTarget) {
  t.ctx.currentLoctr() = 0x100;
  statement("  mov ax,[bx+4]", 3);
  // Bytes in columns 12-23, two blanks, the source text from column 26.
  EXPECT_EQ(listing(), "\n0100    12 000102" + std::string(8, ' ') + "  mov ax,[bx+4]");
  EXPECT_EQ(target(), std::string("\x00\x01\x02", 3));
  EXPECT_EQ(t.ctx.listing.codeLength, 0u);
  statement("x equ 5", 0);
  // The first row takes 41 characters: 26 up to the source column, line feed included, and 15 of
  // source. A statement without bytes gets 14 blanks, 12 for the byte columns and 2 as the gap.
  EXPECT_EQ(listing().substr(41), "\n0103    12 " + std::string(14, ' ') + "x equ 5");
}

TEST_F(CodeBufferTest, ContinuationRowsOfSix) {
  t.ctx.currentLoctr() = 0x100;
  statement(" db 7 dup (0)", 7);
  EXPECT_EQ(listing(), "\n0100    12 000102030405   db 7 dup (0)\n           06");
  EXPECT_EQ(t.ctx.listing.pageLineCount, 2u);
}

TEST_F(CodeBufferTest, LongStatementsAreAbbreviatedWithoutSlashV) {
  const std::string head = "\n0100    12 000102030405  s";
  // 64 bytes make ten full rows and one of four. Only the first and last are shown, and the last
  // starts at byte 60, 3Ch.
  statement("s", 64);
  EXPECT_EQ(listing(), head + "\n           . . . . . . .\n           3C3D3E3F");
  EXPECT_EQ(t.ctx.listing.pageLineCount, 2u);  // the filler and the last row count as one line

  t.platform.files["prog.lst"].clear();
  t.ctx.driver.listFile = t.platform.create("prog.lst");
  t.ctx.currentLoctr() = 0x100;
  // 66 is a multiple of six, so the last row is a full one, still starting at 3Ch, and not an
  // empty one at 42h.
  statement("s", 66);
  EXPECT_EQ(listing(), head + "\n           . . . . . . .\n           3C3D3E3F4041");

  // Creating the file again empties it, so the expected text starts afresh.
  t.ctx.driver.listFile = t.platform.create("prog.lst");
  t.ctx.options.showAllBytes = true;
  t.ctx.currentLoctr() = 0x100;
  statement("s", 64);
  std::string all = head;
  for (int row = 1; row < 11; ++row) {
    all += "\n           ";
    for (int i = row * 6; i < row * 6 + 6 && i < 64; ++i) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02X", i);
      all += hex;
    }
  }
  EXPECT_EQ(listing(), all);
}

TEST_F(CodeBufferTest, EightDigitLocationsOnceTheCounterPassesFFFF) {
  // The counter ends at 10002h, so the row takes eight digits although its own location, FFFEh,
  // would fit in four. Continuation rows are then indented by 15 blanks instead of 11 to stay
  // under the bytes.
  t.ctx.currentLoctr() = 0xFFFE;
  statement(" dd 0", 4);
  EXPECT_EQ(listing(), "\n0000FFFE    12 00010203" + std::string(6, ' ') + " dd 0");
  t.ctx.driver.listFile = t.platform.create("prog.lst");
  statement(" db 7 dup (1)", 7);
  EXPECT_EQ(listing(), "\n00010002    12 000102030405   db 7 dup (1)\n               06");
}

TEST_F(CodeBufferTest, ReservedSpaceIsListedAtItsFirstByte) {
  t.ctx.currentLoctr() = 0x104;
  t.setLine("buffer  DUP 5, ?");
  // Reserved bytes never enter the buffer, so this count is what leads from the moved counter,
  // 109h, back to the first byte at 104h. The flush must reset it, or the next row would show a
  // location that is too low.
  t.ctx.listing.unbufferedLength = 5;
  t.ctx.currentLoctr() += 5;
  flushStatement(t.ctx);
  statement(" db 'x'", 1);
  EXPECT_EQ(listing(), "\n0104    12               buffer  DUP 5, ?\n0109    12 00             db 'x'");
  EXPECT_EQ(t.ctx.listing.unbufferedLength, 0u);
}

TEST_F(CodeBufferTest, NothingIsListedWhenTheListingIsOff) {
  t.ctx.cpu.listingActive = false;
  statement(" nop", 1);
  EXPECT_EQ(listing(), "");
  EXPECT_EQ(target(), std::string("\x00", 1));
}

TEST_F(CodeBufferTest, FullPageTakesAHeaderWithDetailOnly) {
  t.ctx.listing.pageLineCount = 56;
  statement(" nop", 1);
  EXPECT_EQ(listing().find("Page"), std::string::npos);  // /x: no header
  EXPECT_EQ(t.ctx.listing.pageLineCount, 57u);

  t.ctx.driver.listFile = t.platform.create("prog.lst");
  t.ctx.listing.listingDetail = true;
  // With detail on, the header comes before the row: it sets the count to 4 and the row makes it
  // 5. The row shows 0101 because the first nop took 100h.
  t.ctx.listing.pageLineCount = 56;
  t.ctx.listing.pageNumber = 2;
  statement(" nop", 1);
  EXPECT_NE(listing().find("Page 02"), std::string::npos);
  EXPECT_NE(listing().find("SOURCE\n0101    12 00             nop"), std::string::npos) << listing();
  EXPECT_EQ(t.ctx.listing.pageLineCount, 5u);
}

TEST_F(CodeBufferTest, AContinuationRowMayStartANewPage) {
  t.ctx.listing.listingDetail = true;
  t.ctx.listing.pageNumber = 2;
  t.ctx.listing.pageLineCount = 55;  // the first row still fits, the page is then full
  statement(" db 7 dup (0)", 7);
  const std::string& text = listing();
  std::size_t header = text.find("Page 02");
  ASSERT_NE(header, std::string::npos);
  // The positions prove that the header falls between two rows of the same statement.
  EXPECT_LT(text.find("000102030405"), header);
  EXPECT_NE(text.find("SOURCE\n           06"), std::string::npos);
  EXPECT_EQ(t.ctx.listing.pageLineCount, 4u);  // the header resets the count after the row was counted
}

TEST_F(CodeBufferTest, AFullBufferIsFlushedBeforeItOverflows) {
  t.ctx.currentLoctr() = 0;
  for (std::uint32_t i = 0; i < CODE_FLUSH_LIMIT; ++i) emitByte(t.ctx, 0xAA);
  EXPECT_EQ(t.ctx.listing.codeLength, CODE_FLUSH_LIMIT);
  EXPECT_TRUE(target().empty());
  // A buffer filled exactly to the limit stays unflushed; the next word doesn't fit, so the old
  // bytes go out first and both bytes of the word start the emptied buffer together.
  emitWord(t.ctx, 0xBBBB);
  EXPECT_EQ(t.ctx.listing.codeLength, 2u);
  EXPECT_EQ(target().size(), CODE_FLUSH_LIMIT);
}

}  // namespace
}  // namespace velox
