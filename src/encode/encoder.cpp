// The instruction encoder. It builds one InstructionRecord (prefixes, escapes, opcode, ModR/M,
// SIB, displacement, relative target, immediates) from the current row and the operand slots, and
// one emit routine counts the record into the location counter and stores its bytes. Both passes
// run the same code, so they cannot disagree on a statement's length.
#include "encode/encoder.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "diag/report.h"
#include "encode/opcode_table.h"
#include "expr/operand.h"
#include "listing/code_buffer.h"

namespace velox {

namespace {

bool fitsSignedByte(std::int64_t v) { return v >= -128 && v <= 127; }
bool fitsWord(std::int64_t v) { return v >= -0x8000 && v <= 0xFFFF; }
bool is32BitRegister(OperandClass c) { return (c & (OP_WORD | OP_32BIT)) == (OP_WORD | OP_32BIT); }
bool above16Bits(std::int64_t v) { return ((static_cast<std::uint64_t>(v) >> 16) & 0xFFFF) != 0; }
// A 32-bit address in 16-bit code reaches beyond the 64K segment only with a displacement above
// FFFFh; a negative one ([EBX-4]) counts down from its register.
bool beyond16BitOffsets(std::int64_t displacement) { return displacement > 0xFFFF; }
// target - origin, wrapping like the address arithmetic it stands for: a constant operand may be
// any 64-bit value, and the difference must not overflow.
std::int64_t distance(std::int64_t target, std::uint64_t origin) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(target) - origin);
}

// The lists are constant arrays: a braced list would be built anew at every call.
template <std::size_t N>
bool nameIn(std::string_view name, const std::string_view (&names)[N]) {
  if (name.empty()) return false;
  // The first letter decides most comparisons without a call to compare the whole names.
  for (std::string_view n : names) {
    if (n.size() == name.size() && n[0] == name[0] && n == name) return true;
  }
  return false;
}

// Rows that never take the operand-size prefix although they need a 386 and have no operands.
bool neverOperandPrefix(std::string_view name) {
  static constexpr std::string_view names[] = {"CPUID", "LFENCE", "SFENCE", "MFENCE", "SYSENTER", "SYSEXIT", "INVD",
                                               "WRMSR", "WBINVD", "RSM", "RDMSR", "RDPMC", "RDTSC", "CLTS", "FS:",
                                               "GS:", "ICEBP"};
  return nameIn(name, names);
}

// In 32-bit code these 16-bit forms without operands keep their 66h (without it PUSHA would
// push the 32-bit registers).
bool wordFormIn32BitCode(std::string_view name) {
  static constexpr std::string_view names[] = {"STOSW", "LODSW", "INSW", "OUTSW", "MOVSW", "CMPSW", "SCASW", "CBW",
                                               "CWD", "PUSHA", "POPA", "PUSHF", "POPF", "LEAVE"};
  return nameIn(name, names);
}

// Register sizes: 1 byte, 2 word, 4 doubleword; 0 when the operand is no general register.
int generalRegisterSize(OperandClass c) {
  if ((c & OP_BYTE) != 0) return 1;
  if ((c & OP_WORD) != 0) return (c & OP_32BIT) != 0 ? 4 : 2;
  return 0;
}

// Instructions whose operand size the 66h prefix does not change: in 32-bit code they get none.
bool sizeFixedIn32BitCode(const OpcodeEntry& row, const EncodeState& e) {
  const std::string_view name = row.name;
  if ((row.cpuFlags & (REQ_87 | REQ_187 | REQ_287 | REQ_387 | ESC_9B | ESC_DB)) != 0) return true;
  if ((row.cpuFlags & ESC_0F) == 0 && row.code >= 0xD8 && row.code <= 0xDF) return true;  // coprocessor register forms
  static constexpr std::string_view names[] = {"ARPL", "LLDT", "LLDTW", "LTR", "LTRW", "LMSW", "LMSWW", "VERR",
                                               "VERRW", "VERW", "VERWW", "INVLPGW"};
  if (nameIn(name, names)) return true;
  if (name == "SMSWW" || name == "SMSW") return generalRegisterSize(e.operand1Class) == 0;  // SMSW to memory stores a word
  // IN and OUT: the size is that of the accumulator, not of the port register DX.
  if (name == "IN") return (e.operand1Class & OP_AL) != 0;
  if (name == "OUT") return (e.operand2Class & OP_AL) != 0;
  return false;
}

