// .MODEL, .CODE, .DATA, .STACK, .DOSSEG, ORG/ORGNF, the alignment directives, .START and .EXIT.
#include <cstdint>

#include "diag/report.h"
#include "directives/handlers.h"
#include "expr/operand.h"
#include "listing/code_buffer.h"
#include "omf/object_writer.h"

namespace velox {
namespace {

constexpr std::uint8_t NOP = 0x90;
constexpr std::uint32_t COM_ORIGIN = 0x100;

bool modelDeclared(const AssemblyContext& ctx) { return (ctx.segments.segmentFlags & SEG_MODEL) != 0; }
bool objectOutput(const AssemblyContext& ctx) { return ctx.segments.outputKind == OUTPUT_OBJ; }
bool comOutput(const AssemblyContext& ctx) { return ctx.segments.outputKind == OUTPUT_COM; }

constexpr std::uint64_t COM_IMAGE_END = 0x10000;
constexpr std::uint64_t LOCATION_END = 0xFFFFFFFF;

void emitNops(AssemblyContext& ctx, std::uint32_t count) {
  if (!ctx.finalPass()) return;  // pass 1 stores nothing
  for (std::uint32_t i = 0; i < count; ++i) emitByte(ctx, NOP);
}

// Switches the current segment; object output also closes and opens the data records.
void selectSegment(AssemblyContext& ctx, bool data) {
  SegmentState& seg = ctx.segments;
  std::uint8_t currentBit = data ? SEG_DATA_CURRENT : SEG_CODE_CURRENT;
  bool alreadyCurrent = (seg.segmentFlags & currentBit) != 0;
  if (data) {
    seg.dataCounterSelected = true;
    seg.segmentFlags = static_cast<std::uint8_t>((seg.segmentFlags | SEG_DATA_USED | SEG_DATA_CURRENT) & ~SEG_CODE_CURRENT);
  } else {
    seg.dataCounterSelected = false;
    seg.segmentFlags = static_cast<std::uint8_t>((seg.segmentFlags | SEG_CODE_USED | SEG_CODE_CURRENT) & ~SEG_DATA_CURRENT);
  }
  // The object writer sees the new segment and its counter: it closes the record that is open
  // and starts one for this segment.
  if (objectOutput(ctx) && ctx.finalPass() && !alreadyCurrent) switchDataRecord(ctx);
}

}  // namespace

void setModel(AssemblyContext& ctx) {
  SegmentState& seg = ctx.segments;
  std::int64_t model = ctx.encode.operand1Value;
  seg.outputKind = static_cast<std::uint8_t>(model);
  if (model == OUTPUT_COM) {
    if (seg.codeLoctr != COM_ORIGIN) seg.codeBeforeModel = true;
    seg.codeLoctr = COM_ORIGIN;
  } else if (model == OUTPUT_OBJ) {
    seg.codeLoctr = 0;
    seg.dataLoctr = 0;
  } else {
    reportError(ctx, finalOnly(MSG_UNKNOWN_MODEL));
    return;
  }
  seg.segmentFlags |= SEG_MODEL;
}

void selectCodeSegment(AssemblyContext& ctx) {
  if (!modelDeclared(ctx)) {
    reportError(ctx, finalOnly(MSG_NEED_MODEL));
    return;
  }
  selectSegment(ctx, false);
}

void selectDataSegment(AssemblyContext& ctx) {
  if (!modelDeclared(ctx)) {
    reportError(ctx, finalOnly(MSG_NEED_MODEL));
    return;
  }
  if (comOutput(ctx)) reportError(ctx, firstOnly(MSG_NOT_IN_COM_FILE));
  selectSegment(ctx, true);
}

void declareStack(AssemblyContext& ctx) {
  if (!modelDeclared(ctx)) {
    reportError(ctx, finalOnly(MSG_NEED_MODEL));
    return;
  }
  ctx.segments.segmentFlags |= SEG_STACK;
  evaluateOperand(ctx, ctx.fields().text(FIELD_OPERAND1), FIELD_OPERAND1, false);
  const OperandInfo& size = ctx.expr.operand;
  if (size.classBits == OP_NONE) {
    ctx.segments.stackSize = 256;
  } else if ((size.classBits & OP_IMM) && size.value >= 64 && size.value <= 0xFFFE) {
    // Rounded up to whole dwords; the two sizes that would round up to 64K keep the largest
    // stack that fits the 16-bit size.
    std::int64_t rounded = (size.value + 3) & ~std::int64_t{3};
    ctx.segments.stackSize = static_cast<std::uint16_t>(rounded > 0xFFFC ? 0xFFFC : rounded);
  } else {
    reportError(ctx, finalOnly(MSG_ILLEGAL_STACK_SIZE));
  }
}

void setDosseg(AssemblyContext& ctx) {
  if (!objectOutput(ctx) || !ctx.finalPass()) return;
  // Between the header and the first data record, or between two data records once a segment
  // is open: the object writer closes the open record and continues in a new one.
  writeDossegComment(ctx);
}

bool refuseBeyondOutput(AssemblyContext& ctx, std::uint64_t end) {
  if (comOutput(ctx) && end > COM_IMAGE_END) {
    reportError(ctx, finalOnly(MSG_SEGMENT_NEAR_64K));
    return true;
  }
  if (end > LOCATION_END) {
    reportError(ctx, finalOnly(MSG_ILLEGAL_OPERAND_SIZE));
    return true;
  }
  return false;
}

void setOrigin(AssemblyContext& ctx, bool fill) {
  SegmentState& seg = ctx.segments;
  if (!(seg.segmentFlags & (SEG_CODE_CURRENT | SEG_DATA_CURRENT))) {
    reportError(ctx, finalOnly(MSG_NOT_IN_SEGMENT_BLOCK));
    return;
  }
  std::int64_t origin = ctx.encode.operand1Value;
  if (!ctx.cpu.mode32 && origin > 0xFFFF) {
    reportError(ctx, finalOnly(MSG_NOT_IN_16BIT_MODE));
    return;
  }
  if (comOutput(ctx) && origin == 0 && seg.codeLoctr == COM_ORIGIN) {
    seg.codeLoctr = 0;  // an image assembled for offset 0
    return;
  }
  if (!comOutput(ctx) && !objectOutput(ctx)) return;
  if (origin < 0 || refuseBeyondOutput(ctx, static_cast<std::uint64_t>(origin))) {
    if (origin < 0) reportError(ctx, finalOnly(MSG_ILLEGAL_OPERAND_SIZE));
    return;
  }
  if (fill) {
    if (origin < static_cast<std::int64_t>(seg.codeLoctr)) {
      reportError(ctx, finalOnly(MSG_FORWARD_ONLY));
    } else {
      emitNops(ctx, static_cast<std::uint32_t>(origin - seg.codeLoctr));
    }
  }
  seg.codeLoctr = static_cast<std::uint32_t>(origin);
}

void alignLocation(AssemblyContext& ctx, std::uint32_t alignment) {
  if (alignment < 2 || alignment > 4096) {
    reportError(ctx, finalOnly(MSG_ILLEGAL_ALIGNMENT));
    return;
  }
  std::uint32_t& loctr = ctx.currentLoctr();
  std::uint32_t remainder = loctr & (alignment - 1);
  if (remainder == 0) return;
  std::uint32_t pad = alignment - (remainder & 0xFFFF);
  if (refuseBeyondOutput(ctx, std::uint64_t{loctr} + pad)) return;
  loctr += pad;
  if (comOutput(ctx) || objectOutput(ctx)) emitNops(ctx, pad);
}

void emitStartCode(AssemblyContext& ctx) {
  SegmentState& seg = ctx.segments;
  seg.segmentFlags |= SEG_START;
  if (!comOutput(ctx)) return;
  // The stub must be the first bytes of the image: at 100h, with nothing generated before a
  // .MODEL that set the counter back.
  if (seg.codeLoctr != COM_ORIGIN || seg.codeBeforeModel) {
    reportError(ctx, MSG_START_NOT_AT_100H);
    return;
  }
  ctx.driver.startStub = START_STUB;
  // The final pass lists the stub with the size the image holds; the end of the run writes it
  // once more, where it was emitted, with the library routines counted. With /s the image keeps
  // zero immediates, and so does the listing.
  if (ctx.finalPass() && !ctx.options.syntaxOnly) setStartStubSize(ctx);
  ctx.driver.startStubPosition = 0;
  if (ctx.finalPass() && ctx.driver.targetFile)
    ctx.driver.startStubPosition = ctx.driver.targetFile->tell() + ctx.listing.reservedPending + ctx.listing.codeLength;
  for (std::uint8_t byte : ctx.driver.startStub) emitByte(ctx, byte);
  seg.codeLoctr = COM_ORIGIN + START_STUB_SIZE;
}

void setStartStubSize(AssemblyContext& ctx) {
  std::uint32_t size = (ctx.segments.stackSize + ctx.driver.firstPassCodeSize + ctx.library.libraryTotal) & 0xFFFF;
  auto& stub = ctx.driver.startStub;
  stub[6] = stub[19] = static_cast<std::uint8_t>(size);
  stub[7] = stub[20] = static_cast<std::uint8_t>(size >> 8);
}

void emitExitCode(AssemblyContext& ctx) {
  evaluateOperand(ctx, ctx.fields().text(FIELD_OPERAND1), FIELD_OPERAND1, false);
  const OperandInfo& code = ctx.expr.operand;
  if (code.classBits == OP_NONE) {
    // MOV AH,4Ch; INT 21h
    for (std::uint8_t byte : {0xB4, 0x4C, 0xCD, 0x21}) emitByte(ctx, byte);
    ctx.currentLoctr() += 4;
  } else if (code.classBits & OP_IMM8) {
    // MOV AX,4Cnnh; INT 21h
    emitByte(ctx, 0xB8);
    emitByte(ctx, static_cast<std::uint32_t>(code.value) & 0xFF);
    for (std::uint8_t byte : {0x4C, 0xCD, 0x21}) emitByte(ctx, byte);
    ctx.currentLoctr() += 5;
  } else {
    reportError(ctx, MSG_INTERNAL_ERROR);
  }
}

}  // namespace velox
