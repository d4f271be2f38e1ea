#pragma once
// One row of the opcode table and the bit vocabularies stored in it.
#include <cstdint>
#include <string_view>

#include "core/operand_class.h"

namespace velox {

// encodeFlags
inline constexpr std::uint32_t ENC_INSTRUCTION = 1u << 0;
inline constexpr std::uint32_t ENC_ADD_ST = 1u << 1;
inline constexpr std::uint32_t ENC_WORD_INC = 1u << 2;
inline constexpr std::uint32_t ENC_MODRM_TEMPLATE = 0xF8;  // bits 3..7: /digit and fixed mod
inline constexpr std::uint32_t ENC_PLUS_REG = 1u << 22;
inline constexpr std::uint32_t ENC_MODRM_DIGIT = 1u << 23;
inline constexpr std::uint32_t ENC_REL8 = 1u << 24;
inline constexpr std::uint32_t ENC_REL_NEAR = 1u << 25;
inline constexpr std::uint32_t ENC_MODRM_REG = 1u << 26;
inline constexpr std::uint32_t ENC_IMM8 = 1u << 27;
inline constexpr std::uint32_t ENC_IMM_SIZED = 1u << 28;
inline constexpr std::uint32_t ENC_RM_IS_OP2 = 1u << 29;
inline constexpr std::uint32_t ENC_MOFFS = 1u << 30;
inline constexpr std::uint32_t ENC_CL_PLUS2 = 1u << 31;

// cpuFlags
inline constexpr std::uint32_t REQ_BASE = 1u << 0;
inline constexpr std::uint32_t REQ_186 = 1u << 1;
inline constexpr std::uint32_t REQ_286 = 1u << 2;
inline constexpr std::uint32_t REQ_286P = 1u << 3;
inline constexpr std::uint32_t REQ_386 = 1u << 4;
inline constexpr std::uint32_t REQ_386P = 1u << 5;
inline constexpr std::uint32_t REQ_486 = 1u << 6;
inline constexpr std::uint32_t REQ_586 = 1u << 7;
inline constexpr std::uint32_t REQ_87 = 1u << 8;
inline constexpr std::uint32_t REQ_187 = 1u << 9;
inline constexpr std::uint32_t REQ_287 = 1u << 10;
inline constexpr std::uint32_t REQ_387 = 1u << 11;
inline constexpr std::uint32_t REQ_MMX = 1u << 12;
inline constexpr std::uint32_t OBJ_ONLY = 1u << 13;
inline constexpr std::uint32_t DWORD_FORM = 1u << 14;
inline constexpr std::uint32_t ESC_0F = 1u << 15;
inline constexpr std::uint32_t ESC_9B = 1u << 16;
inline constexpr std::uint32_t ESC_DB = 1u << 17;
inline constexpr std::uint32_t REQ_LEVEL_MASK = 0x0FFF;  // bits 0..11, compared with CpuMask

struct OpcodeEntry {
  std::string_view name;  // upper case; the terminator row has an empty name
  std::uint8_t code = 0;  // opcode byte, or the DirectiveId of a directive row
  OperandClass operand1Classes = 0;
  OperandClass operand2Classes = 0;
  std::uint8_t thirdOperand = 0;  // 0 none; 1, 3, 4 a numeric literal; 2 the register CL
  std::uint32_t encodeFlags = 0;
  std::uint32_t cpuFlags = 0;

  constexpr bool isInstruction() const { return (encodeFlags & ENC_INSTRUCTION) != 0; }
};

}  // namespace velox
