// Page headers, the symbol dump and plain text for the listing file.
#include "listing/listing.h"

#include "listing/listing_writer.h"
#include "symbols/symbol_table.h"

namespace velox {

namespace {

constexpr const char* WEEKDAYS[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr const char* MONTHS[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};

// 0 = Sunday, for a date of the Gregorian calendar.
int weekdayOf(int year, int month, int day) {
  static constexpr int monthOffset[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February count as the end of the previous year, so that a leap day, added by the
  // year terms, affects only the dates after it.
  if (month < 3) --year;
  int weekday = (year + year / 4 - year / 100 + year / 400 + monthOffset[(month - 1) % 12] + day) % 7;
  // The remainder keeps the sign of a negative sum, but the result has to index WEEKDAYS.
  return weekday < 0 ? weekday + 7 : weekday;
}

constexpr int DUMP_HEADER_EVERY = 50;

}  // namespace

void writePageHeader(AssemblyContext& ctx, bool columns, bool forced) {
  ListingState& listing = ctx.listing;
  // forced overrides a switched-off listingDetail but not a missing file. Either early return
  // leaves pageNumber and pageLineCount as they were.
  if (!forced && !listing.listingDetail) return;
  if (!ctx.driver.listFile) return;
  CalendarTime now = ctx.platform.localTime();
  // An out-of-range month becomes January, since the value indexes both MONTHS and monthOffset.
  int month = now.month >= 1 && now.month <= 12 ? now.month : 1;

  ListingWriter out(ctx);
  if (listing.pageNumber > 1) out.text("\n\f");
  out.format("\n\n ------------------------------------------------------------ Page %02i", listing.pageNumber);
  ++listing.pageNumber;
  out.text("\nOndrell  Marlowen  Velox Lst File");
  out.text("\nVELOX list file for: ");
  out.padded(ctx.source.currentFrame().name.data(), 22);
  out.format("  %.3s %.3s%3d %02d:%02d:%02d %d\n", WEEKDAYS[weekdayOf(now.year, month, now.day)], MONTHS[month - 1],
             now.day, now.hour, now.minute, now.second, now.year);
  if (columns) out.text("\n\n LOC  line object code   SOURCE");
  listing.pageLineCount = 4;
}

void writeSymbolDump(AssemblyContext& ctx) {
  const SymbolState& symbols = ctx.symbols;
  ListingWriter out(ctx);
  out.text("\n ------------------------------------------------");
  out.text("\n   Symbol Table Dump with Cross Reference List:  ");
  out.text("\n ------------------------------------------------");
  out.text("\n\n  Symbol          (equ)    Value  XRef List\n");
  for (std::uint32_t index = BUILTIN_COUNT; index < symbols.symbolCount; ++index) {
    // This follows the symbol index, not the rows printed, so headers come at multiples of 50 and
    // the first page may hold fewer symbols. Buffered rows are flushed to stay ahead of the
    // header.
    if (index % DUMP_HEADER_EVERY == 0) {
      out.flush();
      writePageHeader(ctx, false, false);
    }
    const SymbolEntry& entry = symbols.records[index];
    out.text("\n");
    out.padded(symbols.nameOf(entry), 21);
    if (entry.attributes & SYM_TEXT_EQUATE) {
      out.text("*  ");
      // Goes through text() because format() would cut an equate longer than 127 characters.
      out.text(symbols.textOf(entry));
      continue;
    }
    out.format("  %8Xh  ", entry.value);
    bool first = true;
    for (std::uint32_t line : crossReferencesOf(symbols, index)) {
      out.format(first ? "%i" : ", %i", static_cast<int>(line));
      first = false;
    }
  }
}

void writeListing(AssemblyContext& ctx, std::string_view text) {
  // Writes directly, so a ListingWriter still holding text must be flushed before this call to
  // keep the order.
  if (ctx.driver.listFile) ctx.driver.listFile->write(text.data(), text.size());
}

}  // namespace velox
