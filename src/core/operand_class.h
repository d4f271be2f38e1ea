#pragma once
// The shared bit vocabulary of operand classes: the class of a symbol, of an evaluated operand,
// and the sets of classes an opcode row accepts. One set is a 32-bit OperandClass.
#include <cstdint>

namespace velox {

using OperandClass = std::uint32_t;

inline constexpr OperandClass OP_AL = 0x00000001;
inline constexpr OperandClass OP_ACC = 0x00000002;
inline constexpr OperandClass OP_BYTE = 0x00000004;
inline constexpr OperandClass OP_WORD = 0x00000008;
inline constexpr OperandClass OP_MODRM = 0x00000010;
inline constexpr OperandClass OP_CS = 0x00000020;
inline constexpr OperandClass OP_SREG = 0x00000040;
inline constexpr OperandClass OP_MEM = 0x00000080;
inline constexpr OperandClass OP_IMM8 = 0x00000100;
inline constexpr OperandClass OP_IMM = 0x00000200;
inline constexpr OperandClass OP_NONE = 0x00000400;
inline constexpr OperandClass OP_32BIT = 0x00000800;
inline constexpr OperandClass OP_NEAR = 0x00001000;
inline constexpr OperandClass OP_FAR = 0x00002000;
inline constexpr OperandClass OP_CL = 0x00004000;
inline constexpr OperandClass OP_SIMM8 = 0x00008000;
inline constexpr OperandClass OP_CREG = 0x00010000;
inline constexpr OperandClass OP_DREG = 0x00020000;
inline constexpr OperandClass OP_STI = 0x00040000;
inline constexpr OperandClass OP_ST0 = 0x00100000;
inline constexpr OperandClass OP_REAL4 = 0x02000000;
inline constexpr OperandClass OP_REAL8 = 0x04000000;
inline constexpr OperandClass OP_REAL10 = 0x08000000;
inline constexpr OperandClass OP_DATASEG = 0x40000000;
inline constexpr OperandClass OP_CODESEG = 0x80000000;

// Statement processing keeps only the low 28 bits of an evaluated class.
inline constexpr OperandClass OP_MATCH_MASK = 0x0FFFFFFF;

// The pass number: the central switch of the whole run.
inline constexpr std::uint8_t PASS_FIRST = 1;
inline constexpr std::uint8_t PASS_FINAL = 255;

}  // namespace velox
