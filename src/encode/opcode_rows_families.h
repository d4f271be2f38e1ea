/*
 * Writes regular mnemonic families as compact tables and expands them into opcode rows. A Member
 * holds what varies by mnemonic, a RowForm what the family shares; RowCollector::family() crosses
 * the two, putting the member's base into the code text and its digit into "/n". The four add
 * functions make these calls on a collector that numbers rows as they arrive. Sorting groups rows
 * by name and keeps that numbering within a name, so table order and call order both matter, and
 * the functions have to run before sort().
 */
#pragma once
// The regular families: condition codes, arithmetic and logic with their sized forms, TEST,
// shifts and rotates, the unary group and IMUL.
#include "encode/opcode_row_collector.h"

namespace velox::rows {

// ---- Condition codes ------------------------------------------------------------------------
// Each jump JX gives JX, SETX and CMOVX with the same condition number cc.
inline constexpr Member CONDITIONS[] = {
    {"O", 0x0},   {"NO", 0x1},   {"B", 0x2},    {"C", 0x2},   {"NAE", 0x2}, {"AE", 0x3},
    {"NB", 0x3},  {"NC", 0x3},   {"E", 0x4},    {"Z", 0x4},   {"NE", 0x5},  {"NZ", 0x5},
    {"BE", 0x6},  {"NA", 0x6},   {"A", 0x7},    {"NBE", 0x7}, {"S", 0x8},   {"NS", 0x9},
    {"P", 0xA},   {"PE", 0xA},   {"NP", 0xB},   {"PO", 0xB},  {"L", 0xC},   {"NGE", 0xC},
    {"GE", 0xD},  {"NL", 0xD},   {"LE", 0xE},   {"NG", 0xE},  {"G", 0xF},   {"NLE", 0xF},
};

// The term cc is lower case, so readCode replaces it with the member's base: JNE has 5, giving 70h
// + 5 = 75h.
inline constexpr RowForm JUMP_ON_CONDITION[] = {
    {"70h+cc", "mem+imm+near", "none", "rel8", "-"},
};
inline constexpr RowForm SET_ON_CONDITION[] = {
    {"90h+cc", "r8+rm+mem", "none", "/0", "386 0F"},
};
// With rev, operand 2 supplies the r/m field and operand 1, the destination register, the reg
// field. CMOVNE is 0Fh, then 40h + 5 = 45h.
inline constexpr RowForm MOVE_ON_CONDITION[] = {
    {"40h+cc", "r16", "r16+rm", "r rev", "586 0F"},
    {"40h+cc", "r16/32", "r16/32", "r rev", "586 0F"},
    {"40h+cc", "r16/32", "rm/32", "r rev", "586 0F"},
};

// The same single rel8 row serves the counter jumps and loops, and JMPS (whose second row is
// with the control transfers).
inline constexpr Member SHORT_JUMPS[] = {
    {"JCXZ", 0xE3}, {"LOOP", 0xE2}, {"LOOPE", 0xE1}, {"LOOPZ", 0xE1},
    {"LOOPNE", 0xE0}, {"LOOPNZ", 0xE0}, {"JMPS", 0xEB},
};
inline constexpr RowForm SHORT_JUMP[] = {
    {"c", "mem+imm+near", "none", "rel8", "-"},
};

// ---- Arithmetic and logic -------------------------------------------------------------------
// Members with their accumulator opcode b and digit n.
inline constexpr Member ARITHMETIC_WITHOUT_OR[] = {
    {"ADD", 0x04, 0}, {"ADC", 0x14, 2}, {"SBB", 0x1C, 3},
    {"AND", 0x24, 4}, {"SUB", 0x2C, 5}, {"XOR", 0x34, 6},
};
// Kept apart because addArithmeticRows splices an extra row into OR's list. That row spells out
// 0Ah, which is b-2 for this base, so the two have to agree.
inline constexpr Member OR_MEMBER[] = {{"OR", 0x0C, 1}};
// Base and digit reach only the first seven rows. CMP_REGISTER_ROWS writes the derived values out:
// 38h is 3Ch - 4, 3Ah is 3Ch - 2, and /7 is this digit.
inline constexpr Member CMP_MEMBER[] = {{"CMP", 0x3C, 7}};
// The sized immediate forms exist for CMP too.
inline constexpr Member ARITHMETIC_AND_CMP[] = {
    {"ADD", 0x04, 0}, {"OR", 0x0C, 1}, {"ADC", 0x14, 2}, {"SBB", 0x1C, 3},
    {"AND", 0x24, 4}, {"SUB", 0x2C, 5}, {"XOR", 0x34, 6}, {"CMP", 0x3C, 7},
};

// The register forms count back from the accumulator opcode b: for SUB, b = 2Ch, so b-4 = 28h has
// r/m as operand 1 and b-2 = 2Ah, with rev, has it as operand 2. The 80h and 83h rows share their
// opcode across the family and tell members apart by /n; SUB sets 5 << 3 in encodeFlags. A
// trailing /32 applies to the whole mask, not just its last class.
inline constexpr RowForm ARITHMETIC_ROWS[] = {
    {"b", "al", "i8", "w iv", "-"},
    {"b", "acc", "i8+imm", "w iv", "-"},
    {"b", "acc/32", "i8+imm", "w iv", "386"},
    {"83h", "r16", "s8", "/n ib", "-"},
    {"83h", "r16/32", "s8", "/n ib", "386"},
    {"80h", "r8", "i8", "w /n iv", "-"},
    {"80h", "r16", "i8+imm", "w /n iv", "-"},
    {"b-4", "rm+mem", "r8+r16", "w r", "-"},
    {"b-2", "r8+r16", "rm+mem", "w r rev", "-"},
    {"b-4", "r16/32", "r16/32", "w r", "386"},
    {"b-4", "rm/32", "r16/32", "w r", "386"},
    {"b-4", "mem", "r16/32", "w r", "386"},
    {"b-2", "r16/32", "rm/32", "w r rev", "386"},
    {"b-2", "r16/32", "rm", "w r rev", "386"},
    {"b-2", "r16", "rm/32", "w r rev", "386"},
    {"b-2", "r16/32", "mem", "w r rev", "386"},
    {"80h", "r16/32", "i8+imm", "w /n iv", "386"},
};
// Counted from the top of ARITHMETIC_ROWS, so adding or moving a row among the first seven changes
// what CMP gets.
inline constexpr std::size_t ARITHMETIC_IMMEDIATE_ROW_COUNT = 7;  // the rows CMP shares
// Also a position in ARITHMETIC_ROWS: the ninth row is the b-2 form without OP_32BIT. A row
// inserted above it means raising this count.
inline constexpr std::size_t OR_EXTRA_ROW_AFTER = 9;

// OR has one more row after its ninth.
inline constexpr RowForm OR_EXTRA_ROW[] = {
    {"0Ah", "r8+r16", "rm+mem/32", "w r rev", "-"},
};

// CMP: the first seven rows of the pattern, then these.
inline constexpr RowForm CMP_REGISTER_ROWS[] = {
    {"38h", "rm+mem", "r8+r16", "w r", "-"},
    {"38h", "rm+mem", "r8+r16/32", "w r", "-"},
    {"3Ah", "r8+r16", "rm+mem", "w r rev", "-"},
    {"38h", "rm/32", "r8+r16", "w r", "386"},
    {"3Ah", "r8+r16", "rm/32", "w r rev", "386"},
    {"38h", "rm+mem/32", "r16/32", "w r", "386"},
    {"3Ah", "r16/32", "rm+mem/32", "w r rev", "386"},
    {"3Ah", "r16/32", "rm+mem", "w r rev", "386"},
    {"80h", "r16/32", "i8+imm", "w /7 iv", "386"},
};

// Sized immediate forms XB, XW, XD of the members X with digit n.
inline constexpr RowForm SIZED_BYTE_ROWS[] = {
    {"80h", "rm+mem", "i8", "/n iv", "-"},
    {"80h", "rm/32", "i8", "/n ib", "386"},
};
// The name fixes the size, so the opcode is already the word form, 81h instead of 80h, and no row
// carries w.
inline constexpr RowForm SIZED_WORD_ROWS[] = {
    {"83h", "rm+mem", "s8", "/n ib", "-"},
    {"81h", "rm+mem", "i8+imm", "/n iv", "-"},
    {"81h", "rm/32", "i8+imm", "/n iv", "386"},
};
// The opcodes are those of the word rows; D marks the doubleword size. It sets DWORD_FORM, bit 14
// of cpuFlags, which lies outside REQ_LEVEL_MASK (bits 0..11) and so is no CPU level.
inline constexpr RowForm SIZED_DWORD_ROWS[] = {
    {"83h", "rm+mem/32", "s8", "/n ib", "386 D"},
    {"81h", "rm+mem", "i8+imm", "/n iv", "386 D"},
    {"81h", "rm/32", "i8+imm", "/n iv", "386 D"},
};

// MOVB and TESTB follow the XB rows with their own code c and digit 0; MOVW/TESTW and MOVD/TESTD
// have two rows each.
inline constexpr Member MOV_AND_TEST_BYTE[] = {{"MOVB", 0xC6}, {"TESTB", 0xF6}};
// The rows for this list carry no w, so the members hold the word opcodes themselves: C6h + 1 and
// F6h + 1.
inline constexpr Member MOV_AND_TEST_WORD[] = {{"MOVW", 0xC7}, {"TESTW", 0xF7}};
inline constexpr Member MOV_AND_TEST_DWORD[] = {{"MOVD", 0xC7}, {"TESTD", 0xF7}};
inline constexpr RowForm MOV_AND_TEST_BYTE_ROWS[] = {
    {"c", "rm+mem", "i8", "/0 iv", "-"},
    {"c", "rm/32", "i8", "/0 ib", "386"},
};
inline constexpr RowForm MOV_AND_TEST_WORD_ROWS[] = {
    {"c", "rm+mem", "i8+imm", "/0 iv", "-"},
    {"c", "rm/32", "i8+imm", "/0 iv", "386"},
};
inline constexpr RowForm MOV_AND_TEST_DWORD_ROWS[] = {
    {"c", "rm+mem", "i8+imm", "/0 iv", "386 D"},
    {"c", "rm/32", "i8+imm", "/0 iv", "386 D"},
};

// Added through mnemonic(), which passes base 0 and digit 0, so codes are written out. TEST
// changes neither operand, hence 84h serves both operand orders and rev selects the r/m side.
inline constexpr RowForm TEST_ROWS[] = {
    {"A8h", "al", "i8", "w iv", "-"},
    {"A8h", "acc", "i8+imm", "w iv", "-"},
    {"A8h", "acc/32", "i8+imm", "w iv", "386"},
    {"F6h", "r8", "i8", "w /0 iv", "-"},
    {"F6h", "r16", "i8+imm", "w /0 iv", "-"},
    {"84h", "rm+mem", "r8+r16", "w r", "-"},
    {"84h", "r8+r16", "rm+mem", "w r rev", "-"},
    {"84h", "rm/32", "r8+r16", "w r", "386"},
    {"84h", "r8+r16", "rm/32", "w r rev", "386"},
    {"84h", "r16/32", "r16/32", "w r", "386"},
    {"84h", "rm/32", "r16/32", "w r", "386"},
    {"84h", "mem", "r16/32", "w r", "386"},
    {"84h", "r16/32", "mem", "w r rev", "386"},
    {"84h", "r16/32", "rm/32", "w r rev", "386"},
    {"F6h", "r16/32", "i8+imm", "w /0 iv", "386"},
};

// ---- Shifts and rotates ---------------------------------------------------------------------
// Shift by one: operand 2 absent or the constant 1 (both carry OP_NONE); by CL: D0h/D1h + 2.
inline constexpr Member SHIFTS[] = {
    {"ROL", 0, 0}, {"ROR", 0, 1}, {"RCL", 0, 2}, {"RCR", 0, 3},
    {"SAL", 0, 4}, {"SHL", 0, 4}, {"SHR", 0, 5}, {"SAR", 0, 7},
};
// The digit alone tells members apart, and SAL and SHL share 4, so they encode alike. One D0h row
// covers four opcodes: SHR of a word by CL is D0h + 1 (w) + 2 (cl2) = D3h with /5.
inline constexpr RowForm SHIFT_ROWS[] = {
    {"D0h", "r8+r16", "none+cl", "w /n cl2", "-"},
    {"C0h", "r8+r16", "i8", "w /n ib", "186"},
    {"D0h", "r16/32", "none+cl", "w /n cl2", "386"},
    {"C0h", "r16/32", "i8", "w /n ib", "386"},
};
inline constexpr RowForm SHIFT_BYTE_ROWS[] = {
    {"D0h", "rm+mem", "none+cl", "/n cl2", "-"},
    {"C0h", "rm+mem", "i8", "/n ib", "186"},
    {"D0h", "rm/32", "none+cl", "/n cl2", "386"},
    {"C0h", "rm/32", "i8", "/n ib", "386"},
};
inline constexpr RowForm SHIFT_WORD_ROWS[] = {
    {"D1h", "rm+mem", "none+cl", "/n cl2", "-"},
    {"C1h", "rm+mem", "i8", "/n ib", "186"},
    {"D1h", "rm/32", "none+cl", "/n cl2", "386"},
    {"C1h", "rm/32", "i8", "/n ib", "386"},
};
inline constexpr RowForm SHIFT_DWORD_ROWS[] = {
    {"D1h", "rm+mem", "none+cl", "/n cl2", "386 D"},
    {"C1h", "rm+mem", "i8", "/n ib", "386 D"},
    {"D1h", "rm/32", "none+cl", "/n cl2", "386 D"},
    {"C1h", "rm/32", "i8", "/n ib", "386 D"},
};

// SHLD and SHRD: after the four doubleword-shift rows of SHL and SHR, the double-precision shifts
// with code c (count as a number: kind 1; count in CL: kind 2).
inline constexpr Member DOUBLE_SHIFTS[] = {{"SHLD", 0xA4}, {"SHRD", 0xAC}};
// Without rev, operand 1 is the r/m side and operand 2 the reg side. Each pair differs by its
// count: SHRD by a number is 0Fh ACh, by CL 0Fh ADh (c+1).
inline constexpr RowForm DOUBLE_SHIFT_ROWS[] = {
    {"c", "rm", "r16", "r", "386 0F", 1},
    {"c+1", "rm", "r16", "r", "386 0F", 2},
    {"c", "rm+mem", "r16", "r", "386 0F", 1},
    {"c+1", "rm+mem", "r16", "r", "386 0F", 2},
    {"c", "rm/32", "r16/32", "r", "386 0F", 1},
    {"c+1", "rm/32", "r16/32", "r", "386 0F", 2},
    {"c", "rm+mem", "r16/32", "r", "386 0F", 1},
    {"c+1", "rm+mem", "r16/32", "r", "386 0F", 2},
    {"c", "rm+mem/32", "r16/32", "r", "386 0F", 1},
    {"c+1", "rm+mem/32", "r16/32", "r", "386 0F", 2},
};

// ---- Unary group ----------------------------------------------------------------------------
inline constexpr Member NOT_NEG[] = {{"NOT", 0, 2}, {"NEG", 0, 3}};
inline constexpr RowForm NOT_NEG_ROWS[] = {
    {"F6h", "r8+r16", "none", "w /n", "-"},
    {"F6h", "r16/32", "none", "w /n", "386"},
};

// With rev the ModR/M byte takes operand 2's value, the copy of operand 1's when it is absent.
inline constexpr Member MUL_DIV[] = {{"MUL", 0, 4}, {"DIV", 0, 6}, {"IDIV", 0, 7}};
inline constexpr RowForm MUL_DIV_ROWS[] = {
    {"F6h", "r8", "none", "w /n rev", "-"},
    {"F6h", "r16", "none", "w /n rev", "-"},
    {"F6h", "r16/32", "none", "w /n rev", "386"},
};
// Used for suffix B and suffix W alike, so the opcode stays F6h with w for both names.
inline constexpr RowForm MUL_DIV_SIZED_ROWS[] = {
    {"F6h", "rm+mem", "none", "w /n", "-"},
    {"F6h", "rm/32", "none", "w /n", "386"},
};
inline constexpr RowForm MUL_DIV_DWORD_ROWS[] = {
    {"F6h", "rm+mem", "none", "w /n", "386 D"},
    {"F6h", "rm/32", "none", "w /n", "386 D"},
};

inline constexpr RowForm IMUL_SIZED_ROWS[] = {
    {"F6h", "rm+mem", "none", "w /5", "base"},
};
inline constexpr RowForm IMULD_ROWS[] = {
    {"F6h", "rm+mem", "none", "w /5", "386 D"},
    {"F6h", "rm+mem/32", "none", "w /5", "386 D"},
};

// For NOT and NEG the suffix picks the table: F6h for bytes, F7h for words and doublewords.
inline constexpr RowForm NOT_NEG_BYTE_ROWS[] = {
    {"F6h", "rm+mem", "none", "/n", "-"},
    {"F6h", "rm/32", "none", "/n", "386"},
};
inline constexpr RowForm NOT_NEG_WORD_ROWS[] = {
    {"F7h", "rm+mem", "none", "/n", "-"},
    {"F7h", "rm/32", "none", "/n", "386"},
};
inline constexpr RowForm NOT_NEG_DWORD_ROWS[] = {
    {"F7h", "rm+mem", "none", "/n", "386 D"},
    {"F7h", "rm/32", "none", "/n", "386 D"},
};

// INC and DEC: the byte form with /n, the word forms add the register to p.
inline constexpr Member INC_DEC[] = {{"INC", 0x40, 0}, {"DEC", 0x48, 1}};
// The byte form goes through ModR/M. The others put the register number into the opcode: register
// 7 gives 47h for INC and 4Fh for DEC, so p needs its low three bits clear.
inline constexpr RowForm INC_DEC_ROWS[] = {
    {"FEh", "r8", "none", "/n", "-"},
    {"p", "r16", "none", "+r", "-"},
    {"p", "r16/32", "none", "+r", "386"},
};
inline constexpr RowForm INC_DEC_BYTE_ROWS[] = {
    {"FEh", "rm+mem", "none", "/n", "-"},
    {"FEh", "rm/32", "none", "/n", "386"},
};
inline constexpr RowForm INC_DEC_WORD_ROWS[] = {
    {"FFh", "rm+mem", "none", "/n", "-"},
    {"FFh", "rm/32", "none", "/n", "386"},
};
inline constexpr RowForm INC_DEC_DWORD_ROWS[] = {
    {"FFh", "rm+mem", "none", "/n", "386 D"},
    {"FFh", "rm/32", "none", "/n", "386 D"},
};

// IMUL in full; the 3rd column is the kind of third operand (1 an 8-bit immediate that widens to
// the full size, 3 and 4 a full immediate).
inline constexpr RowForm IMUL_ROWS[] = {
    {"F6h", "r8", "none", "w /5", "base"},
    {"F6h", "r16", "none", "w /5", "base"},
    {"F6h", "r16/32", "none", "w /5", "386"},
    {"AFh", "r16", "r16", "r rev", "386 0F"},
    {"AFh", "r16", "rm+mem", "r rev", "386 0F"},
    {"AFh", "r16/32", "r16/32", "r rev", "386 0F"},
    {"AFh", "r16/32", "rm+mem", "r rev", "386 0F"},
    {"AFh", "r16/32", "rm+mem/32", "r rev", "386 0F"},
    {"6Bh", "r16", "rm+mem", "r rev", "386", 1},
    {"6Bh", "r16/32", "rm+mem/32", "r rev", "386", 1},
    {"69h", "r16", "imm", "r iv", "386"},
    {"69h", "r16/32", "imm", "r iv", "386"},
    {"69h", "r16", "r16", "r rev", "386", 3},
    {"69h", "r16/32", "r16/32", "r rev", "386", 4},
    {"69h", "r16/32", "rm+mem", "r rev", "386", 4},
    {"69h", "r16/32", "rm/32", "r rev", "386", 4},
    {"69h", "r16", "imm", "r rev", "386"},
    {"69h", "r16/32", "imm", "r rev", "386"},
};

// Crosses 30 condition names with five forms and adds seven short jumps: 30 * 5 + 7 = 157 rows
// towards COLLECTOR_CAPACITY. Aliases take rows of their own; JE and JZ both get 74h.
constexpr void addConditionRows(RowCollector& out) {
  out.family(CONDITIONS, JUMP_ON_CONDITION, "J");
  out.family(CONDITIONS, SET_ON_CONDITION, "SET");
  out.family(CONDITIONS, MOVE_ON_CONDITION, "CMOV");
  out.family(SHORT_JUMPS, SHORT_JUMP);
}

// OR and CMP are assembled from slices of the common pattern. Since rows are numbered on arrival,
// the slices have to be added in the order the finished rows should have.
constexpr void addArithmeticRows(RowCollector& out) {
  const std::span<const RowForm> pattern(ARITHMETIC_ROWS);
  out.family(ARITHMETIC_WITHOUT_OR, pattern);
  // OR gets pattern rows 1 to 9, the extra row as its tenth, then pattern rows 10 to 17, which
  // makes 18.
  out.family(OR_MEMBER, pattern.first(OR_EXTRA_ROW_AFTER));
  out.family(OR_MEMBER, OR_EXTRA_ROW);
  out.family(OR_MEMBER, pattern.subspan(OR_EXTRA_ROW_AFTER));

  // Seven shared rows and nine of its own give CMP 16.
  out.family(CMP_MEMBER, pattern.first(ARITHMETIC_IMMEDIATE_ROW_COUNT));
  out.family(CMP_MEMBER, CMP_REGISTER_ROWS);

  out.family(ARITHMETIC_AND_CMP, SIZED_BYTE_ROWS, "", "B");
  out.family(MOV_AND_TEST_BYTE, MOV_AND_TEST_BYTE_ROWS);
  out.family(ARITHMETIC_AND_CMP, SIZED_WORD_ROWS, "", "W");
  out.family(ARITHMETIC_AND_CMP, SIZED_DWORD_ROWS, "", "D");
  out.family(MOV_AND_TEST_WORD, MOV_AND_TEST_WORD_ROWS);
  out.family(MOV_AND_TEST_DWORD, MOV_AND_TEST_DWORD_ROWS);

  out.mnemonic("TEST", TEST_ROWS);
}

constexpr void addShiftRows(RowCollector& out) {
  out.family(SHIFTS, SHIFT_ROWS);
  out.family(SHIFTS, SHIFT_BYTE_ROWS, "", "B");
  out.family(SHIFTS, SHIFT_WORD_ROWS, "", "W");
  out.family(SHIFTS, SHIFT_DWORD_ROWS, "", "D");
  // Has to follow the suffix D call above: both add rows named SHLD and SHRD, and within one name
  // the earlier call sorts first.
  out.family(DOUBLE_SHIFTS, DOUBLE_SHIFT_ROWS);
}

// Each name here gets its rows from a single call, so reordering these calls would not change the
// sorted table; reordering rows inside a form table would.
constexpr void addUnaryRows(RowCollector& out) {
  out.family(NOT_NEG, NOT_NEG_ROWS);
  out.family(MUL_DIV, MUL_DIV_ROWS);
  out.family(MUL_DIV, MUL_DIV_SIZED_ROWS, "", "B");
  out.family(MUL_DIV, MUL_DIV_SIZED_ROWS, "", "W");
  out.family(MUL_DIV, MUL_DIV_DWORD_ROWS, "", "D");
  out.mnemonic("IMULB", IMUL_SIZED_ROWS);
  out.mnemonic("IMULW", IMUL_SIZED_ROWS);
  out.mnemonic("IMULD", IMULD_ROWS);
  out.family(NOT_NEG, NOT_NEG_BYTE_ROWS, "", "B");
  out.family(NOT_NEG, NOT_NEG_WORD_ROWS, "", "W");
  out.family(NOT_NEG, NOT_NEG_DWORD_ROWS, "", "D");
  out.family(INC_DEC, INC_DEC_ROWS);
  out.family(INC_DEC, INC_DEC_BYTE_ROWS, "", "B");
  out.family(INC_DEC, INC_DEC_WORD_ROWS, "", "W");
  out.family(INC_DEC, INC_DEC_DWORD_ROWS, "", "D");
  // The third-operand kind follows the size of operand 1 in the 69h rows, 3 for r16 and 4 for
  // r16/32, while 6Bh has kind 1 for both.
  out.mnemonic("IMUL", IMUL_ROWS);
}

}  // namespace velox::rows