// The low 16 bits of v, sign-extended, emitted as one byte; 78h when it does not fit a byte.
std::uint8_t immediateByte(AssemblyContext& ctx, std::int64_t v) {
  const std::int64_t low = static_cast<std::int16_t>(v & 0xFFFF);
  if (low < -128 || low > 255) reportError(ctx, finalOnly(MSG_DATA_TOO_LONG));
  return static_cast<std::uint8_t>(low & 0xFF);
}


// 1, 2 or 4 when the mnemonic is another mnemonic with a size letter B, W or D appended (ADDB,
// INCW, MOVZXB, SHLD as the doubleword shift); 0 otherwise (SBB, CMOVB, XADD).
int mnemonicSizeSuffix(std::string_view mnemonic) {
  if (mnemonic == "LLDTW") return 2;  // the only form of LLDT
  if (mnemonic.size() < 3) return 0;
  const char last = mnemonic.back();
  const int size = last == 'B' ? 1 : last == 'W' ? 2 : last == 'D' ? 4 : 0;
  if (size == 0) return 0;
  const std::string_view base = mnemonic.substr(0, mnemonic.size() - 1);
  const auto table = opcodeTable();
  const auto it = std::lower_bound(table.begin(), table.end() - 1, base,
                                   [](const OpcodeEntry& row, std::string_view name) { return row.name < name; });
  return it != table.end() - 1 && it->name == base && it->isInstruction() ? size : 0;
}

bool memoryOnly(std::string_view mnemonic) {
  static constexpr std::string_view names[] = {"LEA", "LDS", "LES", "LFS", "LGS", "LSS", "BOUND", "LGDTF", "SGDTF",
                                               "LIDTF", "SIDTF", "CMPX8BQ", "JMPF", "CALLF", "CALLD", "INVLPGW",
                                               "FXSAVE", "FXRSTOR", "LDMXCSR", "STMXCSR", "CLFLUSH"};
  return nameIn(mnemonic, names);
}

bool isCoprocessorRegister(OperandClass c) { return (c & (OP_ST0 | OP_STI)) != 0; }
int coprocessorIndex(OperandClass c, std::int64_t value) { return (c & OP_ST0) != 0 ? 0 : static_cast<int>(value & 7); }

// The arithmetic coprocessor rows that accept a register on either side.
bool isCoprocessorPairRow(const OpcodeEntry& row) {
  const OperandClass both = OP_ST0 | OP_STI;
  return (row.operand1Classes & both) == both && (row.operand2Classes & both) == both;
}

// Statement processing lets FADD ST(i),ST and FDIV ST(i),ST reach their D8h rows, whose
// operand 1 is written for ST alone; they encode like the rows with a register on either side.
bool encodesAsCoprocessorPair(const OpcodeEntry& row, const EncodeState& e) {
  const bool specifiedRegisterRow = (row.cpuFlags & REQ_LEVEL_MASK) == 0;  // the other D8h rows need a coprocessor setting
  return isCoprocessorPairRow(row) || (row.code == 0xD8 && specifiedRegisterRow && (e.operand1Class & OP_STI) != 0);
}

