// The object writer: the header records of the module, the data records that the statements'
// bytes flow into, and the module end.
#include "omf/object_writer.h"

#include <algorithm>

#include "diag/report.h"
#include "expr/operand.h"
#include "omf/fixups.h"
#include "omf/record.h"
#include "symbols/symbol_table.h"

namespace velox {

namespace {

// LNAMES indexes.
constexpr std::uint8_t NAME_EMPTY = 1;
constexpr std::uint8_t NAME_DGROUP = 2;
constexpr std::uint8_t NAME_DATA_CLASS = 3;
constexpr std::uint8_t NAME_CODE_CLASS = 4;
constexpr std::uint8_t NAME_STACK = 5;
constexpr std::uint8_t NAME_DATA_SEGMENT = 6;
constexpr std::uint8_t NAME_TEXT_SEGMENT = 7;

// ACBP: paragraph aligned, public (68h) or stack (74h) combination, 16-bit; 02h: 64K long.
constexpr std::uint8_t ACBP_PUBLIC = 0x68;
constexpr std::uint8_t ACBP_STACK = 0x74;
constexpr std::uint8_t ACBP_BIG = 0x02;

constexpr std::uint32_t RECORD_SWITCH_LENGTH = 512;
// The running length of a data record: segment index, offset and checksum, then its bytes.
constexpr std::uint32_t DATA_RECORD_OVERHEAD = 4;
// A data record holds at most 1024 bytes, as the format and linkers have it: a statement that
// would carry its record beyond continues in the next one (never an instruction, since records
// switch at 512 bytes).
constexpr std::uint32_t DATA_RECORD_LENGTH_LIMIT = DATA_RECORD_OVERHEAD + 1024;
// A fixup's location has 10 bits: a word that starts beyond this offset of its record cannot be
// reached by one.
constexpr std::uint32_t FIXUP_LOCATION_LIMIT = 1022;

constexpr std::uint8_t COMENT_TRANSLATOR[] = {0x00, 0xA2, 0x00};
constexpr std::uint8_t COMENT_DOSSEG[] = {0x80, 0x9E};

File* target(AssemblyContext& ctx) { return ctx.driver.targetFile.get(); }

void writeBytes(AssemblyContext& ctx, const std::uint8_t* bytes, std::size_t count) {
  if (File* file = target(ctx)) file->write(bytes, count);
}

void writeRecord(AssemblyContext& ctx, RecordBuilder& record) {
  const std::uint8_t* bytes = record.finish();
  writeBytes(ctx, bytes, record.size());
}

void writeSegmentDefinition(AssemblyContext& ctx, std::uint8_t acbp, std::uint32_t length, std::uint8_t name,
                            std::uint8_t className) {
  // A full 64K segment is written with the "big" bit and length 0.
  if (length >= 0x10000) {
    acbp |= ACBP_BIG;
    length = 0;
  }
  RecordBuilder record(RECORD_SEGDEF);
  record.byte(acbp).word(length).index(name).index(className).index(NAME_EMPTY);
  writeRecord(ctx, record);
}

void writeGroupDefinition(AssemblyContext& ctx, std::uint8_t segment) {
  RecordBuilder record(RECORD_GRPDEF);
  record.index(NAME_DGROUP).byte(0xFF).index(segment);
  writeRecord(ctx, record);
}

// The segments the header defines. The object names its segments by the fixed indexes 1, 2, 3,
// which count the SEGDEF records: a later segment needs the earlier ones defined (length 0 when
// unused). A %DATA word names DGROUP, which needs _DATA.
std::uint8_t segmentsToDefine(const AssemblyContext& ctx) {
  std::uint8_t used = ctx.segments.segmentFlags & (SEG_CODE_USED | SEG_DATA_USED | SEG_STACK);
  if (ctx.omf.dataGroupNeeded) used |= SEG_DATA_USED;
  std::uint8_t defined = used;
  if (used & SEG_STACK) defined |= SEG_DATA_USED;
  if (defined & (SEG_DATA_USED | SEG_STACK)) defined |= SEG_CODE_USED;
  return defined;
}

// A public's symbol, or nullptr for a name that is no symbol of this module.
const SymbolEntry* publicSymbol(AssemblyContext& ctx, std::string_view name) {
  if (!lookupSymbol(ctx, name)) return nullptr;
  const SymbolEntry& entry = ctx.symbols.records[ctx.symbols.lastFoundSymbol];
  if (ctx.symbols.lastFoundSymbol < BUILTIN_COUNT || (entry.attributes & SYM_EXTERNAL)) return nullptr;
  return &entry;
}

// PUBDEF records of the publics in one base: _TEXT, or _DATA in DGROUP. Records are split where
// they would grow beyond what linkers read.
void writePublics(AssemblyContext& ctx, bool dataPublics) {
  const DeclaredNames& publics = ctx.externs.publicNames;
  std::uint8_t group = dataPublics ? GROUP_DGROUP : 0;
  std::uint8_t segment = dataPublics ? SEGMENT_DATA : SEGMENT_TEXT;
  RecordBuilder record(RECORD_PUBDEF);
  record.index(group).index(segment);
  for (std::uint16_t i = 0; i < publics.count; ++i) {
    std::string_view name = publics.at(i);
    const SymbolEntry* entry = publicSymbol(ctx, name);
    if (entry == nullptr || (entry->segment == SEGMENT_OF_DATA) != dataPublics) continue;
    if (!record.fits(name.size() + 4)) {
      writeRecord(ctx, record);
      record = RecordBuilder(RECORD_PUBDEF);
      record.index(group).index(segment);
    }
    record.name(name).word(entry->value).index(0);
  }
  writeRecord(ctx, record);
}

bool anyDataPublic(AssemblyContext& ctx) {
  const DeclaredNames& publics = ctx.externs.publicNames;
  for (std::uint16_t i = 0; i < publics.count; ++i) {
    const SymbolEntry* entry = publicSymbol(ctx, publics.at(i));
    if (entry != nullptr && entry->segment == SEGMENT_OF_DATA) return true;
  }
  return false;
}

bool anyOtherPublic(AssemblyContext& ctx) {
  const DeclaredNames& publics = ctx.externs.publicNames;
  for (std::uint16_t i = 0; i < publics.count; ++i) {
    const SymbolEntry* entry = publicSymbol(ctx, publics.at(i));
    if (entry == nullptr || entry->segment != SEGMENT_OF_DATA) return true;
  }
  return false;
}

void writeExternals(AssemblyContext& ctx) {
  const DeclaredNames& externs = ctx.externs.externNames;
  RecordBuilder record(RECORD_EXTDEF);
  for (std::uint16_t i = 0; i < externs.count; ++i) {
    std::string_view name = externs.at(i);
    if (!record.fits(name.size() + 2)) {
      writeRecord(ctx, record);
      record = RecordBuilder(RECORD_EXTDEF);
    }
    record.name(name).index(0);
  }
  writeRecord(ctx, record);
}

std::uint8_t currentSegmentIndex(const AssemblyContext& ctx) {
  return ctx.segments.dataCounterSelected ? SEGMENT_DATA : SEGMENT_TEXT;
}

void openDataRecord(AssemblyContext& ctx, std::uint8_t segment, std::uint32_t offset) {
  OmfState& omf = ctx.omf;
  File* file = target(ctx);
  omf.recordPatched = omf.patchCount < omf.patches.size();
  if (omf.recordPatched) {
    omf.patches[omf.patchCount++] = {file ? file->tell() + 1 : 0, 0};
  } else {
    reportError(ctx, finalOnly(MSG_DATA_TOO_LONG), "  (more than 4096 data records in the object)");
  }
  const std::uint8_t header[] = {RECORD_LEDATA, 0, 0, segment, static_cast<std::uint8_t>(offset),
                                 static_cast<std::uint8_t>(offset >> 8)};
  writeBytes(ctx, header, sizeof header);
  omf.recordOpen = true;
  omf.recordSegment = segment;
  omf.recordStart = offset;
  omf.dataRecordLength = DATA_RECORD_OVERHEAD;
}

// The record's length goes into its patch entry; its checksum byte is written as 00h, which
// linkers accept for data records. Its fixups follow at once.
void closeDataRecord(AssemblyContext& ctx) {
  OmfState& omf = ctx.omf;
  if (!omf.recordOpen) return;
  if (omf.recordPatched) omf.patches[omf.patchCount - 1].length = static_cast<std::uint16_t>(omf.dataRecordLength);
  const std::uint8_t checksum = 0;
  writeBytes(ctx, &checksum, 1);
  writeFixupRecord(ctx);
  omf.recordOpen = false;
}

std::uint32_t recordDataLength(const OmfState& omf) { return omf.dataRecordLength - DATA_RECORD_OVERHEAD; }
std::uint32_t recordNextOffset(const OmfState& omf) { return omf.recordStart + recordDataLength(omf); }

// Bytes that start at `offset` go into the open record when they continue it.
void continueRecordAt(AssemblyContext& ctx, std::uint32_t offset) {
  OmfState& omf = ctx.omf;
  std::uint8_t segment = currentSegmentIndex(ctx);
  if (omf.recordOpen && omf.recordSegment == segment && recordNextOffset(omf) == (offset & 0xFFFF)) return;
  closeDataRecord(ctx);
  openDataRecord(ctx, segment, offset);
}

// Bytes into the open record, which must continue at `offset`; a full record is continued in a
// new one.
void writeContinuing(AssemblyContext& ctx, std::uint32_t offset, const std::uint8_t* bytes, std::uint32_t count) {
  OmfState& omf = ctx.omf;
  while (count > 0) {
    if (omf.dataRecordLength >= DATA_RECORD_LENGTH_LIMIT) {
      closeDataRecord(ctx);
      openDataRecord(ctx, currentSegmentIndex(ctx), offset);
    }
    std::uint32_t part = std::min(count, DATA_RECORD_LENGTH_LIMIT - omf.dataRecordLength);
    writeBytes(ctx, bytes, part);
    omf.dataRecordLength += part;
    bytes += part;
    offset += part;
    count -= part;
  }
}

bool objectOutput(const AssemblyContext& ctx) { return ctx.segments.outputKind == OUTPUT_OBJ; }

}  // namespace

void writeModuleHeader(AssemblyContext& ctx) {
  OmfState& omf = ctx.omf;
  omf.patchCount = 0;
  omf.fixupLength = 0;
  omf.statementFixupCount = 0;
  omf.recordOpen = false;
  omf.dataRecordLength = DATA_RECORD_OVERHEAD;

  RecordBuilder title(RECORD_THEADR);
  title.name(ctx.driver.moduleTitle);
  writeRecord(ctx, title);

  RecordBuilder names(RECORD_LNAMES);
  for (std::string_view name : {"", "DGROUP", "DATA", "CODE", "STACK", "_DATA", "_TEXT"}) names.name(name);
  writeRecord(ctx, names);

  const std::uint8_t defined = segmentsToDefine(ctx);
  omf.headerSegments = defined;
  const std::uint8_t used = ctx.segments.segmentFlags | (omf.dataGroupNeeded ? SEG_DATA_USED : 0);
  auto usedLength = [&](std::uint8_t bit, std::uint32_t length) { return (used & bit) ? length : 0u; };
  if (defined & SEG_CODE_USED)
    writeSegmentDefinition(ctx, ACBP_PUBLIC, usedLength(SEG_CODE_USED, ctx.segments.codeLoctr), NAME_TEXT_SEGMENT,
                           NAME_CODE_CLASS);
  if (defined & SEG_DATA_USED)
    writeSegmentDefinition(ctx, ACBP_PUBLIC, usedLength(SEG_DATA_USED, ctx.segments.dataLoctr), NAME_DATA_SEGMENT,
                           NAME_DATA_CLASS);
  if (defined & SEG_STACK) writeSegmentDefinition(ctx, ACBP_STACK, ctx.segments.stackSize, NAME_STACK, NAME_STACK);
  if (used & SEG_DATA_USED) writeGroupDefinition(ctx, SEGMENT_DATA);
  if (defined & SEG_STACK) writeGroupDefinition(ctx, SEGMENT_STACK);

  if (ctx.externs.publicNames.count > 0) {
    // Publics of the data segment are offsets in DGROUP, in a record of their own.
    if (anyOtherPublic(ctx) || !anyDataPublic(ctx)) writePublics(ctx, false);
    if (anyDataPublic(ctx)) writePublics(ctx, true);
  }
  if (ctx.externs.externNames.count > 0) writeExternals(ctx);

  RecordBuilder comment(RECORD_COMENT);
  comment.bytes(COMENT_TRANSLATOR, sizeof COMENT_TRANSLATOR);
  writeRecord(ctx, comment);
}

void noteSegmentWord(AssemblyContext& ctx, int kind) {
  if (kind == 0 && objectOutput(ctx)) ctx.omf.dataGroupNeeded = true;
}

void addSegmentFixup(AssemblyContext& ctx, std::uint32_t offset, int kind) {
  // The word is the statement's last two bytes: its place in the code buffer follows.
  std::uint32_t position = ctx.listing.codeLength - (ctx.currentLoctr() - offset);
  addSegmentBaseFixup(ctx, position, kind);
}

void switchDataRecord(AssemblyContext& ctx) {
  closeDataRecord(ctx);
  openDataRecord(ctx, currentSegmentIndex(ctx), ctx.currentLoctr());
}

void writeDossegComment(AssemblyContext& ctx) {
  OmfState& omf = ctx.omf;
  bool wasOpen = omf.recordOpen;
  closeDataRecord(ctx);
  RecordBuilder comment(RECORD_COMENT);
  comment.bytes(COMENT_DOSSEG, sizeof COMENT_DOSSEG);
  writeRecord(ctx, comment);
  if (wasOpen) openDataRecord(ctx, currentSegmentIndex(ctx), ctx.currentLoctr());
}

void writeObjectData(AssemblyContext& ctx, std::uint32_t offset, const std::uint8_t* bytes, std::uint32_t count) {
  if (count == 0) return;
  continueRecordAt(ctx, offset);
  writeContinuing(ctx, offset, bytes, count);
}

void writeStatementData(AssemblyContext& ctx) {
  OmfState& omf = ctx.omf;
  ListingState& listing = ctx.listing;
  const std::uint8_t* bytes = listing.codeBuffer.data();
  const std::uint32_t count = listing.codeLength;
  const std::uint32_t start = ctx.currentLoctr() - count - listing.unbufferedLength;
  auto* fixups = omf.statementFixups.data();
  std::stable_sort(fixups, fixups + omf.statementFixupCount,
                   [](const StatementFixup& a, const StatementFixup& b) { return a.bufferPosition < b.bufferPosition; });

  if (count > 0) continueRecordAt(ctx, start);
  std::uint32_t written = 0;
  for (std::uint16_t i = 0; i < omf.statementFixupCount; ++i) {
    const StatementFixup& fixup = fixups[i];
    if (fixup.bufferPosition >= count) continue;
    writeContinuing(ctx, start + written, bytes + written, fixup.bufferPosition - written);
    written = fixup.bufferPosition;
    // A fixup reaches only the first 1024 bytes of its record, and its record's FIXUPP holds at
    // most what linkers read: beyond either, the record ends before the fixed-up bytes.
    if (recordDataLength(omf) > FIXUP_LOCATION_LIMIT ||
        omf.fixupLength + fixupSubrecordSize(fixup) > RECORD_CONTENTS_LIMIT) {
      closeDataRecord(ctx);
      openDataRecord(ctx, currentSegmentIndex(ctx), start + written);
    }
    appendFixupSubrecord(ctx, fixup, recordDataLength(omf));
  }
  writeContinuing(ctx, start + written, bytes + written, count - written);
  omf.statementFixupCount = 0;
  listing.codeLength = 0;
}

void endObjectStatement(AssemblyContext& ctx) {
  OmfState& omf = ctx.omf;
  if (!omf.recordOpen || omf.dataRecordLength < RECORD_SWITCH_LENGTH) return;
  closeDataRecord(ctx);
  openDataRecord(ctx, currentSegmentIndex(ctx), ctx.currentLoctr());
}

void writeModuleEnd(AssemblyContext& ctx) {
  OmfState& omf = ctx.omf;
  closeDataRecord(ctx);
  writeFixupRecord(ctx);

  bool hasStart = false;
  std::uint32_t start = 0;
  StatementFields& fields = ctx.fields();
  if (fields.is(FIELD_MNEMONIC, ".END") && !fields.empty(FIELD_OPERAND1)) {
    evaluateOperand(ctx, fields.text(FIELD_OPERAND1), FIELD_OPERAND1, false);
    const OperandInfo& operand = ctx.expr.operand;
    if (operand.classBits & (OP_NEAR | OP_IMM)) {
      hasStart = true;
      start = static_cast<std::uint32_t>(operand.value) & 0xFFFF;
    } else {
      reportError(ctx, finalOnly(MSG_SYNTAX_ERROR));
    }
  }
  RecordBuilder end(RECORD_MODEND);
  if (hasStart) {
    // Main module with a start address: frame and target by segment (_TEXT), with the offset.
    end.byte(0xC1).byte(0x00).index(SEGMENT_TEXT).index(SEGMENT_TEXT).word(start);
  } else {
    end.byte(0x01);
  }
  writeRecord(ctx, end);

  File* file = target(ctx);
  if (file == nullptr) return;
  for (std::uint32_t i = 0; i < omf.patchCount; ++i) {
    const std::uint8_t length[] = {static_cast<std::uint8_t>(omf.patches[i].length),
                                   static_cast<std::uint8_t>(omf.patches[i].length >> 8)};
    file->seek(omf.patches[i].position);
    file->write(length, sizeof length);
  }
  omf.patchCount = 0;
}

}  // namespace velox
