#pragma once
// The notation in which the opcode rows are written, and its compile-time reader.
//
// A row is written as texts, the way a reader checks it against the instruction set reference:
//   {"b-2", "r16/32", "rm/32", "w r rev", "386"}
// code: a hexadecimal byte ("83h"), or the member's base ("b", "c", "p", "cc") with an optional
//       offset ("b-4", "c+1", "70h+cc");
// operand masks: class tokens joined by "+"; a trailing "/32" adds OP_32BIT;
//       "any" is F7FFh, "any+reals" 0E00F7FFh;
// encoding: space-separated tokens (w, /n or /0../7, mod2, mod3, r, rev, +r, st, rel8, rel, ib,
//       iv, moffs, cl2); "/n" takes the member's digit; "-" is no further bit;
// cpu: space-separated tokens (base, 186, 286, 286P, 386, 386P, 486, 586, .87, .187, .287, .387,
//       MMX, OBJ, D, 0F, 9B, DB); "-" is no bit.
// Any token the reader does not know stops the compilation.
#include <cstdint>
#include <span>
#include <string_view>

#include "encode/opcode_entry.h"

namespace velox::rows {

// One line of a row table.
struct RowForm {
  std::string_view code;
  std::string_view operand1;
  std::string_view operand2;
  std::string_view encoding;
  std::string_view cpu;
  std::uint8_t third = 0;  // thirdOperand kind
};

// A member of a family: its name (or name part), the value of the code variable, its /n digit.
struct Member {
  std::string_view name;
  std::uint8_t base = 0;
  std::uint8_t digit = 0;
};

// A row table of one-row mnemonics without operands.
struct PlainRow {
  std::string_view name;
  std::string_view code;
  std::string_view cpu;
};

struct DirectiveRow {
  std::string_view name;
  std::string_view directiveId;
  std::string_view operand1;
  std::string_view operand2;
  std::string_view cpu;
};

// Stops a constant evaluation: an unknown token becomes a compile error naming this function.
inline void notationError(const char*) {}

namespace detail {

// Splits text at the separator; calls visit(token) for every non-empty token.
template <typename Visit>
constexpr void forEachToken(std::string_view text, char separator, Visit visit) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t stop = text.find(separator, start);
    if (stop == std::string_view::npos) stop = text.size();
    if (stop > start) visit(text.substr(start, stop - start));
    start = stop + 1;
  }
}

struct Token {
  std::string_view text;
  std::uint32_t bits;
};

template <std::size_t N>
constexpr std::uint32_t lookup(const Token (&tokens)[N], std::string_view text) {
  for (const Token& t : tokens)
    if (t.text == text) return t.bits;
  notationError("unknown token in an opcode row");
  return 0;
}

inline constexpr Token MASK_TOKENS[] = {
    {"al", OP_AL},     {"acc", OP_ACC},     {"r8", OP_BYTE},    {"r16", OP_WORD},
    {"rm", OP_MODRM},  {"cs", OP_CS},       {"sreg", OP_SREG},  {"mem", OP_MEM},
    {"i8", OP_IMM8},   {"imm", OP_IMM},     {"none", OP_NONE},  {"near", OP_NEAR},
    {"far", OP_FAR},   {"cl", OP_CL},       {"s8", OP_SIMM8},   {"cr", OP_CREG},
    {"dr", OP_DREG},   {"sti", OP_STI},     {"st0", OP_ST0},    {"real4", OP_REAL4},
    {"any", 0xF7FF},   {"reals", OP_REAL4 | OP_REAL8 | OP_REAL10},
};

inline constexpr Token ENCODING_TOKENS[] = {
    {"-", 0},
    {"w", ENC_WORD_INC},
    {"mod2", 2u << 6},
    {"mod3", 3u << 6},
    {"r", ENC_MODRM_REG},
    {"rev", ENC_RM_IS_OP2},
    {"+r", ENC_PLUS_REG},
    {"st", ENC_ADD_ST},
    {"rel8", ENC_REL8},
    {"rel", ENC_REL_NEAR},
    {"ib", ENC_IMM8},
    {"iv", ENC_IMM_SIZED},
    {"moffs", ENC_MOFFS},
    {"cl2", ENC_CL_PLUS2},
};

