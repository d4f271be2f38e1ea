/*
 * Holds the encodings of the data movement and stack instructions as constant tables and hands
 * them to a row collector. A row gives an opcode, two operand classes, the way the operand bytes
 * are built, and the processor and prefix tags. Where several mnemonics share rows, a member list
 * supplies the opcode that the rows call c. addMoveRows binds the tables to their mnemonics and
 * keeps no state of its own.
 */
#pragma once
// MOV, the other data movement instructions and the stack instructions.
#include "encode/opcode_row_collector.h"

namespace velox::rows {

// The mark w adds one to the opcode for operands wider than a byte: 8Ah serves MOV AL,[BX] and
// becomes 8Bh for MOV AX,[BX]. With +r the register number is added, so MOV BX,5 starts with B8h +
// 3 = BBh. rev marks rows whose first operand, not the second, goes into the reg field. The
// segment register rows leave w out because 8Ch and 8Eh have no byte and word pair.
inline constexpr RowForm MOV_ROWS[] = {
    {"A0h", "al+acc", "mem", "w moffs", "-"},
    {"A2h", "mem", "al+acc", "w moffs", "-"},
    {"8Ah", "r8+r16", "rm+mem", "w r rev", "-"},
    {"88h", "rm+mem", "r8+r16", "w r", "-"},
    {"B8h", "r16", "i8+imm", "+r iv", "-"},
    {"B0h", "r8", "i8", "+r iv", "-"},
    {"8Eh", "sreg", "rm+mem", "r rev", "-"},
    {"8Eh", "sreg/32", "rm+mem", "r rev", "386"},
    {"8Ch", "rm+mem", "cs+sreg", "r", "-"},
    {"8Ch", "rm+mem", "cs+sreg/32", "r", "386"},
    {"88h", "r16/32", "r16/32", "w r", "386"},
    {"8Ah", "r16/32", "rm/32", "w r rev", "386"},
    {"8Ah", "r16/32", "rm", "w r rev", "386"},
    {"8Ah", "r8+r16", "rm/32", "w r rev", "386"},
    {"88h", "rm/32", "r8+r16", "w r", "386"},
    {"A0h", "acc/32", "mem", "w moffs", "386"},
    {"A2h", "mem", "acc/32", "w moffs", "386"},
    {"8Ah", "r16/32", "mem", "w r rev", "386"},
    {"88h", "rm/32", "r16/32", "w r", "386"},
    {"88h", "mem", "r16/32", "w r", "386"},
    {"B8h", "r16/32", "i8+imm", "+r iv", "386"},
    {"B8h", "r16/32", "imm+real4", "+r iv", "386"},
    {"88h", "rm+mem", "r16/32", "w r", "386"},
    // The control- and debug-register rows reach 0Fh 20h..23h through the word increment.
    {"1Fh", "r16/32", "cr", "w r", "386 0F"},
    {"21h", "cr", "r16/32", "w r rev", "386 0F"},
    {"20h", "r16/32", "dr", "w r", "386 0F"},
    {"22h", "dr", "r16/32", "w r rev", "386 0F"},
};

// ---- Other data movement ----------------------------------------------------------------------
inline constexpr Member MOVSX_MOVZX[] = {{"MOVSX", 0xBE}, {"MOVZX", 0xB6}};
// w belongs to the 16-bit source only: MOVSX EAX,BX takes BEh + 1 = BFh. On the r8 rows it would
// select the wrong source size, although their destination is a word or more.
inline constexpr RowForm MOVSX_MOVZX_ROWS[] = {
    {"c", "r16", "r8", "r rev", "386 0F"},
    {"c", "r16/32", "r8", "r rev", "386 0F"},
    {"c", "r16/32", "r16", "w r rev", "386 0F"},
};
// An address does not tell the size of what it points to, so the memory forms carry it in the
// mnemonic. The codes equal those of MOVSX and MOVZX.
inline constexpr Member MOVSXB_MOVZXB[] = {{"MOVSXB", 0xBE}, {"MOVZXB", 0xB6}};
inline constexpr RowForm MOVSXB_MOVZXB_ROWS[] = {
    {"c", "r16", "rm+mem", "r rev", "386 0F"},
    {"c", "r16/32", "rm+mem", "r rev", "386 0F"},
    {"c", "r16", "rm/32", "r rev", "386 0F"},
    {"c", "r16/32", "rm/32", "r rev", "386 0F"},
};
inline constexpr Member MOVSXW_MOVZXW[] = {{"MOVSXW", 0xBE}, {"MOVZXW", 0xB6}};
// Same base codes as the byte forms; w moves them to BFh and B7h, the 16-bit source.
inline constexpr RowForm MOVSXW_MOVZXW_ROWS[] = {
    {"c", "r16/32", "rm/32", "w r rev", "386 0F"},
    {"c", "r16/32", "rm+mem", "w r rev", "386 0F"},
};
inline constexpr RowForm LEA_ROWS[] = {
    {"8Dh", "r16", "rm+mem", "r rev", "-"},
    {"8Dh", "r16/32", "rm+mem", "r rev", "386"},
    {"8Dh", "r16/32", "rm+mem/32", "r rev", "386"},
};
// Kept apart from LFS, LGS and LSS because these two are one-byte opcodes without the 0Fh prefix.
inline constexpr Member LDS_LES[] = {{"LDS", 0xC5}, {"LES", 0xC4}};
inline constexpr RowForm LDS_LES_ROWS[] = {
    {"c", "r16", "rm+mem", "r rev", "-"},
};
inline constexpr Member LFS_LGS_LSS[] = {{"LFS", 0xB4}, {"LGS", 0xB5}, {"LSS", 0xB2}};
// No w here: B4h + 1 is B5h, which would turn LFS into LGS.
inline constexpr RowForm LFS_LGS_LSS_ROWS[] = {
    {"c", "r16", "rm+mem", "r rev", "386 0F"},
};
// The one-byte accumulator forms stand before the general 86h rows, which cover the same registers
// with a longer encoding. XCHG AX,BX and XCHG BX,AX both give 90h + 3 = 93h, hence a row for each
// operand order.
inline constexpr RowForm XCHG_ROWS[] = {
    {"90h", "r16", "acc", "+r", "-"},
    {"90h", "acc", "r16", "+r rev", "-"},
    {"90h", "r16/32", "acc/32", "+r", "386"},
    {"90h", "acc/32", "r16/32", "+r rev", "386"},
    {"86h", "rm+mem", "r8+r16", "w r", "-"},
    {"86h", "rm+mem", "r16/32", "w r", "-"},
    {"86h", "r8+r16", "rm+mem", "w r rev", "-"},
    {"86h", "rm+mem/32", "r16/32", "w r", "386"},
    {"86h", "r16/32", "rm+mem/32", "w r rev", "386"},
    {"86h", "r16/32", "r16/32", "w r", "386"},
};
inline constexpr RowForm XADD_ROWS[] = {
    {"C0h", "rm+mem", "r8+r16", "w r", "486 0F"},
    {"C0h", "rm+mem", "r16/32", "w r", "486 0F"},
    {"C0h", "r16/32", "r16/32", "w r", "486 0F"},
    {"C0h", "rm/32", "r16/32", "w r", "486 0F"},
};
// The accumulator that CMPXCHG compares with is implicit, so it appears in no operand column.
inline constexpr RowForm CMPXCHG_ROWS[] = {
    {"B0h", "rm+mem", "r8+r16", "w r", "486 0F"},
    {"B0h", "r16/32", "r16/32", "w r", "486 0F"},
    {"B0h", "rm/32", "r16/32", "w r", "486 0F"},
};
// The direction is in the opcode: 12h loads a register, 10h stores one, and w makes them 13h and
// 11h.
inline constexpr RowForm UMOV_ROWS[] = {
    {"12h", "r8+r16", "rm+mem", "w r rev", "386 0F"},
    {"10h", "rm+mem", "r8+r16", "w r", "386 0F"},
    {"12h", "r16/32", "rm+mem/32", "w r rev", "386 0F"},
    {"10h", "rm+mem/32", "r16/32", "w r", "386 0F"},
};
// The operand adds no bytes; the instruction is D7h alone.
inline constexpr RowForm XLAT_ROWS[] = {
    {"D7h", "rm", "none", "-", "-"},
};
inline constexpr RowForm BSWAP_ROWS[] = {
    {"C8h", "r16/32", "none", "+r", "486 0F"},
};
inline constexpr Member BSF_BSR[] = {{"BSF", 0xBC}, {"BSR", 0xBD}};
// No w, although the operands are words: BCh + 1 is BDh, so an increment would turn BSF into BSR.
inline constexpr RowForm BSF_BSR_ROWS[] = {
    {"c", "r16", "r16+rm+mem", "r rev", "386 0F"},
    {"c", "r16/32", "r16/32", "r rev", "386 0F"},
    {"c", "r16/32", "rm/32", "r rev", "386 0F"},
    {"c", "r16/32", "rm+mem", "r rev", "386 0F"},
};

// ---- Stack (operand 2 none in all rows) -------------------------------------------------------
inline constexpr RowForm PUSH_ROWS[] = {
    {"80h", "sreg/32", "none", "+r", "386 0F"},
    {"50h", "r16", "none", "+r", "-"},
    {"50h", "r16/32", "none", "+r", "386"},
    {"06h", "cs+sreg", "none", "+r", "-"},
    {"6Ah", "s8", "none", "ib", "186"},
    {"68h", "imm", "none", "iv", "186"},
};
// For segment registers the amount added to the opcode must be the segment number times eight: POP
// DS is 07h + 18h = 1Fh, POP FS is 0Fh, 81h + 20h = A1h. POP CS exists only on the 8086 and 8088;
// later processors read 0Fh as the start of a two-byte opcode.
inline constexpr RowForm POP_ROWS[] = {
    {"81h", "sreg/32", "none", "+r", "386 0F"},
    {"58h", "r16", "none", "+r", "-"},
    {"58h", "r16/32", "none", "+r", "386"},
    {"07h", "sreg", "none", "+r", "-"},
    {"0Fh", "cs", "none", "-", "-"},
};
inline constexpr RowForm PUSHB_ROWS[] = {
    {"6Ah", "i8+s8", "none", "ib", "186"},
    {"FFh", "rm/32", "none", "/6", "386"},
};
inline constexpr RowForm PUSHW_ROWS[] = {
    {"FFh", "rm+mem", "none", "/6", "-"},
    {"FFh", "rm/32", "none", "/6", "386"},
};
// A small constant reaches 6Ah through the ModR/M step: template 0 plus the constant is the
// immediate byte.
inline constexpr RowForm PUSHD_ROWS[] = {
    {"6Ah", "s8", "none", "/0", "386 D"},
    {"68h", "imm", "none", "iv moffs", "386 D"},
    {"FFh", "rm+mem", "none", "/6", "386 D"},
    {"FFh", "rm/32", "none", "/6", "386 D"},
};
inline constexpr RowForm POPW_ROWS[] = {
    {"8Fh", "rm+mem", "none", "/0", "-"},
    {"8Fh", "rm/32", "none", "/0", "386"},
};
// Opcode and digit equal those of POPW; only the D tag sets the doubleword form apart.
inline constexpr RowForm POPD_ROWS[] = {
    {"8Fh", "rm+mem", "none", "/0", "386 D"},
    {"8Fh", "rm/32", "none", "/0", "386 D"},
};

// Each table goes over whole, in the order its rows are written, so a more specific row has to
// stand above a general one inside its table.
constexpr void addMoveRows(RowCollector& out) {
  out.mnemonic("MOV", MOV_ROWS);

  out.family(MOVSX_MOVZX, MOVSX_MOVZX_ROWS);
  out.family(MOVSXB_MOVZXB, MOVSXB_MOVZXB_ROWS);
  out.family(MOVSXW_MOVZXW, MOVSXW_MOVZXW_ROWS);
  out.mnemonic("LEA", LEA_ROWS);
  out.family(LDS_LES, LDS_LES_ROWS);
  out.family(LFS_LGS_LSS, LFS_LGS_LSS_ROWS);
  out.mnemonic("XCHG", XCHG_ROWS);
  out.mnemonic("XADD", XADD_ROWS);
  out.mnemonic("CMPXCHG", CMPXCHG_ROWS);
  out.mnemonic("UMOV", UMOV_ROWS);
  out.mnemonic("XLAT", XLAT_ROWS);
  out.mnemonic("BSWAP", BSWAP_ROWS);
  out.family(BSF_BSR, BSF_BSR_ROWS);

  out.mnemonic("PUSH", PUSH_ROWS);
  out.mnemonic("POP", POP_ROWS);
  out.mnemonic("PUSHB", PUSHB_ROWS);
  out.mnemonic("PUSHW", PUSHW_ROWS);
  out.mnemonic("PUSHD", PUSHD_ROWS);
  out.mnemonic("POPW", POPW_ROWS);
  out.mnemonic("POPD", POPD_ROWS);
}

}  // namespace velox::rows
