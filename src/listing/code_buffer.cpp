// The code buffer: the bytes of the current statement, stored in the final pass only, and the
// statement's listing line.
#include "listing/code_buffer.h"

#include <algorithm>

#include "listing/listing.h"
#include "listing/listing_writer.h"
#include "omf/fixups.h"
#include "omf/object_writer.h"

namespace velox {

namespace {

constexpr std::uint32_t BYTES_PER_ROW = 6;
constexpr std::uint32_t ABBREVIATE_ABOVE = 63;
// A page header sets the count to 4, so 52 one-row statements (counts 4 to 55) fit before the next
// one, at 56, breaks the page.
constexpr std::uint32_t PAGE_FULL_AFTER = 55;

void emit(AssemblyContext& ctx, std::uint32_t value, std::uint32_t count) {
  if (ctx.driver.pass != PASS_FINAL) return;
  ListingState& listing = ctx.listing;
  // Flushing before the value is stored keeps it whole in one batch. With 1FFFFEh bytes buffered a
  // word still fits exactly, while a dword empties the buffer first. With listing active, such a
  // long statement gets a listing line per flush.
  if (listing.codeLength + count > CODE_FLUSH_LIMIT) flushStatement(ctx);
  for (std::uint32_t i = 0; i < count; ++i)
    listing.codeBuffer[listing.codeLength++] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A new page when the current one is full; the caller counts the line.
void breakPageIfFull(AssemblyContext& ctx, ListingWriter& out, std::uint32_t lineCount) {
  if (lineCount <= PAGE_FULL_AFTER) return;
  // The header goes through a ListingWriter of its own, so rows still held in out must reach the
  // file first or they would follow the header.
  out.flush();
  writePageHeader(ctx, true, false);
}

void listStatement(AssemblyContext& ctx) {
  ListingState& listing = ctx.listing;
  const std::uint8_t* bytes = listing.codeBuffer.data();
  std::uint32_t length = listing.codeLength;
  ListingWriter out(ctx);

  breakPageIfFull(ctx, out, listing.pageLineCount);
  ++listing.pageLineCount;

  std::uint32_t location = ctx.currentLoctr();
  // Beyond FFFFh the location takes 8 digits instead of 4, which moves the byte column from 11 to
  // 15; indent has to match.
  bool wide = location > 0xFFFF;
  out.text("\n");
  // The location counter already stands behind the statement, so both lengths are subtracted to
  // find its first byte: 0110h after 3 emitted and 5 reserved bytes lists 0108h.
  out.hex(location - length - listing.unbufferedLength, wide ? 8 : 4);
  out.text(" ");
  out.decimal(ctx.source.currentFrame().lineNumber, 5);
  out.text(" ");
  std::uint32_t first = std::min(length, BYTES_PER_ROW);
  for (std::uint32_t i = 0; i < first; ++i) out.hex(bytes[i], 2);
  for (std::uint32_t i = first; i < BYTES_PER_ROW; ++i) out.text("  ");
  out.text("  ");
  out.text(ctx.source.currentLine.data());

  // Further bytes in rows of six under the first row's bytes.
  const char* indent = wide ? "\n               " : "\n           ";
  std::uint32_t next = first;
  bool firstRow = true;
  while (next < length) {
    std::uint32_t oldCount = listing.pageLineCount++;
    breakPageIfFull(ctx, out, oldCount);
    out.text(indent);
    if (firstRow && !ctx.options.showAllBytes && length > ABBREVIATE_ABOVE) {
      // Long statements show only their last group of bytes.
      std::uint32_t lastGroup = length % BYTES_PER_ROW ? length % BYTES_PER_ROW : BYTES_PER_ROW;
      out.text(". . . . . . .");
      out.text(indent);
      // This stays a multiple of six, so the last row is aligned: 64 bytes list 0 to 5, the dots,
      // then 60 to 63.
      next = length - lastGroup;
    }
    firstRow = false;
    for (std::uint32_t end = std::min(length, next + BYTES_PER_ROW); next < end; ++next)
      out.hex(bytes[next], 2);
  }
}

void writeTarget(AssemblyContext& ctx) {
  ListingState& listing = ctx.listing;
  if (ctx.segments.outputKind == OUTPUT_OBJ) {
    writeStatementData(ctx);
    endObjectStatement(ctx);
  } else if (listing.codeLength > 0 && ctx.driver.targetFile) {
    writeReservedSpace(ctx);
    ctx.driver.targetFile->write(listing.codeBuffer.data(), listing.codeLength);
  }
  // Cleared even when no file took the bytes, so the next statement starts empty. reservedPending
  // is left alone because a reservation waits across statements for a byte to follow.
  listing.codeLength = 0;
  listing.unbufferedLength = 0;
}

}  // namespace

void emitByte(AssemblyContext& ctx, std::uint32_t value) { emit(ctx, value, 1); }
void emitWord(AssemblyContext& ctx, std::uint32_t value) { emit(ctx, value, 2); }
void emitDword(AssemblyContext& ctx, std::uint32_t value) { emit(ctx, value, 4); }

void writeReservedSpace(AssemblyContext& ctx) {
  // Being a reference, this counts the shared field down to 0, so a second call writes nothing;
  // 1300 reserved bytes go out as 512, 512 and 276.
  std::uint32_t& pending = ctx.listing.reservedPending;
  if (pending == 0 || ctx.segments.outputKind != OUTPUT_COM || !ctx.driver.targetFile) return;
  static constexpr std::uint8_t ZEROS[512] = {};
  while (pending > 0) {
    std::uint32_t chunk = pending < sizeof ZEROS ? pending : static_cast<std::uint32_t>(sizeof ZEROS);
    ctx.driver.targetFile->write(ZEROS, chunk);
    pending -= chunk;
  }
}

void relocateNext(AssemblyContext& ctx, const Relocation& relocation, int size, bool selfRelative) {
  addRelocationFixup(ctx, relocation, size, selfRelative);
}

void reserveBytes(AssemblyContext& ctx, std::uint32_t count) {
  if (!ctx.finalPass()) return;
  ctx.listing.unbufferedLength += count;
  if (ctx.segments.outputKind == OUTPUT_COM) ctx.listing.reservedPending += count;
}

void flushStatement(AssemblyContext& ctx) {
  // Listing comes first because writing to the target resets the lengths that listStatement reads.
  if (ctx.cpu.listingActive && ctx.finalPass()) listStatement(ctx);
  writeUnlistedBytes(ctx);
}

void writeUnlistedBytes(AssemblyContext& ctx) { writeTarget(ctx); }

}  // namespace velox