inline constexpr Token CPU_TOKENS[] = {
    {"-", 0},           {"base", REQ_BASE}, {"186", REQ_186},   {"286", REQ_286},
    {"286P", REQ_286P}, {"386", REQ_386},   {"386P", REQ_386P}, {"486", REQ_486},
    {"586", REQ_586},   {".87", REQ_87},    {".187", REQ_187},  {".287", REQ_287},
    {".387", REQ_387},  {"MMX", REQ_MMX},   {"OBJ", OBJ_ONLY},  {"D", DWORD_FORM},
    {"0F", ESC_0F},     {"9B", ESC_9B},     {"DB", ESC_DB},
};

constexpr int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "83h", "0Ch", "F8h": upper-case hexadecimal digits and the suffix h.
constexpr std::uint32_t readHex(std::string_view text) {
  if (text.size() < 2 || text.back() != 'h') notationError("bad hexadecimal number in an opcode row");
  std::uint32_t value = 0;
  for (char c : text.substr(0, text.size() - 1)) {
    if (hexDigit(c) < 0) notationError("bad hexadecimal digit in an opcode row");
    value = value * 16 + static_cast<std::uint32_t>(hexDigit(c));
  }
  return value;
}

// "4" in "b-4": a small decimal offset.
constexpr bool isDecimal(std::string_view term) {
  for (char c : term)
    if (c < '0' || c > '9') return false;
  return !term.empty();
}

constexpr std::uint32_t readDecimal(std::string_view term) {
  std::uint32_t value = 0;
  for (char c : term) value = value * 10 + static_cast<std::uint32_t>(c - '0');
  return value;
}

constexpr bool isVariable(std::string_view term) {
  for (char c : term)
    if (c < 'a' || c > 'z') return false;
  return !term.empty();
}

}  // namespace detail

constexpr OperandClass readMask(std::string_view text) {
  OperandClass bits = 0;
  if (text.ends_with("/32")) {
    bits |= OP_32BIT;
    text.remove_suffix(3);
  }
  detail::forEachToken(text, '+', [&](std::string_view t) { bits |= detail::lookup(detail::MASK_TOKENS, t); });
  if (bits == 0) notationError("empty operand mask in an opcode row");
  return bits;
}

// encodeFlags of an instruction row; digit replaces "/n".
constexpr std::uint32_t readEncoding(std::string_view text, unsigned digit) {
  std::uint32_t bits = ENC_INSTRUCTION;
  detail::forEachToken(text, ' ', [&](std::string_view t) {
    if (t.size() == 2 && t[0] == '/') {
      unsigned n = t[1] == 'n' ? digit : static_cast<unsigned>(t[1] - '0');
      if (n > 7) notationError("bad ModR/M digit in an opcode row");
      bits |= ENC_MODRM_DIGIT | (n << 3);
    } else {
      bits |= detail::lookup(detail::ENCODING_TOKENS, t);
    }
  });
  return bits;
}

constexpr std::uint32_t readCpu(std::string_view text) {
  std::uint32_t bits = 0;
  detail::forEachToken(text, ' ', [&](std::string_view t) { bits |= detail::lookup(detail::CPU_TOKENS, t); });
  return bits;
}

// A code expression: terms joined by "+" or "-"; a lower-case term is the member's base, a term
// of decimal digits a small offset, any other term a hexadecimal byte.
constexpr std::uint8_t readCode(std::string_view text, unsigned base) {
  int value = 0;
  int sign = 1;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '+' && text[i] != '-') continue;
    std::string_view term = text.substr(start, i - start);
    int termValue = detail::isVariable(term)  ? static_cast<int>(base)
                    : detail::isDecimal(term) ? static_cast<int>(detail::readDecimal(term))
                                              : static_cast<int>(detail::readHex(term));
    value += sign * termValue;
    if (i < text.size()) sign = text[i] == '+' ? 1 : -1;
    start = i + 1;
  }
  if (value < 0 || value > 0xFF) notationError("code outside a byte in an opcode row");
  return static_cast<std::uint8_t>(value);
}

}  // namespace velox::rows
