/*
 * Renders one opcode row as one line of text, so that a table can be compared as text. The
 * outermost function, rowText, writes the index, mnemonic and code, then appends both operand
 * masks, the third-operand number, the encoding flags and the processor flags between bars. The
 * helpers keep no state and depend on their argument alone, so equal rows at equal positions give
 * equal lines.
 */
#pragma once
// A readable dump of opcode rows in the notation of the row tables: one line per row.
#include <cstdio>
#include <string>

#include "encode/opcode_entry.h"

namespace velox::test {

// Two exact masks get a word of their own; any other is spelled out class by class. Each named bit
// is cleared from the remainder, so what is left has no name and shows as a question mark.
// OP_32BIT becomes a suffix, as in "r16/32".
inline std::string maskText(OperandClass mask) {
  if (mask == 0xF7FF) return "any";
  if (mask == 0x0E00F7FF) return "any+reals";
  struct Name {
    OperandClass bit;
    const char* text;
  };
  static const Name names[] = {
      {OP_AL, "al"},     {OP_ACC, "acc"},   {OP_BYTE, "r8"},    {OP_WORD, "r16"},  {OP_MODRM, "rm"},
      {OP_CS, "cs"},     {OP_SREG, "sreg"}, {OP_MEM, "mem"},    {OP_IMM8, "i8"},   {OP_IMM, "imm"},
      {OP_NONE, "none"}, {OP_NEAR, "near"}, {OP_FAR, "far"},    {OP_CL, "cl"},     {OP_SIMM8, "s8"},
      {OP_CREG, "cr"},   {OP_DREG, "dr"},   {OP_STI, "sti"},    {OP_ST0, "st0"},   {OP_REAL4, "real4"},
      {OP_REAL8, "real8"}, {OP_REAL10, "real10"},
  };
  std::string text;
  OperandClass rest = mask & ~OP_32BIT;
  for (const Name& n : names) {
    if ((rest & n.bit) == 0) continue;
    if (!text.empty()) text += '+';
    text += n.text;
    rest &= ~n.bit;
  }
  if (rest != 0) text += "+?";
  if (mask & OP_32BIT) text += "/32";
  return text;
}

inline std::string encodingText(std::uint32_t flags) {
  if ((flags & ENC_INSTRUCTION) == 0) return flags == 0 ? "directive" : "directive?";
  std::string text;
  auto add = [&](const std::string& token) { text += text.empty() ? token : " " + token; };
  if (flags & ENC_WORD_INC) add("w");
  if (flags & ENC_MODRM_DIGIT) add(std::string("/").append(std::to_string((flags >> 3) & 7)));
  else if (flags & 0x38) add("digit?" + std::to_string((flags >> 3) & 7));
  // Bits 6 and 7 hold the mod field: template E8h prints as "/5 mod3".
  if ((flags >> 6) & 3) add("mod" + std::to_string((flags >> 6) & 3));
  if (flags & ENC_MODRM_REG) add("r");
  if (flags & ENC_RM_IS_OP2) add("rev");
  if (flags & ENC_PLUS_REG) add("+r");
  if (flags & ENC_ADD_ST) add("st");
  if (flags & ENC_REL8) add("rel8");
  if (flags & ENC_REL_NEAR) add("rel");
  if (flags & ENC_IMM8) add("ib");
  if (flags & ENC_IMM_SIZED) add("iv");
  if (flags & ENC_MOFFS) add("moffs");
  if (flags & ENC_CL_PLUS2) add("cl2");
  if (flags & 0x003FFF00) add("?");
  return text.empty() ? "-" : text;
}

inline std::string cpuText(std::uint32_t flags) {
  static const char* names[] = {"base", "186", "286", "286P", "386", "386P", "486", "586", ".87",
                                ".187", ".287", ".387", "MMX", "OBJ", "D", "0F", "9B", "DB"};
  std::string text;
  // The position in names must equal the bit number; bits above 17 show as a question mark.
  for (int bit = 0; bit < 18; ++bit) {
    if ((flags >> bit) & 1) text += text.empty() ? names[bit] : std::string(" ") + names[bit];
  }
  if (flags >> 18) text += " ?";
  return text.empty() ? "-" : text;
}

inline std::string rowText(std::size_t index, const OpcodeEntry& row) {
  char head[64];
  std::snprintf(head, sizeof head, "%4zu %-10.*s %02Xh | ", index, static_cast<int>(row.name.size()), row.name.data(),
                row.code);
  std::string text = head;
  text += maskText(row.operand1Classes) + " | " + maskText(row.operand2Classes) + " | ";
  text += std::to_string(row.thirdOperand) + " | " + encodingText(row.encodeFlags) + " | " + cpuText(row.cpuFlags);
  return text;
}

}  // namespace velox::test
