// Fixup subrecords. Locations, frames and targets as the linker reads them: a segment-base fixup
// receives a paragraph, an offset fixup adds the target's offset in its frame to the word in
// place, a self-relative fixup adds the distance from the end of the word to the target.
#include "omf/fixups.h"

#include "diag/report.h"
#include "omf/record.h"

namespace velox {

namespace {

// First byte of a subrecord: a fixup (80h), segment-relative (40h), the location type in bits
// 2-5; bits 0-1 take the high bits of the location.
constexpr std::uint8_t LOCATION_SEGMENT_BASE = 0xC8;
constexpr std::uint8_t LOCATION_OFFSET = 0xC4;
constexpr std::uint8_t LOCATION_SELF_RELATIVE_OFFSET = 0x84;

// Fix data: the frame method in bits 4-6, "no displacement" (04h), the target method in bits 0-1.
constexpr std::uint8_t FRAME_SEGMENT = 0x00;
constexpr std::uint8_t FRAME_GROUP = 0x10;
constexpr std::uint8_t FRAME_OF_TARGET = 0x50;
constexpr std::uint8_t TARGET_SEGMENT = 0x04;
constexpr std::uint8_t TARGET_GROUP = 0x05;
constexpr std::uint8_t TARGET_EXTERNAL = 0x06;

bool objectFinalPass(const AssemblyContext& ctx) {
  return ctx.finalPass() && ctx.segments.outputKind == OUTPUT_OBJ;
}

bool frameHasDatum(std::uint8_t fixData) { return ((fixData >> 4) & 7) < 4; }

std::uint32_t indexSize(std::uint32_t index) { return index < 0x80 ? 1 : 2; }

// Position of a name in the external table: its EXTDEF index (from 1), 0 when absent.
std::uint16_t externalIndex(const AssemblyContext& ctx, std::uint16_t symbolIndex) {
  const SymbolState& symbols = ctx.symbols;
  std::string_view name = symbols.nameOf(symbols.records[symbolIndex]);
  const DeclaredNames& externs = ctx.externs.externNames;
  for (std::uint16_t i = 0; i < externs.count; ++i)
    if (externs.at(i) == name) return static_cast<std::uint16_t>(i + 1);
  return 0;
}

void addStatementFixup(AssemblyContext& ctx, const StatementFixup& fixup) {
  OmfState& omf = ctx.omf;
  if (omf.statementFixupCount >= STATEMENT_FIXUP_CAPACITY) {
    reportError(ctx, finalOnly(MSG_DATA_TOO_LONG), "  (more than 256 relocated values in one statement)");
    return;
  }
  omf.statementFixups[omf.statementFixupCount++] = fixup;
}

void putIndex(std::uint8_t* out, std::uint32_t& length, std::uint32_t index) {
  if (index >= 0x80) out[length++] = static_cast<std::uint8_t>(0x80 | (index >> 8));
  out[length++] = static_cast<std::uint8_t>(index);
}

}  // namespace

void addRelocationFixup(AssemblyContext& ctx, const Relocation& relocation, int size, bool selfRelative) {
  if (!objectFinalPass(ctx) || !relocation.any()) return;
  // Within the module a relative jump or call needs no fixup: both ends move together.
  if (selfRelative && relocation.kind == Relocation::Kind::Segment) return;
  if (relocation.kind == Relocation::Kind::Unexpressible) {
    reportError(ctx, finalOnly(MSG_SYMBOL_IN_OBJ_EQUATION));
    return;
  }
  if (size < 2) {
    reportError(ctx, finalOnly(MSG_ILLEGAL_OPERAND_SIZE),
                "  (a byte cannot hold a relocated address in an object file)");
    return;
  }
  StatementFixup fixup;
  fixup.bufferPosition = ctx.listing.codeLength;
  if (relocation.kind == Relocation::Kind::External) {
    std::uint16_t index = externalIndex(ctx, relocation.target);
    if (index == 0) return;  // a name the table refused (6Eh, 6Fh): the object is not kept
    fixup.kind = selfRelative ? FixupKind::SelfRelative : FixupKind::Offset;
    fixup.fixData = FRAME_OF_TARGET | TARGET_EXTERNAL;
    fixup.targetDatum = index;
  } else {
    fixup.kind = FixupKind::Offset;
    if (relocation.target == SEGMENT_OF_DATA) {
      // Data is addressed through DS = DGROUP: the offset is taken in the group.
      fixup.fixData = FRAME_GROUP | TARGET_SEGMENT;
      fixup.frameDatum = GROUP_DGROUP;
      fixup.targetDatum = SEGMENT_DATA;
    } else {
      fixup.fixData = FRAME_SEGMENT | TARGET_SEGMENT;
      fixup.frameDatum = SEGMENT_TEXT;
      fixup.targetDatum = SEGMENT_TEXT;
    }
  }
  addStatementFixup(ctx, fixup);
}

void addSegmentBaseFixup(AssemblyContext& ctx, std::uint32_t bufferPosition, int kind) {
  StatementFixup fixup;
  fixup.bufferPosition = bufferPosition;
  fixup.kind = FixupKind::SegmentBase;
  if (kind == 0) {
    fixup.fixData = FRAME_GROUP | TARGET_GROUP;
    fixup.targetDatum = GROUP_DGROUP;
  } else {
    bool stack = kind == 2 && (ctx.omf.headerSegments & SEG_STACK);
    fixup.fixData = FRAME_SEGMENT | TARGET_SEGMENT;
    fixup.targetDatum = stack ? SEGMENT_STACK : SEGMENT_TEXT;
  }
  // The frame is the target itself: the paragraph the word receives is the target's either way,
  // and a frame taken from the current segment would name a group that does not exist (group 2)
  // or the wrong segment.
  fixup.frameDatum = fixup.targetDatum;
  addStatementFixup(ctx, fixup);
}

std::uint32_t fixupSubrecordSize(const StatementFixup& fixup) {
  return 3 + (frameHasDatum(fixup.fixData) ? indexSize(fixup.frameDatum) : 0) + indexSize(fixup.targetDatum);
}

void appendFixupSubrecord(AssemblyContext& ctx, const StatementFixup& fixup, std::uint32_t location) {
  OmfState& omf = ctx.omf;
  std::uint8_t* out = omf.fixupBuffer.data() + omf.fixupLength;
  std::uint32_t length = 0;
  std::uint8_t locationType = fixup.kind == FixupKind::SegmentBase ? LOCATION_SEGMENT_BASE
                              : fixup.kind == FixupKind::Offset    ? LOCATION_OFFSET
                                                                   : LOCATION_SELF_RELATIVE_OFFSET;
  out[length++] = static_cast<std::uint8_t>(locationType | ((location >> 8) & 3));
  out[length++] = static_cast<std::uint8_t>(location);
  out[length++] = fixup.fixData;
  if (frameHasDatum(fixup.fixData)) putIndex(out, length, fixup.frameDatum);
  putIndex(out, length, fixup.targetDatum);
  omf.fixupLength += length;
}

void writeFixupRecord(AssemblyContext& ctx) {
  OmfState& omf = ctx.omf;
  if (omf.fixupLength == 0) return;
  RecordBuilder record(RECORD_FIXUPP);
  record.bytes(omf.fixupBuffer.data(), omf.fixupLength);
  const std::uint8_t* bytes = record.finish();
  if (ctx.driver.targetFile) ctx.driver.targetFile->write(bytes, record.size());
  omf.fixupLength = 0;
}

}  // namespace velox