// Statements the table accepts whose bytes would mean another instruction; refused in every
// pass (they occupy no bytes) and reported in the final pass. Returns the message number or 0.
ErrorCode refusal(AssemblyContext& ctx, const OpcodeEntry& row) {
  const EncodeState& e = ctx.encode;
  const std::string_view mnemonic = ctx.fields().view(FIELD_MNEMONIC);
  // SHLD/SHRD register forms exist only with a count.
  if (row.thirdOperand != 0 && ctx.fields().empty(FIELD_OPERAND3)) return MSG_SYNTAX_ERROR;
  // General registers of different sizes: the rows meant for 32-bit addressing would take them
  // as another operation. Sign/zero extension, port access and CL counts mix sizes by nature.
  const int size1 = generalRegisterSize(e.operand1Class);
  const int size2 = generalRegisterSize(e.operand2Class);
  if (size1 != 0 && size2 != 0 && size1 != size2) {
    const bool extension = mnemonic.starts_with("MOVSX") || mnemonic.starts_with("MOVZX");
    const bool port = mnemonic == "IN" || mnemonic == "OUT";
    const bool count = (e.operand2Class & OP_CL) != 0 && (row.encodeFlags & ENC_CL_PLUS2) != 0;
    if (!extension && !port && !count) return MSG_OPERAND_TYPES_MUST_MATCH;
  }
  // A size written in the mnemonic (ADCB, ADDW, SHLD) must be that of a register r/m operand:
  // the rows for memory accept registers too, and would silently change the operation's size.
  const int suffixSize = mnemonicSizeSuffix(mnemonic);
  if (suffixSize != 0 && row.thirdOperand == 0) {
    const int rmSize = generalRegisterSize((row.encodeFlags & ENC_RM_IS_OP2) != 0 ? e.operand2Class : e.operand1Class);
    if (rmSize != 0 && rmSize != suffixSize) return MSG_OPERAND_TYPES_MUST_MATCH;
  }
  // The port register is DX.
  if ((mnemonic == "IN" && generalRegisterSize(e.operand2Class) != 0 && e.operand2Value != 0xC2) ||
      (mnemonic == "OUT" && generalRegisterSize(e.operand1Class) != 0 && e.operand1Value != 0xC2)) {
    return MSG_TYPE_ILLEGAL;
  }
  // Segment registers move to and from word registers; LMSW loads a word.
  if (((e.operand1Class & (OP_CS | OP_SREG)) != 0 && size2 == 1) || ((e.operand2Class & (OP_CS | OP_SREG)) != 0 && size1 == 1)) return MSG_OPERAND_TYPES_MUST_MATCH;
  if ((mnemonic == "LMSW" || mnemonic == "LMSWW") && size1 == 4) return MSG_OPERAND_TYPES_MUST_MATCH;
  // There is no byte push: the register-and-memory row of PUSHB pushes a word.
  if (mnemonic == "PUSHB" && (e.operand1Class & OP_IMM) == 0) return MSG_TYPE_ILLEGAL;
  // Near jumps and calls through a register take a word register.
  static constexpr std::string_view nearTransfers[] = {"JMP", "JMPN", "JMPS", "CALL", "CALLN"};
  if (nameIn(mnemonic, nearTransfers) && generalRegisterSize(e.operand1Class) == 1) return MSG_OPERAND_TYPES_MUST_MATCH;
  // Instructions that address memory: a register in their r/m place has no meaning.
  if (memoryOnly(mnemonic) && generalRegisterSize((row.encodeFlags & ENC_RM_IS_OP2) != 0 ? e.operand2Class : e.operand1Class) != 0) {
    return MSG_TYPE_ILLEGAL;
  }
  // A real constant is an immediate only as the four bytes of a doubleword operation (its
  // value as an integer is 0, which would be emitted instead).
  const OperandClass reals = OP_REAL4 | OP_REAL8 | OP_REAL10;
  if (((e.operand1Class | e.operand2Class) & reals) != 0) {
    const bool dwordImmediate = (e.operand2Class & OP_REAL4) != 0 && (row.encodeFlags & ENC_IMM_SIZED) != 0 &&
                                (is32BitRegister(e.operand1Class) || (row.cpuFlags & DWORD_FORM) != 0);
    if (!dwordImmediate || ((e.operand1Class | e.operand2Class) & (OP_REAL8 | OP_REAL10)) != 0) return MSG_TYPE_ILLEGAL;
  }
  // ST(i),ST(j) without ST(0): the coprocessor has no such form.
  if (isCoprocessorPairRow(row) && coprocessorIndex(e.operand1Class, e.operand1Value) != 0 &&
      coprocessorIndex(e.operand2Class, e.operand2Value) != 0) {
    return MSG_SYNTAX_ERROR;
  }
  // The coprocessor's memory forms (a row whose code is the escape byte) take no general
  // register: its ModR/M byte would name another instruction. FSTSW AX has a row of its own.
  if ((row.cpuFlags & (REQ_87 | REQ_187 | REQ_287 | REQ_387)) != 0 && (row.cpuFlags & ESC_0F) == 0 && row.code >= 0xD8 &&
      row.code <= 0xDF && (row.operand1Classes & OP_ACC) == 0 && generalRegisterSize(e.operand1Class) != 0) {
    return MSG_TYPE_ILLEGAL;
  }
  // The load row adds a coprocessor register number; a general register would give other bytes.
  if ((row.encodeFlags & ENC_ADD_ST) != 0 && !isCoprocessorRegister(e.operand1Class)) return MSG_SYNTAX_ERROR;
  return 0;
}

void addSized(InstructionRecord& r, std::int64_t v, int size, const Relocation& relocation = {}) {
  r.addRelocatedTail(static_cast<std::uint64_t>(v), size, relocation);
}

bool external(const Relocation& relocation) { return relocation.kind == Relocation::Kind::External; }

