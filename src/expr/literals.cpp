#include "expr/literals.h"

#include "diag/report.h"

namespace velox {

OperandClass valueClass(std::int64_t value) {
  OperandClass bits = OP_IMM;
  if (value >= -256 && value <= 255) bits |= OP_IMM8;
  if (value >= -128 && value <= 127) bits |= OP_SIMM8;
  // The constant 1 shares the "no operand" bit, so it fits the shift-by-one forms.
  if (value == 1) bits |= OP_NONE;
  return bits;
}

namespace {

// The digit value of c in the given base, or -1.
int digitValue(char c, unsigned base) {
  int d = -1;
  if (c >= '0' && c <= '9') d = c - '0';
  else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
  else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
  return d >= 0 && static_cast<unsigned>(d) < base ? d : -1;
}

// True when value * base + digit no longer fits 64 bits.
bool overflows(std::uint64_t value, unsigned base, unsigned digit) {
  constexpr std::uint64_t MAX = ~std::uint64_t{0};
  switch (base) {
    case 16: return (value >> 60) != 0;
    case 8: return (value >> 61) != 0;
    case 2: return (value >> 63) != 0;
    default: return value > (MAX - digit) / 10;
  }
}

LiteralResult refused(ErrorCode error) {
  LiteralResult r;
  r.error = error;
  return r;
}

LiteralResult acceptedValue(std::uint64_t bits) {
  LiteralResult r;
  r.accepted = true;
  r.value = static_cast<std::int64_t>(bits);
  r.classBits = valueClass(r.value);
  return r;
}

}  // namespace

LiteralResult readNumericLiteral(std::string_view text) {
  // An absent operand is no number (a lone sign or "_" still reads as 0).
  if (text.empty()) return {};
  const bool negative = text.front() == '-';
  const std::size_t first = (text.front() == '+' || text.front() == '-') ? 1 : 0;  // one sign character

  // The last character selects the base; a lone sign is a decimal 0.
  unsigned base = 10;
  std::size_t end = text.size();  // one past the last digit position
  if (text.size() > first) {
    switch (text.back()) {
      case 'H': base = 16; break;
      case 'O': base = 8; break;
      case 'B': base = 2; break;
      default: break;
    }
    if (base != 10) --end;
  }

  if (base == 16) {
    // A hexadecimal number must start with a decimal digit, or it could be a name (FFH).
    std::size_t i = 0;
    while (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (i >= end || text[i] < '0' || text[i] > '9') return refused(MSG_HEX_WITHOUT_LEADING_ZERO);
  }

  std::uint64_t value = 0;
  for (std::size_t i = first; i < end; ++i) {
    char c = text[i];
    if (c == '_') continue;
    int d = digitValue(c, base);
    if (d < 0) return {};
    if (overflows(value, base, static_cast<unsigned>(d))) return refused(MSG_IMMEDIATE_TOO_LARGE);
    value = value * base + static_cast<unsigned>(d);
  }
  if (negative) value = ~value + 1;
  return acceptedValue(value);
}

LiteralResult readCharConstant(std::string_view text) {
  // At most 8 characters between two equal quotes.
  if (text.size() < 2 || text.size() > 10) return {};
  char quote = text.front();
  if ((quote != '\'' && quote != '"') || text.back() != quote) return {};
  std::string_view inner = text.substr(1, text.size() - 2);

  std::uint64_t value = 0;
  if (quote == '\'') {
    // First character most significant: 'AB' = 4142h.
    for (char c : inner) value = (value << 8) | static_cast<unsigned char>(c);
  } else {
    // First character least significant, so a little-endian store keeps the source order.
    for (std::size_t i = inner.size(); i-- > 0;) value = (value << 8) | static_cast<unsigned char>(inner[i]);
  }
  return acceptedValue(value);
}

namespace {
bool storeOperand(AssemblyContext& ctx, const LiteralResult& r) {
  if (!r.accepted) return false;
  ctx.expr.operand.value = r.value;
  ctx.expr.operand.classBits = r.classBits;
  return true;
}
}  // namespace

bool parseNumericLiteral(AssemblyContext& ctx, std::string_view text) {
  LiteralResult r = readNumericLiteral(text);
  if (r.error != 0 && (r.error != MSG_HEX_WITHOUT_LEADING_ZERO || ctx.expr.hexHint)) reportError(ctx, finalOnly(r.error));
  return storeOperand(ctx, r);
}

bool parseCharConstant(AssemblyContext& ctx, std::string_view text) {
  return storeOperand(ctx, readCharConstant(text));
}

}  // namespace velox
