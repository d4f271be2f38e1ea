// Statement processing: evaluate the operands, take the return path, find the opcode row, check
// the processor level, and hand over to the encoder or to the directive dispatcher.
#include "encode/statement.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <string_view>

#include "diag/report.h"
#include "directives/dispatch.h"
#include "directives/handlers.h"
#include "encode/encoder.h"
#include "encode/opcode_table.h"
#include "expr/memory_operand.h"
#include "expr/operand.h"
#include "listing/code_buffer.h"

namespace velox {

namespace {

// Segment overrides collected while the operands were evaluated go out ahead of a directive's or a
// return's own bytes.
void flushPendingPrefixes(AssemblyContext& ctx) {
  for (std::uint8_t i = 0; i < ctx.expr.pendingPrefixCount; ++i) {
    emitByte(ctx, ctx.expr.pendingPrefixes[i]);
    ctx.currentLoctr() += 1;
  }
  ctx.expr.pendingPrefixCount = 0;
}

void takeReturnPath(AssemblyContext& ctx, std::string_view mnemonic) {
  const EncodeState& e = ctx.encode;
  const bool isInterruptReturn = mnemonic == "IRET" || mnemonic == "IRETD";
  const bool popCount = (e.operand1Class & OP_IMM) != 0;
  ctx.procs.retSeen = true;
  if (isInterruptReturn && popCount) {
    // There is no interrupt return with a pop count: the statement is refused and occupies
    // no bytes in either pass.
    reportError(ctx, finalOnly(MSG_ILLEGAL_IRET));
    ctx.expr.pendingPrefixCount = 0;
    return;
  }
  flushPendingPrefixes(ctx);
  if (ctx.procs.insideProc && ctx.procs.usesFlag) emitRestoreSequence(ctx);
  if ((mnemonic == "IRETD" && !ctx.cpu.mode32) || (mnemonic == "IRET" && ctx.cpu.mode32)) {
    emitByte(ctx, 0x66);
    ctx.currentLoctr() += 1;
  }
  if (popCount) {
    emitByte(ctx, mnemonic == "RET" ? 0xC2 : 0xCA);
    emitWord(ctx, static_cast<std::uint32_t>(e.operand1Value & 0xFFFF));
    ctx.currentLoctr() += 3;
    return;
  }
  emitByte(ctx, mnemonic == "RET" ? 0xC3 : mnemonic == "RETF" ? 0xCB : 0xCF);
  ctx.currentLoctr() += 1;
}

int lowestBit(std::uint32_t v) {
  for (int b = 0; b < 32; ++b) {
    if ((v >> b) & 1) return b;
  }
  return 12;
}

// The FLD row is written for a register operand; FLD ST(i) is the coprocessor register form the
// encoder gives it, so a coprocessor register is searched as that row's register operand.
// FADD ST(i),ST and FDIV ST(i),ST: their rows are written for ST as destination, and the encoder
// gives the register-destination form (DCh) when operand 1 is ST(i). FADDP ST(i),ST is the row's
// FADDP ST,ST(i) (DEh C0h+i) written the way the other popping forms are.
bool findCoprocessorForm(AssemblyContext& ctx) {
  EncodeState& e = ctx.encode;
  const StatementFields& f = ctx.fields();
  if (f.is(FIELD_MNEMONIC, "FLD") && (e.operand1Class & (OP_ST0 | OP_STI)) != 0 && e.operand2Class == OP_NONE) {
    const OperandClass saved = e.operand1Class;
    e.operand1Class = OP_WORD;
    const bool found = findOpcode(ctx);
    e.operand1Class = saved;
    return found;
  }
  if ((e.operand1Class & OP_STI) == 0 || (e.operand2Class & OP_ST0) == 0) return false;
  if (f.is(FIELD_MNEMONIC, "FADD") || f.is(FIELD_MNEMONIC, "FDIV")) {
    const OperandClass saved = e.operand1Class;
    e.operand1Class = OP_ST0;
    const bool found = findOpcode(ctx);
    e.operand1Class = saved;
    return found;
  }
  if (f.is(FIELD_MNEMONIC, "FADDP")) {
    std::swap(e.operand1Class, e.operand2Class);
    std::swap(e.operand1Value, e.operand2Value);
    std::swap(e.operand1RegField, e.operand2RegField);
    return findOpcode(ctx);
  }
  return false;
}

// A repeat, lock or segment prefix written in front of its instruction on the same line (REP
// MOVSB, LOCK INCW [BX], ES: LODSB): the prefix goes out ahead of the instruction's bytes, like
// a segment override in an operand, and the instruction is processed as if written alone. Size
// words the scanner folded into the prefix's mnemonic (LOCK INC WORD [BX] reaches here as LOCKW
// INC [BX]) belong to the instruction. A refused instruction drops its prefix too, so it
// occupies no bytes.
bool splitOneLinePrefix(AssemblyContext& ctx) {
  struct LinePrefix {
    std::string_view name;
    std::uint8_t code;
  };
  // Longer names first, so that REPNE is not read as REP with a suffix.
  static constexpr LinePrefix LINE_PREFIXES[] = {
      {"REPNZ", 0xF2}, {"REPNE", 0xF2}, {"REPZ", 0xF3}, {"REPE", 0xF3}, {"REP", 0xF3}, {"LOCK", 0xF0},
      {"CS:", 0x2E},   {"DS:", 0x3E},   {"ES:", 0x26},  {"SS:", 0x36},  {"FS:", 0x64}, {"GS:", 0x65},
  };
  StatementFields& f = ctx.fields();
  const char first = f.text(FIELD_OPERAND1)[0];
  if (first < 'A' || first > 'Z') return false;  // no instruction name follows
  const std::string_view mnemonic = f.view(FIELD_MNEMONIC);
  for (const LinePrefix& p : LINE_PREFIXES) {
    if (!mnemonic.starts_with(p.name)) continue;
    const std::string_view suffix = mnemonic.substr(p.name.size());
    if (suffix.find_first_not_of("BWDFQN") != std::string_view::npos) return false;
    char sizeLetters[8] = {};
    if (suffix.size() >= sizeof sizeLetters) return false;
    // FS and GS exist from the 386 on; without it the prefix row reports that.
    if ((p.code == 0x64 || p.code == 0x65) && (ctx.cpu.cpuMask & 0xF0) == 0) return false;
    suffix.copy(sizeLetters, suffix.size());
    f.remove(FIELD_MNEMONIC);
    const std::size_t length = std::strlen(f.text(FIELD_MNEMONIC));
    if (length + std::strlen(sizeLetters) < FIELD_SIZE) std::strcat(f.text(FIELD_MNEMONIC), sizeLetters);
    ctx.expr.pendingPrefixes[ctx.expr.pendingPrefixCount++] = p.code;
    return true;
  }
  return false;
}

// Several prefixes may stand in a row (REP SS: MOVSB); the operands' overrides keep a place.
void splitLinePrefixes(AssemblyContext& ctx) {
  while (ctx.expr.pendingPrefixCount + 2 < PENDING_PREFIX_CAPACITY && splitOneLinePrefix(ctx)) {
  }
}

// JMPN with a plain name jumps to that name, whatever kind of label it is: in pass 1 a name
// defined later can only be read as a jump target, so a data label must select the same row in
// the final pass. A jump through memory is written with brackets (JMP NEAR [TABLE]).
bool isPlainName(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    const bool nameChar = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '@' ||
                          c == '$' || c == '?' || c == '.';
    if (!nameChar) return false;
  }
  return true;
}

// CALL [HOOK], JMP [RESUME], JMP CS:[V]: an operand written in brackets is memory, and the
// transfer goes through it (FF /2, FF /4) as with CALLN and JMPN. A plain name stays a direct
// jump: pass 1 cannot tell a data label defined later from a code label.
bool findTransferThroughMemory(AssemblyContext& ctx) {
  const StatementFields& f = ctx.fields();
  const EncodeState& e = ctx.encode;
  const char* indirectForm = f.is(FIELD_MNEMONIC, "JMP") ? "JMPN" : f.is(FIELD_MNEMONIC, "CALL") ? "CALLN" : nullptr;
  if (indirectForm == nullptr || f.text(FIELD_OPERAND1)[0] != '[' || (e.operand1Class & OP_MEM) == 0) return false;
  const int row = findOpcodeRow(indirectForm, e.operand1Class, e.operand2Class, f.view(FIELD_OPERAND3));
  if (row < 0) return false;
  ctx.encode.currentRow = static_cast<std::uint32_t>(row);
  ctx.encode.currentEncodeFlags = opcodeRow(static_cast<std::size_t>(row)).encodeFlags;
  return true;
}

bool isKnownMnemonic(std::string_view mnemonic) {
  const auto named = [&](const OpcodeEntry& row) { return !row.name.empty() && row.name == mnemonic; };
  const auto table = opcodeTable();
  const auto supplement = supplementaryTable();
  return std::any_of(table.begin(), table.end(), named) || std::any_of(supplement.begin(), supplement.end(), named);
}

// The first row of either table that fits, or -1.
int findAnyRow(std::string_view mnemonic, OperandClass operand1, OperandClass operand2, std::string_view thirdOperand) {
  const int row = findOpcodeRow(mnemonic, operand1, operand2, thirdOperand);
  return row >= 0 ? row : findSupplementaryRow(mnemonic, operand1, operand2, thirdOperand);
}

bool isInstructionRow(int row) { return row >= 0 && opcodeRow(static_cast<std::size_t>(row)).isInstruction(); }

// Some row fits once the mnemonic names the operand size (MOV [VAR],5 as MOVB or MOVW).
bool fitsWithSizeLetter(AssemblyContext& ctx, std::string_view mnemonic) {
  const EncodeState& e = ctx.encode;
  char sized[FIELD_SIZE + 1];
  if (mnemonic.size() + 1 >= sizeof sized) return false;
  mnemonic.copy(sized, mnemonic.size());
  for (const char letter : {'B', 'W'}) {
    sized[mnemonic.size()] = letter;
    const std::string_view name(sized, mnemonic.size() + 1);
    if (isInstructionRow(findAnyRow(name, e.operand1Class, e.operand2Class, ctx.fields().view(FIELD_OPERAND3)))) return true;
  }
  return false;
}

// Some row fits once the constant is taken as a byte (MOV AL,300): the value does not fit.
bool fitsAsByteConstant(AssemblyContext& ctx, std::string_view mnemonic) {
  const EncodeState& e = ctx.encode;
  const OperandClass asByte = OP_IMM8 | OP_SIMM8;
  const auto widened = [&](OperandClass c) { return (c & OP_IMM) != 0 && (c & OP_IMM8) == 0 ? c | asByte : c; };
  const OperandClass c1 = widened(e.operand1Class);
  const OperandClass c2 = widened(e.operand2Class);
  if (c1 == e.operand1Class && c2 == e.operand2Class) return false;
  return isInstructionRow(findAnyRow(mnemonic, c1, c2, ctx.fields().view(FIELD_OPERAND3)));
}

// No row fits the statement: say why, as far as that can be told.
void reportNoRow(AssemblyContext& ctx, std::string_view mnemonic) {
  const EncodeState& e = ctx.encode;
  if (!isKnownMnemonic(mnemonic)) {
    char text[FIELD_SIZE + 48];
    std::snprintf(text, sizeof text, ": %.*s is not an instruction or directive", static_cast<int>(mnemonic.size()), mnemonic.data());
    reportError(ctx, finalOnly(MSG_SYNTAX_ERROR), text);
    return;
  }
  const char last = mnemonic.empty() ? 0 : mnemonic.back();
  const bool sizeNamed = last == 'W' || last == 'B' || last == 'D';
  // After a message about an operand (an undefined name) its class says nothing about the size.
  const bool operandsReported = ctx.diag.shownCount != 0;
  if ((e.operand2Class & (OP_MODRM | OP_MEM)) != 0 && !sizeNamed) {
    reportError(ctx, finalOnly(MSG_SYNTAX_ERROR));
    reportError(ctx, diagnostic(finalOnly(MSG_SPECIFY_SIZE)));
  } else if (operandsReported) {
    reportError(ctx, finalOnly(MSG_SYNTAX_ERROR));
  } else if (fitsAsByteConstant(ctx, mnemonic)) {
    reportError(ctx, finalOnly(MSG_DATA_TOO_LONG));
  } else if (!sizeNamed && fitsWithSizeLetter(ctx, mnemonic)) {
    reportError(ctx, finalOnly(MSG_OPERAND_MUST_HAVE_SIZE));
  } else {
    reportError(ctx, finalOnly(MSG_SYNTAX_ERROR));
  }
}

// The data definitions read their operand fields again themselves (DW HIGH X, LOW Y).
bool readsOwnOperandFields(std::string_view mnemonic) {
  return mnemonic == "DB" || mnemonic == "DW" || mnemonic == "DD" || mnemonic == "DF" || mnemonic == "DQ" || mnemonic == "DT";
}

}  // namespace