// The ModR/M byte with SIB byte and displacement, or the direct-address form.
void buildModrm(AssemblyContext& ctx, const OpcodeEntry& row, bool addr32) {
  EncodeState& e = ctx.encode;
  InstructionRecord& r = e.record;
  const OperandInfo& op = ctx.expr.operand;
  const std::uint32_t flags = e.currentEncodeFlags;
  const bool rev = (flags & ENC_RM_IS_OP2) != 0;
  std::int64_t reg1 = e.operand1RegField;
  std::int64_t reg2 = e.operand2RegField;
  if ((flags & ENC_MODRM_DIGIT) != 0) {
    const std::int64_t digit = flags & ENC_MODRM_TEMPLATE;
    (rev ? reg1 : reg2) = digit;
  }
  r.hasModrm = true;

  if (encodesAsCoprocessorPair(row, e)) {
    // The operation written: ST(0) as destination uses D8h, ST(i) as destination DCh, where
    // the subtractions and divisions swap their /digit.
    const int templateDigit = static_cast<int>((flags & ENC_MODRM_TEMPLATE) >> 3) & 7;
    const int d8Digit = row.code == 0xDC ? (templateDigit ^ 1) : templateDigit;
    const int i1 = coprocessorIndex(e.operand1Class, e.operand1Value);
    const int i2 = coprocessorIndex(e.operand2Class, e.operand2Value);
    if (i1 == 0) {
      r.opcode = 0xD8;
      r.modrm = static_cast<std::uint8_t>(0xC0 + d8Digit * 8 + i2);
    } else {
      r.opcode = 0xDC;
      r.modrm = static_cast<std::uint8_t>(0xC0 + (d8Digit >= 4 ? (d8Digit ^ 1) : d8Digit) * 8 + i1);
    }
    return;
  }

  if (((e.operand1Class | e.operand2Class) & OP_MEM) != 0) {
    const bool op1IsAddress = (e.operand1Class & OP_MEM) != 0;
    const std::int64_t address = op1IsAddress ? e.operand1Value : e.operand2Value;
    const bool wide = ctx.cpu.mode32 || above16Bits(address);
    // mod 00 with r/m 110 (16-bit address) or r/m 101 (32-bit address, after 67h in 16-bit code).
    r.modrm = static_cast<std::uint8_t>((wide ? 5 : 6) + (op1IsAddress ? reg2 : reg1));
    addSized(r, address, wide ? 4 : 2, op1IsAddress ? e.operand1Relocation : e.operand2Relocation);
    return;
  }

  // Only the low byte counts; the operand value may be any constant.
  r.modrm = static_cast<std::uint8_t>(
      (rev ? static_cast<std::uint64_t>(reg1) + static_cast<std::uint64_t>(e.operand2Value)
           : static_cast<std::uint64_t>(reg2) + static_cast<std::uint64_t>(e.operand1Value)) & 0xFF);
  const std::uint16_t b = op.baseIndexRegs;
  const std::uint16_t n = op.registerCount;
  const std::uint8_t s = op.scaleCode;
  if (b == 0 && n == 0) {
    // 16-bit forms: the r/m code came with the operand value.
  } else if (b == 0x24) {
    r.hasSib = true;
    r.sib = 0x24;
  } else if (n == 1 && s != 0) {
    // Scaled index without base: always a 4-byte displacement, mod 00.
    r.hasSib = true;
    r.sib = static_cast<std::uint8_t>((s << 6) + ((b & 7) << 3) + 5);
    if (!ctx.cpu.mode32 && beyond16BitOffsets(op.displacement)) reportError(ctx, finalOnly(MSG_NOT_IN_16BIT_MODE));
    r.dispSize = 4;
    r.displacement = op.dispClass == OP_NONE ? 0 : op.displacement;
    r.dispRelocation = op.dispRelocation;
    return;
  } else if (n == 1) {
    r.modrm = static_cast<std::uint8_t>((r.modrm & ~7) | (b & 7));
  } else {
    r.hasSib = true;
    r.sib = static_cast<std::uint8_t>((s << 6) + ((b & 7) << 3) + ((b >> 8) & 7));
  }
  if (op.dispClass == OP_NONE) return;
  r.displacement = op.displacement;
  r.dispRelocation = op.dispRelocation;
  if (fitsSignedByte(op.displacement) && (op.dispClass & OP_MEM) == 0) {
    r.modrm = static_cast<std::uint8_t>(r.modrm + 0x40);
    r.dispSize = 1;
  } else {
    r.modrm = static_cast<std::uint8_t>(r.modrm + 0x80);
    if (addr32) {
      // Counted and written in both cases, so that the bytes stay where the counter says.
      if (!ctx.cpu.mode32 && beyond16BitOffsets(op.displacement)) reportError(ctx, finalOnly(MSG_NOT_IN_16BIT_MODE));
      r.dispSize = 4;
    } else {
      // A 16-bit address has a 16-bit displacement; more would be cut off.
      if (!fitsWord(op.displacement)) reportError(ctx, finalOnly(MSG_NOT_IN_16BIT_MODE));
      r.dispSize = 2;
    }
  }
}

