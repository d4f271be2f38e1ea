#pragma once
// Supplementary rows: the integer instruction forms of the 8086 to the Pentium that the processor
// manuals give and the main rows lack. Mostly the mixes of a 32-bit register with a 16-bit address
// (ADD [BX],EAX) and of a byte or word register with a 32-bit address (ADD [EBX],AL), the
// manuals' own mnemonics where the main rows only have a sized name (LGDT, INVLPG, CMPXCHG8B),
// and the sized forms a size word in front of a memory operand or an immediate produces (JMP
// WORD [BX], PUSH WORD 5, SETNZ BYTE [BX]).
#include "encode/opcode_row_collector.h"
#include "encode/opcode_rows_families.h"
#include "encode/opcode_rows_moves.h"
#include "encode/opcode_rows_system.h"

namespace velox::rows {

// ---- Arithmetic, logic, CMP and TEST ----------------------------------------------------------
// CMP has all of these among its main rows, OR the last (its extra row).
inline constexpr Member TEST_MEMBER[] = {{"TEST", 0x88, 0}};  // b-4 = 84h
inline constexpr RowForm ARITHMETIC_MIXED_SIZE_ROWS[] = {
    {"b-4", "rm", "r16/32", "w r", "386"},
    {"b-4", "rm/32", "r8+r16", "w r", "386"},
    {"b-2", "r8+r16", "rm/32", "w r rev", "386"},
};
inline constexpr RowForm TEST_MIXED_SIZE_ROWS[] = {
    {"b-4", "rm", "r16/32", "w r", "386"},
    {"b-4", "r16/32", "rm", "w r rev", "386"},
};

// ---- Data movement ----------------------------------------------------------------------------
inline constexpr RowForm MOV_SUPPLEMENT_ROWS[] = {
    {"8Eh", "sreg", "rm/32", "r rev", "386"},
    {"8Eh", "sreg/32", "rm/32", "r rev", "386"},
    {"8Ch", "rm/32", "cs+sreg", "r", "386"},
    {"8Ch", "rm/32", "cs+sreg/32", "r", "386"},
};
inline constexpr RowForm XCHG_SUPPLEMENT_ROWS[] = {
    {"86h", "r16/32", "rm+mem", "w r rev", "386"},
    {"86h", "rm/32", "r8+r16", "w r", "386"},
    {"86h", "r8+r16", "rm/32", "w r rev", "386"},
};
inline constexpr RowForm XADD_SUPPLEMENT_ROWS[] = {
    {"C0h", "rm/32", "r8+r16", "w r", "486 0F"},
};
inline constexpr RowForm CMPXCHG_SUPPLEMENT_ROWS[] = {
    {"B0h", "rm+mem", "r16/32", "w r", "486 0F"},
    {"B0h", "rm/32", "r8+r16", "w r", "486 0F"},
};
inline constexpr RowForm LEA_SUPPLEMENT_ROWS[] = {
    {"8Dh", "r16", "rm/32", "r rev", "386"},
};
// Far-pointer loads with 32-bit registers (16:32 pointers) and with 32-bit addresses.
inline constexpr RowForm LDS_LES_SUPPLEMENT_ROWS[] = {
    {"c", "r16/32", "rm+mem", "r rev", "386"},
    {"c", "r16/32", "rm/32", "r rev", "386"},
    {"c", "r16", "rm/32", "r rev", "386"},
};
inline constexpr RowForm LFS_LGS_LSS_SUPPLEMENT_ROWS[] = {
    {"c", "r16/32", "rm+mem", "r rev", "386 0F"},
    {"c", "r16/32", "rm/32", "r rev", "386 0F"},
    {"c", "r16", "rm/32", "r rev", "386 0F"},
};
inline constexpr RowForm XLAT_SUPPLEMENT_ROWS[] = {
    {"D7h", "none", "none", "-", "base"},
};
inline constexpr RowForm BSF_BSR_SUPPLEMENT_ROWS[] = {
    {"c", "r16", "rm/32", "r rev", "386 0F"},
};

// ---- Stack ------------------------------------------------------------------------------------
inline constexpr RowForm PUSHW_SUPPLEMENT_ROWS[] = {
    {"6Ah", "s8", "none", "ib", "186"},
    {"68h", "i8+imm", "none", "iv", "186"},
};

// ---- Control transfer -------------------------------------------------------------------------
// JMPW: a near jump through a word in memory. JMPD: a far jump through a doubleword (segment and
// offset), the counterpart of CALLD.
inline constexpr RowForm JMPW_ROWS[] = {
    {"FFh", "rm+mem", "none", "/4", "base"},
    {"FFh", "rm/32", "none", "/4", "386"},
};
inline constexpr RowForm JMPD_ROWS[] = {
    {"FFh", "rm+mem", "none", "/5", "base"},
    {"FFh", "rm/32", "none", "/5", "386"},
};
inline constexpr RowForm CALLW_CALLD_SUPPLEMENT_ROWS[] = {
    {"FFh", "rm/32", "none", "/n", "386"},
};
inline constexpr Member CALLW_CALLD[] = {{"CALLW", 0, 2}, {"CALLN", 0, 2}, {"CALLD", 0, 3}};
// JECXZ tests ECX: the address-size prefix in 16-bit code.
inline constexpr RowForm JECXZ_ROWS[] = {
    {"E3h", "mem+imm+near", "none", "rel8", "386"},
};
// A conditional jump written with NEAR: the 386 form with a 16- or 32-bit displacement.
inline constexpr RowForm NEAR_JUMP_ON_CONDITION[] = {
    {"80h+cc", "mem+imm+near", "none", "rel", "386 0F"},
};
// SETcc with BYTE written, and with a 32-bit address.
inline constexpr RowForm SET_ON_CONDITION_BYTE[] = {
    {"90h+cc", "rm+mem", "none", "/0", "386 0F"},
    {"90h+cc", "rm/32", "none", "/0", "386 0F"},
};
inline constexpr RowForm SET_ON_CONDITION_32[] = {
    {"90h+cc", "rm/32", "none", "/0", "386 0F"},
};

// ---- Multiplication, bit tests and scans --------------------------------------------------------
inline constexpr RowForm IMUL_SIZED_SUPPLEMENT_ROWS[] = {
    {"F6h", "rm/32", "none", "w /5", "386"},
};
inline constexpr RowForm IMUL_SUPPLEMENT_ROWS[] = {
    {"AFh", "r16", "rm/32", "r rev", "386 0F"},
    {"6Bh", "r16", "rm/32", "r rev", "386", 1},
};
inline constexpr RowForm BIT_TEST_DWORD_ROWS[] = {
    {"BAh", "rm+mem", "i8", "/n ib", "386 0F D"},
    {"BAh", "rm/32", "i8", "/n ib", "386 0F D"},
};
inline constexpr RowForm DOUBLE_SHIFT_SUPPLEMENT_ROWS[] = {
    {"c", "rm/32", "r16", "r", "386 0F", 1},
    {"c+1", "rm/32", "r16", "r", "386 0F", 2},
};
inline constexpr Member SHLD_SHRD[] = {{"SHLD", 0xA4}, {"SHRD", 0xAC}};

// ---- System instructions under the manuals' names ---------------------------------------------
struct SupplementSystemRows {
  std::string_view name;
  RowForm rows[2];
  std::size_t count;
};
inline constexpr SupplementSystemRows SYSTEM_SUPPLEMENT_ROWS[] = {
    {"SLDT", {{"00h", "rm+mem", "none", "/0", "286 0F"}, {"00h", "rm/32", "none", "/0", "386 0F"}}, 2},
    {"STR", {{"00h", "rm+mem", "none", "/1", "286 0F"}, {"00h", "rm/32", "none", "/1", "386 0F"}}, 2},
    {"LLDT", {{"00h", "r16+rm+mem", "none", "/2", "286 0F"}, {"00h", "rm/32", "none", "/2", "386 0F"}}, 2},
    {"LTR", {{"00h", "rm+mem", "none", "/3", "286 0F"}, {"00h", "rm/32", "none", "/3", "386 0F"}}, 2},
    {"VERR", {{"00h", "rm+mem", "none", "/4", "286 0F"}, {"00h", "rm/32", "none", "/4", "386 0F"}}, 2},
    {"VERW", {{"00h", "rm+mem", "none", "/5", "286 0F"}, {"00h", "rm/32", "none", "/5", "386 0F"}}, 2},
    {"SGDT", {{"01h", "rm+mem", "none", "/0", "286 0F"}, {"01h", "rm/32", "none", "/0", "386 0F"}}, 2},
    {"SIDT", {{"01h", "rm+mem", "none", "/1", "286 0F"}, {"01h", "rm/32", "none", "/1", "386 0F"}}, 2},
    {"LGDT", {{"01h", "rm+mem", "none", "/2", "286P 0F"}, {"01h", "rm/32", "none", "/2", "386P 0F"}}, 2},
    {"LIDT", {{"01h", "rm+mem", "none", "/3", "286P 0F"}, {"01h", "rm/32", "none", "/3", "386P 0F"}}, 2},
    {"SMSW", {{"01h", "rm+mem", "none", "/4", "286 0F"}, {"01h", "rm/32", "none", "/4", "386 0F"}}, 2},
    {"LMSW", {{"01h", "rm+mem", "none", "/6", "286P 0F"}, {"01h", "rm/32", "none", "/6", "386P 0F"}}, 2},
    {"INVLPG", {{"01h", "rm+mem", "none", "/7", "486 0F"}, {"01h", "rm/32", "none", "/7", "486 0F"}}, 2},
    {"CMPXCHG8B", {{"C7h", "rm+mem", "none", "/1", "586 0F"}, {"C7h", "rm/32", "none", "/1", "586 0F"}}, 2},
    {"CMPXCHG8BQ", {{"C7h", "rm+mem", "none", "/1", "586 0F"}, {"C7h", "rm/32", "none", "/1", "586 0F"}}, 2},
};
inline constexpr RowForm BOUND_SUPPLEMENT_ROWS[] = {
    {"61h", "r16", "rm/32", "w r rev", "386"},
};
inline constexpr RowForm LAR_SUPPLEMENT_ROWS[] = {
    {"02h", "r16/32", "rm+mem", "r rev", "386 0F"},
    {"02h", "r16", "rm/32", "r rev", "386 0F"},
};
inline constexpr RowForm LSL_SUPPLEMENT_ROWS[] = {
    {"03h", "r16", "rm/32", "r rev", "386 0F"},
};

constexpr void addIntegerSupplementRows(RowCollector& out) {
  out.family(ARITHMETIC_WITHOUT_OR, ARITHMETIC_MIXED_SIZE_ROWS);
  out.family(OR_MEMBER, std::span(ARITHMETIC_MIXED_SIZE_ROWS).first(2));
  out.family(TEST_MEMBER, TEST_MIXED_SIZE_ROWS);

  out.mnemonic("MOV", MOV_SUPPLEMENT_ROWS);
  out.mnemonic("XCHG", XCHG_SUPPLEMENT_ROWS);
  out.mnemonic("XADD", XADD_SUPPLEMENT_ROWS);
  out.mnemonic("CMPXCHG", CMPXCHG_SUPPLEMENT_ROWS);
  out.mnemonic("LEA", LEA_SUPPLEMENT_ROWS);
  out.family(LDS_LES, LDS_LES_SUPPLEMENT_ROWS);
  out.family(LFS_LGS_LSS, LFS_LGS_LSS_SUPPLEMENT_ROWS);
  out.mnemonic("XLAT", XLAT_SUPPLEMENT_ROWS);
  out.family(BSF_BSR, BSF_BSR_SUPPLEMENT_ROWS);

  out.mnemonic("PUSHW", PUSHW_SUPPLEMENT_ROWS);

  out.mnemonic("JMPW", JMPW_ROWS);
  out.mnemonic("JMPD", JMPD_ROWS);
  out.family(CALLW_CALLD, CALLW_CALLD_SUPPLEMENT_ROWS);
  out.mnemonic("JECXZ", JECXZ_ROWS);
  out.family(CONDITIONS, NEAR_JUMP_ON_CONDITION, "J", "N");
  out.family(CONDITIONS, SET_ON_CONDITION_BYTE, "SET", "B");
  out.family(CONDITIONS, SET_ON_CONDITION_32, "SET");

  out.mnemonic("IMUL", IMUL_SUPPLEMENT_ROWS);
  out.mnemonic("IMULB", IMUL_SIZED_SUPPLEMENT_ROWS);
  out.mnemonic("IMULW", IMUL_SIZED_SUPPLEMENT_ROWS);
  out.family(BIT_TESTS, BIT_TEST_DWORD_ROWS, "", "D");
  out.family(SHLD_SHRD, DOUBLE_SHIFT_SUPPLEMENT_ROWS);

  for (const SupplementSystemRows& s : SYSTEM_SUPPLEMENT_ROWS) out.mnemonic(s.name, std::span(s.rows, s.count));
  out.mnemonic("BOUND", BOUND_SUPPLEMENT_ROWS);
  out.mnemonic("LAR", LAR_SUPPLEMENT_ROWS);
  out.mnemonic("LSL", LSL_SUPPLEMENT_ROWS);
}

}  // namespace velox::rows
