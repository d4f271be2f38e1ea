// PROC with its USES list, ENDP, .NORET and the restore sequence before each return.
#include <cstdint>
#include <cstring>

#include "diag/report.h"
#include "directives/handlers.h"
#include "listing/code_buffer.h"
#include "symbols/symbol_table.h"

namespace velox {
namespace {

constexpr std::uint16_t CPU_186 = 0x0002;
constexpr std::uint16_t CPU_386 = 0x0010;

constexpr std::uint8_t PREFIX_OPSIZE = 0x66;
constexpr std::uint8_t ESCAPE_0F = 0x0F;

// Segment register fields (register number times 8).
constexpr std::uint16_t SREG_CS = 0x08;
constexpr std::uint16_t SREG_SS = 0x10;
constexpr std::uint16_t SREG_FS = 0x20;
constexpr std::uint16_t REG_SP = 4;

// The code one USES item adds: entry bytes in order, restore bytes in the order they are
// appended to the restore sequence (which is emitted backwards).
struct SaveCode {
  std::uint8_t entry[4] = {};
  int entryCount = 0;
  std::uint8_t restore[5] = {};
  int restoreCount = 0;

  void push(std::uint8_t byte) { entry[entryCount++] = byte; }
  void pop(std::uint8_t byte) { restore[restoreCount++] = byte; }
};

// The push-all items: their processor needs and code.
struct PushAllItem {
  const char* name;
  std::uint16_t needs;
  ErrorCode missing;
  bool dwords;  // PUSHAD rather than PUSHA
  bool flags;   // the flags too
};

constexpr PushAllItem PUSH_ALL_ITEMS[] = {
    {"ALL", CPU_186, MSG_NEEDS_186, false, false},
    {"ALLF", CPU_186, MSG_NEEDS_186, false, true},
    {"ALLD", CPU_386, MSG_NEEDS_386, true, false},
    {"ALLDF", CPU_386, MSG_NEEDS_386, true, true},
};

void putByte(AssemblyContext& ctx, std::uint8_t byte) {
  emitByte(ctx, byte);
  ctx.currentLoctr() += 1;
}

// PUSHA/PUSHAD, then PUSHF/PUSHFD; restored as POPF(D) and POPA(D), a NOP after each POPAD
// while the POPAD fix is on.
SaveCode pushAllCode(const AssemblyContext& ctx, const PushAllItem& item) {
  bool prefix = item.dwords && !ctx.cpu.mode32;
  SaveCode code;
  if (prefix) code.push(PREFIX_OPSIZE);
  code.push(0x60);
  if (item.flags) {
    if (prefix) code.push(PREFIX_OPSIZE);
    code.push(0x9C);
  }
  if (item.dwords && ctx.cpu.popadFix) code.pop(0x90);
  code.pop(0x61);
  if (prefix) code.pop(PREFIX_OPSIZE);
  if (item.flags) {
    code.pop(0x9D);
    if (prefix) code.pop(PREFIX_OPSIZE);
  }
  return code;
}

enum class ItemResult { Done, Skip, Stop };

// Works out the code of one register item; reports and answers Stop for what cannot be saved.
ItemResult registerCode(AssemblyContext& ctx, const char* item, SaveCode& code) {
  // Registers are taken straight from the builtins: the lookup would refuse a 32-bit register
  // before .386, which USES still saves after its own processor report.
  int index = findSymbolIndex(ctx.symbols, item);
  if (index < 0 || index >= static_cast<int>(BUILTIN_COUNT)) {
    if (!lookupSymbol(ctx, item)) {
      reportError(ctx, MSG_SYMBOL_NOT_DEFINED, item);
      return ItemResult::Stop;
    }
    index = ctx.symbols.lastFoundSymbol;
  }
  const SymbolEntry& symbol = ctx.symbols.records[static_cast<std::size_t>(index)];
  bool wide = (symbol.classBits & OP_32BIT) != 0;
  if (symbol.classBits & OP_WORD) {
    auto number = static_cast<std::uint8_t>(symbol.value & 0x0F);
    if (number == REG_SP && !wide) {
      reportError(ctx, MSG_TYPE_ILLEGAL);
      return ItemResult::Stop;
    }
    bool prefix = wide && !ctx.cpu.mode32;
    if (wide && !(ctx.cpu.cpuMask & CPU_386)) reportError(ctx, MSG_NEEDS_386);
    if (prefix) code.push(PREFIX_OPSIZE);
    code.push(static_cast<std::uint8_t>(0x50 + number));
    code.pop(static_cast<std::uint8_t>(0x58 + number));
    if (prefix) code.pop(PREFIX_OPSIZE);
    return ItemResult::Done;
  }
  if (symbol.classBits & OP_SREG) {
    std::uint16_t field = symbol.regField;
    if (field == SREG_SS || field == SREG_CS) {
      reportError(ctx, MSG_TYPE_ILLEGAL);
      return ItemResult::Stop;
    }
    if (field >= SREG_FS) {
      if (!(ctx.cpu.cpuMask & CPU_386)) reportError(ctx, MSG_NEEDS_386);
      code.push(ESCAPE_0F);
      code.push(static_cast<std::uint8_t>(field - 0x80));
      code.pop(static_cast<std::uint8_t>(field - 0x7F));
      code.pop(ESCAPE_0F);
    } else {
      code.push(static_cast<std::uint8_t>(field + 0x06));
      code.pop(static_cast<std::uint8_t>(field + 0x07));
    }
    return ItemResult::Done;
  }
  reportError(ctx, MSG_TYPE_ILLEGAL);
  return ItemResult::Stop;
}

ItemResult itemCode(AssemblyContext& ctx, const char* item, SaveCode& code) {
  for (const PushAllItem& pushAll : PUSH_ALL_ITEMS) {
    if (std::strcmp(item, pushAll.name) != 0) continue;
    if (!(ctx.cpu.cpuMask & pushAll.needs)) {
      reportError(ctx, pushAll.missing);
      return ItemResult::Skip;
    }
    code = pushAllCode(ctx, pushAll);
    return ItemResult::Done;
  }
  return registerCode(ctx, item, code);
}

// Saves the registers of the USES list; false when an item stopped the PROC handling.
bool processUsesList(AssemblyContext& ctx) {
  ProcState& proc = ctx.procs;
  proc.usesFlag = true;
  for (int index = FIELD_OPERAND3; index < FIELD_COUNT && !ctx.fields().empty(index); ++index) {
    SaveCode code;
    ItemResult result = itemCode(ctx, ctx.fields().text(index), code);
    if (result == ItemResult::Stop) return false;
    if (result == ItemResult::Skip) continue;
    // The restore sequence has a fixed size: a list that needs more is refused at the first
    // item that does not fit, before that item pushes anything.
    if (proc.restoreCount + code.restoreCount > static_cast<int>(RESTORE_CAPACITY)) {
      reportError(ctx, finalOnly(MSG_TOO_MANY_TOKENS));
      return false;
    }
    for (int i = 0; i < code.entryCount; ++i) putByte(ctx, code.entry[i]);
    for (int i = 0; i < code.restoreCount; ++i) proc.restoreSequence[proc.restoreCount++] = code.restore[i];
  }
  return true;
}

void rememberProcName(AssemblyContext& ctx) {
  std::string_view label = ctx.fields().view(FIELD_LABEL);
  std::size_t n = label.size() < ctx.procs.procName.size() - 1 ? label.size() : ctx.procs.procName.size() - 1;
  std::memcpy(ctx.procs.procName.data(), label.data(), n);
  ctx.procs.procName[n] = 0;
}

}  // namespace

void beginProc(AssemblyContext& ctx) {
  ProcState& proc = ctx.procs;
  proc.retSeen = false;
  proc.restoreCount = 0;
  rememberProcName(ctx);
  if (proc.insideProc) {
    reportError(ctx, finalOnly(MSG_NESTING_TOO_DEEP));
    return;
  }
  proc.insideProc = true;
  const StatementFields& fields = ctx.fields();
  if (!fields.is(FIELD_OPERAND1, "NEAR") && !fields.is(FIELD_OPERAND1, "FAR")) {
    reportError(ctx, finalOnly(MSG_NEAR_OR_FAR_EXPECTED));
    return;
  }
  if (fields.is(FIELD_OPERAND2, "USES")) {
    if (!processUsesList(ctx)) return;
  } else if (!fields.empty(FIELD_OPERAND2)) {
    reportError(ctx, MSG_TYPE_ILLEGAL);
  }
  if (!fields.empty(FIELD_LABEL) && lookupSymbol(ctx, fields.view(FIELD_LABEL))) {
    bool inCode = (ctx.segments.segmentFlags & SEG_CODE_CURRENT) != 0;
    ctx.symbols.records[ctx.symbols.lastFoundSymbol].classBits |= inCode ? OP_CODESEG : OP_DATASEG;
  }
}

void endProc(AssemblyContext& ctx) {
  ProcState& proc = ctx.procs;
  if (!proc.retSeen) {
    reportError(ctx, finalOnly(MSG_NEED_RET_BEFORE_ENDP));
    return;
  }
  if (proc.insideProc) {
    proc.insideProc = false;
  } else {
    reportError(ctx, MSG_ENDP_WITHOUT_PROC);
  }
  const StatementFields& fields = ctx.fields();
  if (!fields.empty(FIELD_LABEL) && fields.view(FIELD_LABEL) != std::string_view(proc.procName.data()))
    reportError(ctx, MSG_ENDP_LABEL_MISMATCH);
}

void emitRestoreSequence(AssemblyContext& ctx) {
  ProcState& proc = ctx.procs;
  proc.retSeen = true;
  if (!proc.usesFlag || !proc.insideProc) return;
  // Both passes advance by the same count; only the final pass keeps the bytes.
  for (int i = proc.restoreCount - 1; i >= 0; --i) putByte(ctx, proc.restoreSequence[static_cast<std::size_t>(i)]);
}

void noRet(AssemblyContext& ctx) { emitRestoreSequence(ctx); }

}  // namespace velox