// The immediate of a three-operand form (IMUL r,r/m,imm; SHLD/SHRD r/m,r,imm or CL).
void buildThirdOperand(AssemblyContext& ctx, const OpcodeEntry& row) {
  EncodeState& e = ctx.encode;
  InstructionRecord& r = e.record;
  if (row.thirdOperand == 0) return;
  const OperandInfo& op = ctx.expr.operand;
  if (!evaluateOperand(ctx, ctx.fields().text(FIELD_OPERAND3), FIELD_OPERAND3, false)) {
    if (op.classBits == OP_NONE) return;
  }
  const OperandClass c = op.classBits;
  if (row.thirdOperand == 2) {
    // The A5h/ADh opcode already selects the count in CL.
    if ((c & OP_CL) == 0) reportError(ctx, finalOnly(MSG_TYPE_ILLEGAL));
    return;
  }
  if (row.thirdOperand != 1 && row.thirdOperand != 3 && row.thirdOperand != 4) {
    reportError(ctx, finalOnly(MSG_TYPE_ILLEGAL));
    return;
  }
  if ((c & OP_IMM) == 0) {
    reportError(ctx, finalOnly(MSG_TYPE_ILLEGAL));
    return;
  }
  const bool wide = is32BitRegister(e.operand1Class) || is32BitRegister(e.operand2Class);
  const bool multiply = r.opcode == 0x6B || r.opcode == 0x69;
  if (!multiply) {
    // A shift count is always one byte.
    if ((c & OP_IMM8) != 0) {
      r.addTail(immediateByte(ctx, op.value), 1);
    } else {
      reportError(ctx, finalOnly(MSG_TYPE_ILLEGAL));
    }
    return;
  }
  if (row.thirdOperand == 1 && fitsSignedByte(op.value) && (c & OP_IMM8) != 0) {
    r.addTail(static_cast<std::uint64_t>(op.value), 1);
    return;
  }
  if (row.thirdOperand == 4 && !wide) {
    reportError(ctx, finalOnly(MSG_TYPE_ILLEGAL));
    return;
  }
  r.opcode = 0x69;  // the full-immediate multiply
  addSized(r, op.value, wide ? 4 : 2);
}

// Counts the record into the location counter and stores its bytes (final pass only).
void emitRecord(AssemblyContext& ctx, const InstructionRecord& r) {
  const std::uint32_t start = ctx.currentLoctr();
  const std::uint32_t after = start + r.length();
  for (std::uint8_t i = 0; i < r.prefixCount; ++i) emitByte(ctx, r.prefixes[i]);
  for (std::uint8_t i = 0; i < r.escapeCount; ++i) emitByte(ctx, r.escapes[i]);
  emitByte(ctx, r.opcode);
  for (std::uint8_t i = 0; i < r.afterOpcodeCount; ++i) emitByte(ctx, r.afterOpcode[i]);
  if (r.hasModrm) emitByte(ctx, r.modrm);
  if (r.hasSib) emitByte(ctx, r.sib);
  if (r.dispSize != 0) relocateNext(ctx, r.dispRelocation, r.dispSize, false);
  const std::uint64_t disp = static_cast<std::uint64_t>(r.displacement);
  if (r.dispSize == 1) emitByte(ctx, static_cast<std::uint32_t>(disp & 0xFF));
  if (r.dispSize == 2) emitWord(ctx, static_cast<std::uint32_t>(disp & 0xFFFF));
  if (r.dispSize == 4) emitDword(ctx, static_cast<std::uint32_t>(disp));
  // The distance to an external is the linker's: 0 stands in its place.
  const std::uint64_t rel = external(r.relRelocation) ? 0 : static_cast<std::uint64_t>(distance(r.relTarget, after));
  if (r.relSize != 0) relocateNext(ctx, r.relRelocation, r.relSize, true);
  if (r.relSize == 1) emitByte(ctx, static_cast<std::uint32_t>(rel & 0xFF));
  if (r.relSize == 2) emitWord(ctx, static_cast<std::uint32_t>(rel & 0xFFFF));
  if (r.relSize == 4) emitDword(ctx, static_cast<std::uint32_t>(rel));
  for (std::uint8_t i = 0; i < r.tailLength; ++i) {
    for (std::uint8_t k = 0; k < r.tailRelocationCount; ++k)
      if (r.tailRelocations[k].position == i) relocateNext(ctx, r.tailRelocations[k].relocation, r.tailRelocations[k].size, false);
    emitByte(ctx, r.tail[i]);
  }
  ctx.currentLoctr() = after;
}

