/*
 * Checks the page headers and the symbol dump by comparing the listing file's text with what is
 * expected. Both writers append to the same file and share the page number and line count in the
 * context, so a header's number, and whether it starts with a form feed, depend on what was
 * written before. The dump also reads the symbol table and the line numbers recorded by earlier
 * lookups.
 */
#include <gtest/gtest.h>

#include <string>

#include "listing/listing.h"
#include "support/test_context.h"
#include "symbols/symbol_table.h"

namespace velox {
namespace {

// Opens the listing and names the source file that the headers show. Cross references have to be
// switched on before any symbol is looked up, or the dump would have no lines to list.
class ListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    t.ctx.driver.listFile = t.platform.create("prog.lst");
    keepCrossReferences(t.ctx);  // as start-up does when a listing is written
    std::string name = "prog.asm";
    name.copy(t.ctx.source.frames[0].name.data(), name.size());
  }
  const std::string& listing() { return t.platform.files["prog.lst"]; }
  test::TestContext t;
};

// Holds the date and time of the fake platform, so it only fits headers written before a test
// changes them. The column titles are left out because they are optional.
const std::string FIRST_HEADER =
    "\n\n ------------------------------------------------------------ Page 01"
    "\nOndrell  Marlowen  Velox Lst File"
    "\nVELOX list file for: prog.asm                Sun Dec 20 21:05:07 2026\n";

TEST_F(ListingTest, FirstHeaderWithColumnsAndNoFormFeed) {
  // A starting count other than 0 shows that the header sets the count to 4 and doesn't add to it.
  t.ctx.listing.pageLineCount = 30;
  writePageHeader(t.ctx, true, true);
  EXPECT_EQ(listing(), FIRST_HEADER + "\n\n LOC  line object code   SOURCE");
  EXPECT_EQ(t.ctx.listing.pageNumber, 2);
  EXPECT_EQ(t.ctx.listing.pageLineCount, 4u);
}

TEST_F(ListingTest, LaterHeadersStartWithAFormFeedAndNumberOn) {
  writePageHeader(t.ctx, true, true);
  std::size_t first = listing().size();
  // A one-digit day is padded with a blank and the time with zeros: "Mar  1 09:08:07".
  t.platform.time = {2027, 3, 1, 9, 8, 7};  // a Monday
  writePageHeader(t.ctx, false, true);
  EXPECT_EQ(listing().substr(first),
            "\n\f\n\n ------------------------------------------------------------ Page 02"
            "\nOndrell  Marlowen  Velox Lst File"
            "\nVELOX list file for: prog.asm                Mon Mar  1 09:08:07 2027\n");
}

TEST_F(ListingTest, UnforcedHeadersNeedDetail) {
  // The last argument forces a header even without detail. A header that isn't written must not
  // use up a page number, so the next one is still page 01.
  writePageHeader(t.ctx, true, false);
  EXPECT_EQ(listing(), "");
  EXPECT_EQ(t.ctx.listing.pageNumber, 1);
  t.ctx.listing.listingDetail = true;
  writePageHeader(t.ctx, true, false);
  EXPECT_EQ(listing(), FIRST_HEADER + "\n\n LOC  line object code   SOURCE");
}

TEST_F(ListingTest, SymbolDumpShowsEquatesValuesAndCrossReferences) {
  definePredefinedEquate(t.ctx, "_VELOX_");
  t.ctx.fields().clear();
  defineSymbol(t.ctx, "START", 0x100);
  defineSymbol(t.ctx, "A_RATHER_LONG_SYMBOL_NAME", 0x1234);
  defineSymbol(t.ctx, "UNUSED", 0);
  // Each lookup records the current line. The repeated 7 is listed once, giving 3, 7, 12, and the
  // line stays at 12 for the lookup after the loop.
  for (int line : {3, 7, 7, 12}) {
    t.ctx.source.frames[0].lineNumber = line;
    lookupSymbol(t.ctx, "START");
  }
  lookupSymbol(t.ctx, "A_RATHER_LONG_SYMBOL_NAME");
  writeSymbolDump(t.ctx);
  EXPECT_EQ(listing(),
            "\n ------------------------------------------------"
            "\n   Symbol Table Dump with Cross Reference List:  "
            "\n ------------------------------------------------"
            "\n\n  Symbol          (equ)    Value  XRef List\n"
            "\n_VELOX_              *  1"
            "\nSTART                       100h  3, 7, 12"
            "\nA_RATHER_LONG_SYMBOL_NAME      1234h  12"  // a long name pushes the columns right
            "\nUNUSED                        0h  ");
}

TEST_F(ListingTest, DumpTakesAHeaderEvery50RecordsWithDetail) {
  t.ctx.listing.listingDetail = true;
  t.ctx.listing.pageNumber = 2;
  // Record numbers, not symbol counts, decide where headers go: S0 is record 77, so S23 is record
  // 100 and S73 is record 150. Headers therefore follow S22 and S72, which makes two, pages 02 and
  // 03.
  for (int i = 0; i < 100; ++i) defineSymbol(t.ctx, std::string("S").append(std::to_string(i)), 0);  // records 77..176
  writeSymbolDump(t.ctx);
  const std::string& text = listing();
  EXPECT_NE(text.find("\nS22                           0h  \n\f"), std::string::npos);   // before record 100
  EXPECT_NE(text.find("\nS72                           0h  \n\f"), std::string::npos);   // before record 150
  EXPECT_NE(text.find("Page 02"), std::string::npos);
  EXPECT_NE(text.find("Page 03"), std::string::npos);
  EXPECT_EQ(text.find("Page 04"), std::string::npos);
  EXPECT_EQ(text.find("LOC  line"), std::string::npos);  // no column header in the dump
}

}  // namespace
}  // namespace velox
