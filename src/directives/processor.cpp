// The processor switches, the mode flags and the directives that emit fixed instruction forms.
#include "directives/processor.h"

#include "diag/report.h"
#include "expr/literals.h"
#include "expr/operand.h"
#include "listing/code_buffer.h"

namespace velox {

namespace {

struct ProcessorSwitch {
  std::uint8_t directiveId;
  std::uint16_t keep;  // bits of the old mask that survive
  std::uint16_t set;   // bits the directive adds
};

// .8086 ... .586 keep the coprocessor bits and bits 13-15 and clear MMX; the coprocessor
// directives leave the processor bits alone.
constexpr ProcessorSwitch PROCESSOR_SWITCHES[] = {
    {0x1A, 0xEF00, 0x0001},  // .8086
    {0x0F, 0xEF00, 0x0003},  // .186
    {0x10, 0xEF00, 0x0007},  // .286
    {0x1D, 0xEF00, 0x000F},  // .286P
    {0x13, 0xEF00, 0x0017},  // .386
    {0x1E, 0xEF00, 0x003F},  // .386P
    {0x14, 0xEF00, 0x007F},  // .486
    {0x15, 0xEF00, 0x00FF},  // .586
    {0x16, 0xF0FF, 0x0100},  // .87
    {0x17, 0xF0FF, 0x0300},  // .187
    {0x18, 0xF0FF, 0x0700},  // .287
    {0x19, 0xFFFF, 0x0F00},  // .387
    {0x32, 0xFFFF, 0x1000},  // .MMX
    {0x21, 0xFFFF, 0x1FFF},  // .X86
};

void emitCounted(AssemblyContext& ctx, std::uint32_t value, int size) {
  if (size == 1) emitByte(ctx, value);
  if (size == 2) emitWord(ctx, value);
  if (size == 4) emitDword(ctx, value);
  ctx.currentLoctr() += static_cast<std::uint32_t>(size);
}

}  // namespace

void resetProcessorState(AssemblyContext& ctx) {
  ctx.cpu.cpuMask = 0x0001;
  ctx.cpu.mode32 = false;
}

void switchProcessor(AssemblyContext& ctx, std::uint8_t directiveId) {
  for (const ProcessorSwitch& s : PROCESSOR_SWITCHES) {
    if (s.directiveId == directiveId) {
      ctx.cpu.cpuMask = static_cast<std::uint16_t>((ctx.cpu.cpuMask & s.keep) | s.set);
      return;
    }
  }
}

void setModeFlag(AssemblyContext& ctx, std::uint8_t directiveId) {
  switch (directiveId) {
    case 0x1B: ctx.cpu.optimizeEnabled = false; break;  // .OPTOFF
    case 0x1C: ctx.cpu.optimizeEnabled = true; break;   // .OPTON
    case 0x1F: ctx.cpu.jumpsEnabled = true; break;      // .JUMPS
    case 0x30: ctx.cpu.mode32 = true; break;            // .PMODE
    case 0x31: ctx.cpu.mode32 = false; break;           // .RMODE
    case 0x0E: ctx.cpu.alphaOrder = true; break;        // .ALPHA
    default: break;
  }
}

void setPopadFix(AssemblyContext& ctx) {
  const OperandInfo& op = ctx.expr.operand;
  evaluateOperand(ctx, ctx.fields().text(FIELD_OPERAND1), FIELD_OPERAND1, false);
  if ((op.classBits & OP_SIMM8) != 0) {
    ctx.cpu.popadFix = op.value > 0;
  } else if (op.classBits == OP_NONE) {
    ctx.cpu.popadFix = true;
    reportError(ctx, diagnostic(finalOnly(MSG_POPADBUG_WITHOUT_OPERAND)));
  }
}

void setListing(AssemblyContext& ctx) {
  // A literal switches the listing on (when one was requested) or, with 0, suspends it; any
  // other operand suspends it.
  if (parseNumericLiteral(ctx, ctx.fields().view(FIELD_OPERAND1))) {
    ctx.cpu.listingActive = ctx.expr.operand.value != 0 && ctx.options.listingRequested;
  } else {
    ctx.cpu.listingActive = false;
  }
}

void emitSizePrefix(AssemblyContext& ctx, std::uint8_t prefix) { emitCounted(ctx, prefix, 1); }

void emitLoadall(AssemblyContext& ctx) {
  const unsigned level = ctx.cpu.cpuMask & 0x00FC;
  if (level == 0x04 || level == 0x0C) {
    emitCounted(ctx, 0x0F, 1);
    emitCounted(ctx, 0x05, 1);
  } else if (level == 0x3C || level == 0x5C) {
    emitCounted(ctx, 0x0F, 1);
    emitCounted(ctx, 0x07, 1);
  } else {
    reportError(ctx, finalOnly(MSG_NEEDS_286_OR_386));
  }
}

void emitEnter(AssemblyContext& ctx) {
  emitCounted(ctx, 0xC8, 1);
  emitCounted(ctx, static_cast<std::uint32_t>(ctx.encode.operand1Value & 0xFFFF), 2);
  emitCounted(ctx, static_cast<std::uint32_t>(ctx.encode.operand2Value & 0xFF), 1);
}

void emitFarTransfer(AssemblyContext& ctx, std::uint8_t opcode) {
  const std::int64_t offset = ctx.encode.operand1Value;
  const Relocation& relocation = ctx.encode.operand1Relocation;
  emitCounted(ctx, opcode, 1);
  // The segment word is the one written, so only the offset of a label of this module can be
  // completed by the linker.
  if (relocation.kind == Relocation::Kind::External) {
    reportError(ctx, finalOnly(MSG_ILLEGAL_OPERAND_SIZE), "  (a far jump or call cannot reach an external in an object file)");
  } else {
    relocateNext(ctx, relocation, ctx.cpu.mode32 ? 4 : 2, false);
  }
  if (ctx.cpu.mode32) {
    emitCounted(ctx, static_cast<std::uint32_t>(offset), 4);
  } else {
    if (offset > 0xFFFF) reportError(ctx, finalOnly(MSG_DATA_TOO_LONG));
    emitCounted(ctx, static_cast<std::uint32_t>(offset & 0xFFFF), 2);
  }
  emitCounted(ctx, static_cast<std::uint32_t>(ctx.encode.operand2Value & 0xFFFF), 2);
}

}  // namespace velox