void buildPrefixes(AssemblyContext& ctx, const OpcodeEntry& row, bool addr32) {
  EncodeState& e = ctx.encode;
  InstructionRecord& r = e.record;
  const OperandClass c1 = e.operand1Class;
  const OperandClass c2 = e.operand2Class;
  const std::string_view name = row.name;
  if (((c1 | c2) & (OP_CREG | OP_DREG)) != 0) return;
  constexpr OperandClass REGISTER_AX = OP_ACC | OP_WORD | OP_MODRM;
  if (((c1 & ~OP_32BIT) == OP_SREG && c2 == REGISTER_AX) || ((c2 & ~OP_32BIT) == OP_SREG && c1 == REGISTER_AX)) return;
  const bool bothAbsent = (c1 | c2) == OP_NONE;
  const bool dwordForm = (row.cpuFlags & DWORD_FORM) != 0;
  const bool register32 = is32BitRegister(c1) || is32BitRegister(c2);
  if (!ctx.cpu.mode32) {
    // JECXZ tests ECX: in 16-bit code the address-size prefix selects it.
    if (addr32 || name == "JECXZ") r.addPrefix(0x67);
    // Only a lone immediate (PUSH imm) grows with its value; a word operation with a constant
    // beyond 16 bits is an error of the immediate step, not a doubleword operation.
    const bool wideLoneImmediate = (row.encodeFlags & ENC_IMM_SIZED) != 0 && !e.wordOperation && (c1 & OP_IMM) != 0 &&
                                   (c2 & OP_NONE) != 0 && !fitsWord(e.operand1Value);
    const bool op32 = register32 || wideLoneImmediate || dwordForm ||
                      (bothAbsent && (row.cpuFlags & (REQ_386 | REQ_386P | REQ_486 | REQ_586)) != 0);
    if (op32 && !neverOperandPrefix(name)) r.addPrefix(0x66);
    return;
  }
  // JCXZ tests CX: in 32-bit code the address-size prefix selects it (without, it tests ECX).
  if (c1 == OP_MODRM || c2 == OP_MODRM || name == "JCXZ") r.addPrefix(0x67);
  if (sizeFixedIn32BitCode(row, e)) return;
  const bool keeps32 = register32 || dwordForm || (c1 & (OP_CS | OP_SREG)) != 0 || bothAbsent;
  if (keeps32) {
    if (wordFormIn32BitCode(name)) r.addPrefix(0x66);
  } else if (e.wordOperation && name != "AAD") {
    r.addPrefix(0x66);
  } else if ((row.encodeFlags & ENC_CL_PLUS2) != 0 && (c2 & OP_CL) != 0 && isWordOperation(c1, OP_NONE, name)) {
    // A shift of a word by CL: the count register says nothing about the operand's size
    // (SHLW [EBX],CL shifts a word).
    r.addPrefix(0x66);
  }
}

}  // namespace

