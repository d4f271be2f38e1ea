#pragma once
// Supplementary rows: the coprocessor instructions with memory operands, their register forms
// and the wait/no-wait pairs of the 8087, 80287 and 80387.
//
// A row whose code is a coprocessor escape byte (D8h..DFh) carries that byte as its opcode, so
// the encoder gives it no D9h escape; the ModR/M byte follows. The size of a memory operand is
// the letter the scanner folds into the mnemonic: D (DWORD) a 32-bit real or integer, Q (QWORD)
// a 64-bit real or integer, T (TBYTE) an 80-bit real or packed BCD, W (WORD) a 16-bit integer.
// A register operand ST(i) has the value C0h + i, so a /digit row gives the register form
// (FXCH ST(3) = D9h /1 = D9h CBh). Written without operands, the register forms the manual
// lists for ST(1) take ST(1) (and ST as the second operand of the popping forms).
#include "encode/opcode_row_collector.h"

namespace velox::rows {

// ---- Arithmetic with a real or integer in memory ----------------------------------------------
// Member name, escape for the 32-bit real (the 64-bit real's is 4 higher), /digit.
inline constexpr Member COPROCESSOR_ARITHMETIC[] = {
    {"FADD", 0xD8, 0}, {"FMUL", 0xD8, 1}, {"FCOM", 0xD8, 2}, {"FCOMP", 0xD8, 3},
    {"FSUB", 0xD8, 4}, {"FSUBR", 0xD8, 5}, {"FDIV", 0xD8, 6}, {"FDIVR", 0xD8, 7},
};
// 32-bit integer DAh, 16-bit integer DEh.
inline constexpr Member COPROCESSOR_INTEGER_ARITHMETIC[] = {
    {"FIADD", 0xDA, 0}, {"FIMUL", 0xDA, 1}, {"FICOM", 0xDA, 2}, {"FICOMP", 0xDA, 3},
    {"FISUB", 0xDA, 4}, {"FISUBR", 0xDA, 5}, {"FIDIV", 0xDA, 6}, {"FIDIVR", 0xDA, 7},
};
// The memory forms: a 16-bit address (or a direct one), then a 32-bit address.
inline constexpr RowForm MEMORY_OPERAND[] = {
    {"b", "rm+mem", "none", "/n", ".87"},
    {"b", "rm/32", "none", "/n", ".87"},
};
inline constexpr RowForm MEMORY_OPERAND_PLUS4[] = {
    {"b+4", "rm+mem", "none", "/n", ".87"},
    {"b+4", "rm/32", "none", "/n", ".87"},
};

// ---- Loads and stores -------------------------------------------------------------------------
// Each entry: mnemonic (with its size letter), escape byte, /digit.
inline constexpr Member COPROCESSOR_TRANSFERS[] = {
    {"FLDD", 0xD9, 0},   {"FLDQ", 0xDD, 0},   {"FLDT", 0xDB, 5},
    {"FSTD", 0xD9, 2},   {"FSTQ", 0xDD, 2},
    {"FSTPD", 0xD9, 3},  {"FSTPQ", 0xDD, 3},  {"FSTPT", 0xDB, 7},
    {"FILDW", 0xDF, 0},  {"FILDD", 0xDB, 0},  {"FILDQ", 0xDF, 5},
    {"FISTW", 0xDF, 2},  {"FISTD", 0xDB, 2},
    {"FISTPW", 0xDF, 3}, {"FISTPD", 0xDB, 3}, {"FISTPQ", 0xDF, 7},
    // Packed BCD: ten bytes, with or without TBYTE written.
    {"FBLD", 0xDF, 4},   {"FBLDT", 0xDF, 4},  {"FBSTP", 0xDF, 6}, {"FBSTPT", 0xDF, 6},
    // Control word, environment, state (no wait prefix: FLDCW, FLDENV, FRSTOR).
    {"FLDCW", 0xD9, 5},  {"FLDCWW", 0xD9, 5}, {"FLDENV", 0xD9, 4}, {"FRSTOR", 0xDD, 4},
    // The no-wait stores.
    {"FNSTCW", 0xD9, 7}, {"FNSTCWW", 0xD9, 7}, {"FNSTENV", 0xD9, 6}, {"FNSAVE", 0xDD, 6},
    {"FNSTSW", 0xDD, 7}, {"FNSTSWW", 0xDD, 7},
};
// The stores with a wait first (9Bh), as the manual gives them.
inline constexpr Member COPROCESSOR_WAIT_STORES[] = {
    {"FSTCW", 0xD9, 7}, {"FSTCWW", 0xD9, 7}, {"FSTENV", 0xD9, 6}, {"FSAVE", 0xDD, 6},
    {"FSTSW", 0xDD, 7}, {"FSTSWW", 0xDD, 7},
};
inline constexpr RowForm WAIT_MEMORY_OPERAND[] = {
    {"b", "rm+mem", "none", "/n", ".87 9B"},
    {"b", "rm/32", "none", "/n", ".87 9B"},
};

// ---- Register forms (FSTSW AX, 80287 and later: DFh E0h, comes first, below) ---------------------------------------------------------------------------
struct CoprocessorRegisterRow {
  std::string_view name;
  RowForm row;
};
inline constexpr CoprocessorRegisterRow COPROCESSOR_REGISTER_FORMS[] = {
    {"FST", {"DDh", "sti+st0", "none", "/2", ".87"}},
    {"FSTP", {"DDh", "sti+st0", "none", "/3", ".87"}},
    {"FXCH", {"D9h", "sti+st0", "none", "/1", ".87"}},
    {"FFREE", {"DDh", "sti+st0", "none", "/0", ".87"}},
    {"FCOM", {"D8h", "sti+st0", "none", "/2", ".87"}},
    {"FCOMP", {"D8h", "sti+st0", "none", "/3", ".87"}},
    {"FUCOM", {"DDh", "sti+st0", "none", "/4", ".387"}},
    {"FUCOMP", {"DDh", "sti+st0", "none", "/5", ".387"}},
    // The popping arithmetic: ST(i) = ST(i) op ST, then pop. FSUBRP and the forms the
    // operand-less statements reach (FADDP, FMULP, FSUBP and FDIVP keep their own rows first).
    {"FADDP", {"DEh", "sti", "st0", "/0", ".87"}},
    {"FSUBRP", {"DEh", "sti", "st0", "/4", ".87"}},
    // Compare and pop twice: only without operands (ST with ST(1)).
    {"FCOMPP", {"DEh", "sti", "none", "/3", ".87"}},
    {"FUCOMPP", {"DAh", "sti", "none", "/5", ".387"}},
};

// FSTSW AX before the memory forms of FSTSW, whose r/m operand would accept a register.
inline constexpr RowForm FNSTSW_AX[] = {{"DFh", "acc", "none", "/4", ".287"}};
inline constexpr RowForm FSTSW_AX[] = {{"DFh", "acc", "none", "/4", ".287 9B"}};

constexpr void addCoprocessorSupplementRows(RowCollector& out) {
  out.mnemonic("FNSTSW", FNSTSW_AX);
  out.mnemonic("FSTSW", FSTSW_AX);
  out.family(COPROCESSOR_ARITHMETIC, MEMORY_OPERAND, "", "D");
  out.family(COPROCESSOR_ARITHMETIC, MEMORY_OPERAND_PLUS4, "", "Q");
  out.family(COPROCESSOR_INTEGER_ARITHMETIC, MEMORY_OPERAND, "", "D");
  out.family(COPROCESSOR_INTEGER_ARITHMETIC, MEMORY_OPERAND_PLUS4, "", "W");
  out.family(COPROCESSOR_TRANSFERS, MEMORY_OPERAND);
  out.family(COPROCESSOR_WAIT_STORES, WAIT_MEMORY_OPERAND);
  for (const CoprocessorRegisterRow& r : COPROCESSOR_REGISTER_FORMS) out.mnemonic(r.name, std::span(&r.row, 1));
}

}  // namespace velox::rows
