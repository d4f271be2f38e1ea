// The code buffer: the bytes of the current statement, stored in the final pass only, and the
// statement's listing line.
#include "listing/code_buffer.h"

#include <algorithm>

#include "directives/handlers.h"
#include "listing/listing.h"
#include "listing/listing_writer.h"
#include "omf/object_writer.h"

namespace velox {

namespace {

constexpr std::uint32_t BYTES_PER_ROW = 6;
constexpr std::uint32_t ABBREVIATE_ABOVE = 63;
constexpr std::uint32_t PAGE_FULL_AFTER = 55;
constexpr std::uint32_t RECORD_SWITCH_AFTER = 511;

void emit(AssemblyContext& ctx, std::uint32_t value, std::uint32_t count) {
  if (ctx.driver.pass != PASS_FINAL) return;
  ListingState& listing = ctx.listing;
  if (listing.codeLength + count > CODE_FLUSH_LIMIT) flushStatement(ctx);
  for (std::uint32_t i = 0; i < count; ++i)
    listing.codeBuffer[listing.codeLength++] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A new page when the current one is full; the caller counts the line.
void breakPageIfFull(AssemblyContext& ctx, ListingWriter& out, std::uint32_t lineCount) {
  if (lineCount <= PAGE_FULL_AFTER) return;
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
  bool wide = location > 0xFFFF;
  out.format(wide ? "\n%08X " : "\n%04X ", location - length - listing.unbufferedLength);
  out.format("%5i ", ctx.source.currentFrame().lineNumber);
  std::uint32_t first = std::min(length, BYTES_PER_ROW);
  for (std::uint32_t i = 0; i < first; ++i) out.format("%02X", bytes[i]);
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
      next = length - lastGroup;
    }
    firstRow = false;
    for (std::uint32_t end = std::min(length, next + BYTES_PER_ROW); next < end; ++next)
      out.format("%02X", bytes[next]);
  }
}

void writeTarget(AssemblyContext& ctx) {
  ListingState& listing = ctx.listing;
  if (listing.codeLength > 0) writeReservedSpace(ctx);
  if (listing.codeLength > 0 && ctx.driver.targetFile)
    ctx.driver.targetFile->write(listing.codeBuffer.data(), listing.codeLength);
  listing.codeLength = 0;
  listing.unbufferedLength = 0;
}

}  // namespace

void emitByte(AssemblyContext& ctx, std::uint32_t value) { emit(ctx, value, 1); }
void emitWord(AssemblyContext& ctx, std::uint32_t value) { emit(ctx, value, 2); }
void emitDword(AssemblyContext& ctx, std::uint32_t value) { emit(ctx, value, 4); }

void flushStatement(AssemblyContext& ctx) {
  if (ctx.cpu.listingActive && ctx.finalPass()) listStatement(ctx);
  writeUnlistedBytes(ctx);
}

void writeUnlistedBytes(AssemblyContext& ctx) {
  ctx.omf.dataRecordLength += ctx.listing.codeLength;
  writeTarget(ctx);

  if (ctx.segments.outputKind == OUTPUT_OBJ && ctx.omf.dataRecordLength > RECORD_SWITCH_AFTER) {
    switchDataRecord(ctx);
    writeTarget(ctx);  // the record bytes the object writer generated
  }
}

}  // namespace velox