void processStatement(AssemblyContext& ctx) {
  StatementFields& f = ctx.fields();
  EncodeState& e = ctx.encode;
  OperandInfo& op = ctx.expr.operand;

  // One set of memory-addressing fields per statement.
  op.dispClass = OP_NONE;
  op.displacement = 0;
  op.baseIndexRegs = 0;
  op.registerCount = 0;
  op.scaleCode = 0;
  op.dispRelocation = {};
  ctx.expr.pendingPrefixCount = 0;
  splitLinePrefixes(ctx);
  ctx.expr.deferOverrides = true;
  ctx.expr.keepKeywordFields = readsOwnOperandFields(f.view(FIELD_MNEMONIC));
  // The structure-instance directive names a structure, which is no number (I3 ST NOSUCH).
  ctx.expr.hexHint = !f.is(FIELD_MNEMONIC, "ST");

  applySegmentOverride(ctx, f.text(FIELD_OPERAND1));
  ctx.expr.forwardReference = false;
  evaluateOperand(ctx, f.text(FIELD_OPERAND1), FIELD_OPERAND1, false);
  e.operand1Forward = ctx.expr.forwardReference && !ctx.finalPass();
  e.operand1Class = op.classBits & OP_MATCH_MASK;
  e.operand1Value = op.value;
  e.operand1RegField = static_cast<std::int16_t>(op.regField);
  e.operand1Relocation = op.relocation;
  e.operand2Relocation = {};
  if (e.operand1Class == OP_MEM && f.is(FIELD_MNEMONIC, "JMPN") && isPlainName(f.view(FIELD_OPERAND1))) e.operand1Class |= OP_NEAR;
  if (f.is(FIELD_OPERAND1, "OFFSET")) f.text(FIELD_OPERAND2)[0] = 0;

  const std::string_view mnemonic = f.view(FIELD_MNEMONIC);
  if (mnemonic == "RET" && !ctx.procs.insideProc && (ctx.segments.segmentFlags & SEG_START) != 0) {
    reportError(ctx, finalOnly(MSG_RET_AFTER_START));
  }
  if (mnemonic == "RET" || mnemonic == "RETF" || mnemonic == "IRET" || mnemonic == "IRETD") {
    ctx.expr.deferOverrides = false;
    ctx.expr.keepKeywordFields = false;
    ctx.expr.hexHint = true;
    takeReturnPath(ctx, mnemonic);
    return;
  }

  applySegmentOverride(ctx, f.text(FIELD_OPERAND2));
  if (evaluateOperand(ctx, f.text(FIELD_OPERAND2), FIELD_OPERAND2, false)) {
    e.operand2Class = op.classBits & OP_MATCH_MASK;
    e.operand2Value = op.value;
    e.operand2RegField = static_cast<std::int16_t>(op.regField);
    e.operand2Relocation = op.relocation;
  } else {
    // The encoder's size tests look at both values, so an absent operand 2 repeats operand 1.
    e.operand2Class = op.classBits;
    e.operand2Value = e.operand1Value;
    e.operand2RegField = e.operand1RegField;
  }
  ctx.expr.deferOverrides = false;
  ctx.expr.keepKeywordFields = false;
  ctx.expr.hexHint = true;

  if (!findTransferThroughMemory(ctx) && !findOpcode(ctx) && !findCoprocessorForm(ctx) && !findSupplementaryOpcode(ctx)) {
    ctx.expr.pendingPrefixCount = 0;
    if (ctx.finalPass()) reportNoRow(ctx, mnemonic);
    return;
  }
  const OpcodeEntry& row = opcodeRow(e.currentRow);
  const std::uint32_t required = row.cpuFlags & REQ_LEVEL_MASK;
  if ((required & ~static_cast<std::uint32_t>(ctx.cpu.cpuMask)) != 0) {
    // Refused in every pass: nothing is emitted and the location counter stays.
    ctx.expr.pendingPrefixCount = 0;
    reportError(ctx, finalOnly(cpuRequirementMessage(lowestBit(required))));
    return;
  }
  e.currentEncodeFlags = row.encodeFlags;
  if (row.isInstruction()) {
    encodeInstruction(ctx);
  } else {
    flushPendingPrefixes(ctx);
    dispatchDirective(ctx, row.code);
  }
}

}  // namespace velox