void encodeInstruction(AssemblyContext& ctx) {
  EncodeState& e = ctx.encode;
  const OpcodeEntry& row = opcodeRow(e.currentRow);
  const std::uint32_t flags = e.currentEncodeFlags;
  const OperandClass c1 = e.operand1Class;
  const OperandClass c2 = e.operand2Class;
  const std::string_view mnemonic = ctx.fields().view(FIELD_MNEMONIC);
  InstructionRecord& r = e.record;
  r = InstructionRecord{};

  if (const ErrorCode refused = refusal(ctx, row); refused != 0) {
    reportError(ctx, finalOnly(refused));
    ctx.expr.pendingPrefixCount = 0;
    return;
  }

  // Step 1: the word flag.
  e.wordOperation = isWordOperation(ctx);
  // Step 2: object-only rows.
  if ((row.cpuFlags & OBJ_ONLY) != 0 && ctx.segments.outputKind == OUTPUT_COM) reportError(ctx, MSG_NOT_IN_COM_FILE);

  // Step 3: segment overrides written in the operands, then address and operand size.
  for (std::uint8_t i = 0; i < ctx.expr.pendingPrefixCount; ++i) r.addPrefix(ctx.expr.pendingPrefixes[i]);
  ctx.expr.pendingPrefixCount = 0;
  const bool addr32 = c1 == (OP_MODRM | OP_32BIT) || c2 == (OP_MODRM | OP_32BIT) ||
                      ((c1 & OP_MEM) != 0 && above16Bits(e.operand1Value)) || ((c2 & OP_MEM) != 0 && above16Bits(e.operand2Value));
  buildPrefixes(ctx, row, addr32);

  // Step 4: escape bytes.
  if ((row.cpuFlags & ESC_0F) != 0) r.addEscape(0x0F);
  if ((row.cpuFlags & ESC_9B) != 0) r.addEscape(0x9B);
  if ((row.cpuFlags & ESC_DB) != 0) r.addEscape(0xDB);
  // A coprocessor row whose code is itself an escape byte (D8h..DFh, the memory and register
  // forms) needs no D9h in front.
  const bool ownEscape = (row.cpuFlags & ESC_0F) == 0 && row.code >= 0xD8 && row.code <= 0xDF;
  if ((row.cpuFlags & (REQ_87 | REQ_187 | REQ_287 | REQ_387)) != 0 && (row.cpuFlags & ESC_DB) == 0 && !ownEscape) {
    r.addEscape(0xD9);
  }

  // Step 5: the opcode.
  std::uint32_t opcode = row.code;
  if ((flags & ENC_PLUS_REG) != 0) {
    if ((c1 & (OP_CS | OP_SREG)) != 0) {
      opcode += static_cast<std::uint32_t>(e.operand1RegField);
    } else {
      opcode += static_cast<std::uint32_t>(((flags & ENC_RM_IS_OP2) != 0 ? e.operand2RegField : e.operand1RegField) >> 3);
    }
  }
  if ((flags & ENC_ADD_ST) != 0) opcode += static_cast<std::uint32_t>(coprocessorIndex(c1, e.operand1Value));
  if ((flags & ENC_WORD_INC) != 0 && e.wordOperation) opcode += 1;
  if ((flags & ENC_CL_PLUS2) != 0 && (c2 & OP_CL) != 0) opcode += 2;
  r.opcode = static_cast<std::uint8_t>(opcode);
  if (mnemonic == "POPAD" && ctx.cpu.popadFix) r.addAfterOpcode(0x90);

  // Step 6: AAM and AAD without operand divide by ten.
  if ((row.code == 0xD4 || row.code == 0xD5) && row.operand1Classes == OP_NONE) r.addAfterOpcode(0x0A);

  // Step 7: ModR/M.
  if ((flags & (ENC_MODRM_DIGIT | ENC_MODRM_REG)) != 0) buildModrm(ctx, row, addr32);

  bool stop = false;
  // Step 8: short relative jump.
  if ((flags & ENC_REL8) != 0) {
    r.relTarget = e.operand1Value;
    r.relRelocation = e.operand1Relocation;
    const bool conditional = !mnemonic.empty() && mnemonic[0] == 'J' && row.code >= 0x70 && row.code <= 0x7F;
    if (conditional && !ctx.scanner.shortRequested && (ctx.cpu.cpuMask & 0xF0) != 0) {
      // A 386 has the near conditional jump: the same length whatever the distance.
      r.addEscape(0x0F);
      r.opcode = static_cast<std::uint8_t>(row.code + 0x10);
      r.relSize = ctx.cpu.mode32 ? 4 : 2;
    } else {
      r.relSize = 1;
      const std::int64_t d = distance(r.relTarget, ctx.currentLoctr() + r.length());
      // With .JUMPS a conditional jump that cannot reach its target skips over a near JMP
      // instead. Both passes decide alike: a target not yet defined in pass 1 lies ahead, and
      // the final pass takes every target ahead of the jump the long way too.
      const bool ahead = e.operand1Forward || (ctx.finalPass() && r.relTarget > static_cast<std::int64_t>(ctx.currentLoctr()));
      if (conditional && !ctx.scanner.shortRequested && ctx.cpu.jumpsEnabled && (ahead || !fitsSignedByte(d))) {
        r.opcode = static_cast<std::uint8_t>(row.code ^ 1);
        r.addAfterOpcode(ctx.cpu.mode32 ? 5 : 3);
        r.addAfterOpcode(0xE9);
        r.relSize = ctx.cpu.mode32 ? 4 : 2;
      } else if (!fitsSignedByte(d) && ctx.finalPass()) {
        char count[32];
        std::snprintf(count, sizeof count, "%lli byte(s)", static_cast<long long>(d < -128 ? -128 - d : d - 127));
        reportError(ctx, finalOnly(MSG_JUMP_OUT_OF_RANGE), count);
      }
    }
  }
  // Step 9: near relative jump or call.
  if ((flags & ENC_REL_NEAR) != 0) {
    r.relTarget = e.operand1Value;
    r.relRelocation = e.operand1Relocation;
    r.relSize = ctx.cpu.mode32 ? 4 : 2;
    if (mnemonic == "JMP" && ctx.finalPass() && !external(r.relRelocation)) {
      std::int64_t d = distance(r.relTarget, ctx.currentLoctr() + r.length());
      if (!ctx.cpu.mode32) d = static_cast<std::int16_t>(d & 0xFFFF);
      if (fitsSignedByte(d)) reportError(ctx, diagnostic(finalOnly(MSG_COULD_USE_SHORT)));
    }
  }
  // Step 10: 8-bit immediate.
  const auto byteImmediates = [&] {
    if ((c1 & OP_IMM8) != 0) r.addRelocatedTail(immediateByte(ctx, e.operand1Value), 1, e.operand1Relocation);
    if ((c2 & OP_IMM8) != 0) r.addRelocatedTail(immediateByte(ctx, e.operand2Value), 1, e.operand2Relocation);
  };
  if ((flags & ENC_IMM8) != 0) byteImmediates();
  // Step 11: immediate of the operation's size.
  if ((flags & ENC_IMM_SIZED) != 0) {
    if (!e.wordOperation) {
      if ((c1 & OP_IMM) != 0 && (c2 & OP_NONE) != 0) {
        addSized(r, e.operand1Value, !ctx.cpu.mode32 && fitsWord(e.operand1Value) ? 2 : 4, e.operand1Relocation);
      } else {
        byteImmediates();
      }
    } else if (is32BitRegister(c1) || is32BitRegister(c2) || (row.cpuFlags & DWORD_FORM) != 0) {
      if ((c1 & OP_IMM) != 0) addSized(r, e.operand1Value, 4, e.operand1Relocation);
      if ((c2 & OP_IMM) != 0) {
        if ((c2 & OP_REAL4) != 0) {
          for (int i = 0; i < 4; ++i) r.addTail(immediateByte(ctx, ctx.expr.realBuffer[static_cast<std::size_t>(i)]), 1);
        } else {
          addSized(r, e.operand2Value, 4, e.operand2Relocation);
        }
      }
      stop = true;
    } else if (!fitsWord(e.operand2Value) || ((c1 & OP_IMM) != 0 && !fitsWord(e.operand1Value))) {
      reportError(ctx, finalOnly(MSG_ILLEGAL_OPERAND_SIZE));
      stop = true;
    } else {
      if ((c1 & OP_IMM) != 0) addSized(r, e.operand1Value, 2, e.operand1Relocation);
      if ((c2 & OP_IMM) != 0) addSized(r, e.operand2Value, 2, e.operand2Relocation);
    }
  }
  // Step 12: direct memory offset.
  if ((flags & ENC_MOFFS) != 0 && !stop) {
    const std::int64_t address = (c1 & OP_MEM) != 0 ? e.operand1Value : e.operand2Value;
    const Relocation& relocation = (c1 & OP_MEM) != 0 ? e.operand1Relocation : e.operand2Relocation;
    addSized(r, address, ctx.cpu.mode32 || above16Bits(address) ? 4 : 2, relocation);
  }
  buildThirdOperand(ctx, row);
  emitRecord(ctx, r);
}

// The encoder appends the third operand as part of the instruction record, so a statement that
// was refused leaves no immediate behind; nothing is left to do after statement processing.
void encodeThirdOperand(AssemblyContext&) {}

void emitImmediateByte(AssemblyContext& ctx, std::int64_t value) {
  emitByte(ctx, immediateByte(ctx, value));
  ctx.currentLoctr() += 1;
}

}  // namespace velox
