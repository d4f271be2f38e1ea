/*
 * Holds the encodings of control transfer, port input and output, bit test, system and coprocessor
 * register instructions as constant tables and passes them to a row collector. Three functions do
 * the passing, for control and port rows, bit tests, and the rest. Mnemonics with shared encodings
 * go through member lists, while single instructions with one or two rows sit in small structs
 * that a loop walks. For JMPF and CALLF the order of the calls matters, as a directive place has
 * to fall between or after their rows.
 */
#pragma once
// Control transfer, input and output, bit tests, system and processor-specific instructions,
// the remaining rows with operands and the coprocessor register rows.
#include "encode/opcode_row_collector.h"

namespace velox::rows {

// ---- Control transfer (operand 2 none in all rows) --------------------------------------------
inline constexpr RowForm JMP_ROWS[] = {
    {"FFh", "rm", "none", "/4", "-"},
    {"E9h", "mem+imm+near", "none", "rel", "-"},
    {"FFh", "r16/32", "none", "/4", "386"},
    {"FFh", "rm/32", "none", "/4", "386"},
};
// The direct form comes first and takes a near label; the FFh /4 rows jump through a word in
// memory.
inline constexpr RowForm JMPN_ROWS[] = {
    {"E9h", "near", "none", "rel", "-"},
    {"FFh", "rm+mem", "none", "/4", "-"},
    {"FFh", "rm/32", "none", "/4", "-"},
};
// The first JMPS row (EBh rel8) is the short-jump form of the condition-code group.
inline constexpr RowForm JMPS_ROWS[] = {
    {"FFh", "rm+mem", "none", "/4", "-"},
};
// Followed by the directive row 2Ah.
inline constexpr RowForm JMPF_ROWS[] = {
    {"FFh", "rm+mem", "none", "/5", "-"},
    {"FFh", "rm/32", "none", "/5", "-"},
};
// The digit goes into the reg field of the ModR/M byte: CALL BX is FFh followed by C0h + 2 * 8 + 3
// = D3h. E8h instead takes a displacement relative to the next instruction.
inline constexpr RowForm CALL_ROWS[] = {
    {"E8h", "imm", "none", "rel", "-"},
    {"FFh", "rm", "none", "/2", "-"},
    {"FFh", "r16/32", "none", "/2", "386"},
    {"FFh", "rm/32", "none", "/2", "386"},
    {"E8h", "rm+mem+near", "none", "rel", "-"},
};
// These members carry no code or digit because the shared row spells out FFh and /2 itself.
inline constexpr Member CALLN_CALLW[] = {{"CALLN"}, {"CALLW"}};
inline constexpr RowForm CALL_NEAR_INDIRECT_ROWS[] = {
    {"FFh", "rm+mem", "none", "/2", "-"},
};
// Digit 3 rather than 2 makes the call far: the doubleword in memory holds offset and segment.
inline constexpr RowForm CALLD_ROWS[] = {
    {"FFh", "rm+mem", "none", "/3", "-"},
};
// CALLF: two indirect rows, the directive row 2Ch, then the direct far call.
inline constexpr RowForm CALLF_INDIRECT_ROWS[] = {
    {"FFh", "rm+mem", "none", "/3", "-"},
    {"FFh", "rm+mem/32", "none", "/3", "386"},
};
// Kept in a table of its own so that the directive place can be put between it and the indirect
// rows.
inline constexpr RowForm CALLF_DIRECT_ROWS[] = {
    {"9Ah", "near+far", "none", "rel", "OBJ"},
};
// RET and RETF are assembled by the return path of statement processing and never searched.
inline constexpr RowForm RET_ROWS[] = {
    {"C3h", "none", "none", "-", "-"},
    {"C2h", "imm", "none", "-", "-"},
};
// The far return pops CS as well as the offset. The immediate of CAh is the number of bytes then
// dropped from the stack.
inline constexpr RowForm RETF_ROWS[] = {
    {"CBh", "none", "none", "-", "-"},
    {"CAh", "imm", "none", "-", "-"},
};
inline constexpr RowForm INT_ROWS[] = {
    {"CDh", "i8", "none", "ib", "-"},
};
// Without an operand the encoder supplies the base 0Ah.
inline constexpr RowForm AAD_ROWS[] = {
    {"D5h", "s8", "none", "ib", "-"},
    {"D5h", "none", "none", "-", "-"},
};
// The byte after D4h is the divisor: AAM 16 is D4h 10h. A base of 0 raises a divide error when the
// instruction runs.
inline constexpr RowForm AAM_ROWS[] = {
    {"D4h", "s8", "none", "ib", "-"},
    {"D4h", "none", "none", "-", "-"},
};

// ---- Input and output -------------------------------------------------------------------------
inline constexpr RowForm IN_ROWS[] = {
    {"ECh", "al", "r16", "-", "-"},
    {"EDh", "acc", "r16", "-", "-"},
    {"E4h", "al+acc", "i8", "w ib", "-"},
    {"E4h", "acc/32", "i8", "w ib", "386"},
    {"EDh", "acc/32", "r16", "-", "386"},
};
// The port is the first operand here, the reverse of IN. The register port forms name EEh and EFh
// outright and encode no register, since the processor takes the port from DX. The immediate forms
// share one code through w: OUT 60h,AL is E6h 60h and OUT 60h,AX is E7h 60h.
inline constexpr RowForm OUT_ROWS[] = {
    {"EEh", "r16", "al", "-", "-"},
    {"EFh", "r16", "acc", "-", "-"},
    {"E6h", "i8", "al+acc", "w ib", "-"},
    {"E6h", "i8", "acc/32", "w ib", "386"},
    {"EFh", "r16", "acc/32", "-", "386"},
};

// ---- Bit tests: code b and digit n ------------------------------------------------------------
inline constexpr Member BIT_TESTS[] = {
    {"BT", 0xA2, 4}, {"BTS", 0xAA, 5}, {"BTR", 0xB2, 6}, {"BTC", 0xBA, 7},
};
// The base code b lies one below the real opcode, because w adds one for word and doubleword
// operands: BT gives A2h + 1 = A3h. BAh has no w and tells the four instructions apart by digit,
// so BT AX,5 is 0Fh BAh E0h 05h, with E0h = C0h + 4 * 8.
inline constexpr RowForm BIT_TEST_ROWS[] = {
    {"b", "r16+rm+mem", "r16", "w r", "386 0F"},
    {"b", "r16+rm+mem", "r16/32", "w r", "386 0F"},
    {"b", "r16+rm+mem/32", "r16/32", "w r", "386 0F"},
    {"BAh", "r16", "i8", "/n ib", "386 0F"},
    {"BAh", "r16/32", "i8", "/n ib", "386 0F"},
    {"b", "rm+mem/32", "r16", "w r", "386 0F"},
};
// With an immediate bit number no register shows the operand size, so these memory rows go under
// names with a W added, such as BTW.
inline constexpr RowForm BIT_TEST_WORD_ROWS[] = {
    {"BAh", "rm+mem", "i8", "/n ib", "386 0F"},
    {"BAh", "rm+mem/32", "i8", "/n ib", "386 0F"},
};

// ---- System and processor-specific rows (operand 2 none) --------------------------------------
struct SystemRows {
  std::string_view name;
  RowForm rows[2];
  // Number of rows in use, 1 or 2. It must match the initializer: too high passes on an empty row,
  // too low drops the second one without notice.
  std::size_t count;
};
// In the 00h and 01h groups the plain names take registers and the names with an extra letter take
// memory. VERW is a plain name whose W is no size letter; its memory form is VERWW. For the
// whole-byte templates mod and digit make up the ModR/M byte: /5 mod3 is C0h + 28h = E8h, and /2
// mod2 is 80h + 10h = 90h.
inline constexpr SystemRows SYSTEM_ROWS[] = {
    {"SLDT", {{"00h", "r16", "none", "/0", "386 0F"}}, 1},
    {"SLDTW", {{"00h", "rm+mem", "none", "/0", "386 0F"}}, 1},
    {"STR", {{"00h", "r16", "none", "/1", "286 0F"}}, 1},
    {"STRW", {{"00h", "rm+mem", "none", "/1", "286 0F"}}, 1},
    {"LLDTW", {{"00h", "rm+mem", "none", "/2", "386 0F"}}, 1},
    {"LTR", {{"00h", "r16", "none", "/3", "286 0F"}}, 1},
    {"LTRW", {{"00h", "rm+mem", "none", "/3", "286 0F"}}, 1},
    {"VERR", {{"00h", "r16", "none", "/4", "286 0F"}}, 1},
    {"VERRW", {{"00h", "rm+mem", "none", "/4", "286 0F"}, {"00h", "rm/32", "none", "/4", "286 0F"}}, 2},
    {"VERW", {{"00h", "r16", "none", "/5", "286 0F"}}, 1},
    {"VERWW", {{"00h", "rm+mem", "none", "/5", "286 0F"}, {"00h", "rm/32", "none", "/5", "286 0F"}}, 2},
    {"SGDTF", {{"01h", "rm+mem/32", "none", "/0", "386P 0F"}, {"01h", "rm+mem", "none", "/0", "386P 0F"}}, 2},
    {"SIDTF", {{"01h", "rm+mem/32", "none", "/1", "386 0F"}, {"01h", "rm+mem", "none", "/1", "386 0F"}}, 2},
    {"LGDTF", {{"01h", "rm+mem/32", "none", "/2", "386P 0F"}, {"01h", "rm+mem", "none", "/2", "386P 0F"}}, 2},
    {"LIDTF", {{"01h", "rm+mem", "none", "/3", "386 0F"}, {"01h", "rm+mem/32", "none", "/3", "386 0F"}}, 2},
    {"SMSW", {{"01h", "r16", "none", "/4", "286P 0F"}, {"01h", "r16/32", "none", "/4", "386P 0F"}}, 2},
    {"SMSWW", {{"01h", "rm+mem", "none", "/4 cl2", "286P 0F"}, {"01h", "rm+mem/32", "none", "/4 cl2", "286P 0F"}}, 2},
    {"LMSW", {{"01h", "r16", "none", "/6", "286P 0F"}, {"01h", "r16/32", "none", "/6", "386P 0F"}}, 2},
    {"LMSWW", {{"01h", "rm+mem", "none", "/6 cl2", "286P 0F"}, {"01h", "rm+mem/32", "none", "/6 cl2", "286P 0F"}}, 2},
    {"INVLPGW", {{"01h", "rm+mem", "none", "/7", "486 0F"}, {"01h", "rm+mem/32", "none", "/7", "486 0F"}}, 2},
    {"CMPX8BQ", {{"C7h", "rm+mem", "none", "/1", "586 0F"}, {"C7h", "rm+mem/32", "none", "/1", "586 0F"}}, 2},
    {"FXSAVE", {{"AEh", "rm+mem+imm", "none", "/0", "MMX 0F"}, {"AEh", "rm+mem/32", "none", "/0", "MMX 0F"}}, 2},
    {"FXRSTOR", {{"AEh", "rm+mem+imm", "none", "/1", "MMX 0F"}, {"AEh", "rm+mem/32", "none", "/1", "MMX 0F"}}, 2},
    {"LDMXCSR", {{"AEh", "rm+mem", "none", "/2", "386 0F"}, {"AEh", "rm+mem/32", "none", "/2", "386 0F"}}, 2},
    {"STMXCSR", {{"AEh", "rm+mem", "none", "/3", "386 0F"}, {"AEh", "rm+mem/32", "none", "/3", "386 0F"}}, 2},
    {"CLFLUSH", {{"AEh", "rm+mem+imm", "none", "/7", "MMX 0F"}}, 1},
    // Whole-byte ModR/M templates: 0Fh AEh E8h, 0Fh AEh F0h, 0Fh AEh F8h, F3h 90h.
    {"LFENCE", {{"AEh", "none", "none", "/5 mod3", "386 0F"}}, 1},
    {"MFENCE", {{"AEh", "none", "none", "/6 mod3", "386 0F"}}, 1},
    {"SFENCE", {{"AEh", "none", "none", "/7 mod3", "386 0F"}}, 1},
    {"PAUSE", {{"F3h", "none", "none", "/2 mod2", "-"}}, 1},
};

// ---- Other rows with operands -----------------------------------------------------------------
inline constexpr RowForm ARPL_ROWS[] = {
    {"62h", "rm+mem", "r16", "w r", "286"},
    {"62h", "rm+mem/32", "r16", "w r", "386"},
};
// 61h is not the real opcode: w raises it to 62h. ARPL works the same way, from 62h to 63h, so
// correcting either base to the manual's value would encode a different instruction.
inline constexpr RowForm BOUND_ROWS[] = {
    {"61h", "r16", "rm+mem", "w r rev", "286"},
    {"61h", "r16/32", "rm+mem", "w r rev", "386"},
    {"61h", "r16/32", "rm+mem/32", "w r rev", "386"},
};
// No w, although the operands are words: 02h + 1 is 03h, the opcode of LSL.
inline constexpr RowForm LAR_ROWS[] = {
    {"02h", "r16", "rm+mem", "r rev", "386 0F"},
    {"02h", "r16/32", "rm+mem/32", "r rev", "386 0F"},
};
inline constexpr RowForm LSL_ROWS[] = {
    {"03h", "r16", "rm+mem", "r rev", "386 0F"},
    {"03h", "r16/32", "rm+mem", "r rev", "386 0F"},
    {"03h", "r16/32", "rm+mem/32", "r rev", "386 0F"},
};

// ---- Coprocessor register rows (one row each, no word increment) ------------------------------
struct SingleRow {
  std::string_view name;
  RowForm row;
};
// A digit adds eight times its value to the C0h + i of the register: FMULP ST(1),ST is DEh, C0h +
// 8 + 1 = C9h. Rows without a digit stay at C0h + i, as in FADD ST,ST(2) = D8h C2h.
inline constexpr SingleRow COPROCESSOR_REGISTER_ROWS[] = {
    {"FADD", {"D8h", "st0", "sti+st0", "r rev", "-"}},
    {"FADDP", {"DEh", "st0", "sti+st0", "r rev", "-"}},
    {"FMUL", {"D8h", "sti+st0", "sti+st0", "/1 rev", "-"}},
    {"FMULP", {"DEh", "sti", "st0", "/1", "-"}},
    {"FSUB", {"D8h", "sti+st0", "sti+st0", "/4 rev", "-"}},
    // ST(i) = ST(i) - ST, then pop: DEh E8h+i (DEh E0h+i is the reversed subtraction).
    {"FSUBP", {"DEh", "sti", "st0", "/5", "-"}},
    {"FSUBR", {"DCh", "sti+st0", "sti+st0", "/4 rev", "-"}},
    {"FDIV", {"D8h", "st0", "sti+st0", "/6 rev", "-"}},
    // ST(i) = ST(i) / ST, then pop: DEh F8h+i (DEh F0h+i is FDIVRP).
    {"FDIVP", {"DEh", "sti", "st0", "/7", "-"}},
    {"FDIVR", {"DCh", "sti+st0", "sti+st0", "/6 rev", "-"}},
    {"FDIVRP", {"DEh", "sti", "st0", "/6", "-"}},
    // Adds the low byte of the register symbol's value to C0h, with the D9h escape.
    {"FLD", {"C0h", "r16", "none", "st", ".87"}},
};

// JMPF and CALLF depend on the order of the statements here; the other mnemonics are each handed
// over in a single call.
constexpr void addControlRows(RowCollector& out) {
  out.mnemonic("JMP", JMP_ROWS);
  out.mnemonic("JMPN", JMPN_ROWS);
  out.mnemonic("JMPS", JMPS_ROWS);
  out.mnemonic("JMPF", JMPF_ROWS);
  out.directivePlace("JMPF");
  out.mnemonic("CALL", CALL_ROWS);
  out.family(CALLN_CALLW, CALL_NEAR_INDIRECT_ROWS);
  out.mnemonic("CALLD", CALLD_ROWS);
  out.mnemonic("CALLF", CALLF_INDIRECT_ROWS);
  out.directivePlace("CALLF");
  // Second call for the same mnemonic: the direct far call has to come after the directive place,
  // so this table cannot be merged with the indirect one.
  out.mnemonic("CALLF", CALLF_DIRECT_ROWS);
  out.mnemonic("RET", RET_ROWS);
  out.mnemonic("RETF", RETF_ROWS);
  out.mnemonic("INT", INT_ROWS);
  out.mnemonic("AAD", AAD_ROWS);
  out.mnemonic("AAM", AAM_ROWS);

  out.mnemonic("IN", IN_ROWS);
  out.mnemonic("OUT", OUT_ROWS);
}

constexpr void addBitTestRows(RowCollector& out) {
  out.family(BIT_TESTS, BIT_TEST_ROWS);
  // The last argument is appended to each member name, giving BTW, BTSW, BTRW and BTCW from the
  // same member list.
  out.family(BIT_TESTS, BIT_TEST_WORD_ROWS, "", "W");
}

constexpr void addSystemRows(RowCollector& out) {
  // Only the first count rows are passed, so the unused second element of a one-row entry never
  // reaches the collector.
  for (const SystemRows& s : SYSTEM_ROWS) out.mnemonic(s.name, std::span(s.rows, s.count));
  out.mnemonic("ARPL", ARPL_ROWS);
  out.mnemonic("BOUND", BOUND_ROWS);
  out.mnemonic("LAR", LAR_ROWS);
  out.mnemonic("LSL", LSL_ROWS);
  // Iterating by reference matters: the one-element span points into the constant table, not at a
  // loop copy that ends with each pass.
  for (const SingleRow& s : COPROCESSOR_REGISTER_ROWS) out.mnemonic(s.name, std::span(&s.row, 1));
}

}  // namespace velox::rows
