// Real constants in the three IEEE sizes. The conversion runs on a 96-bit integer mantissa, not on
// the host's floating point, so the bytes are the same on every machine: the decimal digits become
// a base-2 fraction, which is scaled by powers of ten built by squaring 96-bit approximations of
// 10 and 1/10. Products are truncated and rounding is half up on the first dropped bit.
#include "expr/real.h"

#include <array>

#include "diag/report.h"

namespace velox {

namespace {

using Bits96 = unsigned __int128;  // only the low 96 bits are used: the fraction 0.M

constexpr int MANTISSA_BITS = 96;
constexpr int MAX_DIGITS = 28;
constexpr Bits96 MANTISSA_MASK = (static_cast<Bits96>(1) << MANTISSA_BITS) - 1;
constexpr Bits96 TOP_BIT = static_cast<Bits96>(1) << (MANTISSA_BITS - 1);

// Exponents beyond this overflow or underflow every format; the clamp keeps the counters in range.
constexpr long EXPONENT_LIMIT = 100000000;

constexpr Bits96 bits96(std::uint32_t high, std::uint32_t middle, std::uint32_t low) {
  return (static_cast<Bits96>(high) << 64) | (static_cast<Bits96>(middle) << 32) | low;
}

constexpr Bits96 TEN = bits96(0xA0000000, 0, 0);                             // 10 = 0.625 * 2^4
constexpr Bits96 TENTH = bits96(0xCCCCCCCC, 0xCCCCCCCC, 0xCCCCCCCC);          // 1/10 = 0.8 * 2^-3

// Product of two normalized fractions; r receives 0 or -1 (the normalizing shift).
Bits96 multiply(Bits96 a, Bits96 b, int& r) {
  r = 0;
  if (a == 0 || b == 0) return 0;
  std::uint64_t x[3] = {static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(a >> 32),
                        static_cast<std::uint32_t>(a >> 64)};
  std::uint64_t y[3] = {static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(b >> 32),
                        static_cast<std::uint32_t>(b >> 64)};
  std::uint32_t product[6] = {};  // exact 192-bit product, least significant limb first
  for (int i = 0; i < 3; ++i) {
    std::uint64_t carry = 0;
    for (int j = 0; j < 3; ++j) {
      std::uint64_t t = x[i] * y[j] + product[i + j] + carry;
      product[i + j] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    product[i + 3] = static_cast<std::uint32_t>(carry);
  }
  Bits96 upper = bits96(product[5], product[4], product[3]);
  if (upper & TOP_BIT) return upper;
  r = -1;
  return ((upper << 1) | (product[2] >> 31)) & MANTISSA_MASK;
}

struct Packed {
  std::uint64_t low = 0;       // fraction (size 10: the whole significand)
  std::uint32_t exponent = 0;  // the exponent field
};

}  // namespace

std::uint8_t encodeRealBytes(std::string_view text, bool negative, std::uint8_t* output, int size) {
  int significandBits = 0;
  int bias = 0;
  int maxNormal = 0;
  int minDenormalE = 0;
  int denormalUnit = 0;  // the denormal fraction counts units of 2^-denormalUnit
  switch (size) {
    case 4: significandBits = 24, bias = 126, maxNormal = 254, minDenormalE = -148, denormalUnit = 149; break;
    case 8: significandBits = 53, bias = 1022, maxNormal = 2046, minDenormalE = -1073, denormalUnit = 1074; break;
    case 10: significandBits = 64, bias = 16382, maxNormal = 32766, minDenormalE = -16444, denormalUnit = 16445; break;
    default: return MSG_INTERNAL_ERROR;
  }

  // 1. The significant digits and the decimal exponent: value = 0.d1d2d3... * 10^D.
  std::array<std::uint8_t, MAX_DIGITS> digits{};
  int digitCount = 0;
  long decimalExponent = 0;
  bool pointSeen = false;
  bool nonzeroSeen = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == 'E' || c == 'e') {
      std::size_t j = i + 1;
      while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
      bool minus = false;
      if (j < text.size() && (text[j] == '+' || text[j] == '-')) minus = text[j++] == '-';
      long exponent = 0;
      for (; j < text.size() && text[j] >= '0' && text[j] <= '9'; ++j)
        if (exponent < EXPONENT_LIMIT) exponent = exponent * 10 + (text[j] - '0');
      decimalExponent += minus ? -exponent : exponent;
      break;
    }
    if (c == '.') {
      if (pointSeen) return MSG_REAL_TOO_MANY_PERIODS;
      pointSeen = true;
      continue;
    }
    if (c < '0' || c > '9') return MSG_REAL_INVALID_CHARACTER;
    if (c == '0' && !nonzeroSeen) {
      if (pointSeen) --decimalExponent;
      continue;
    }
    nonzeroSeen = true;
    if (digitCount < MAX_DIGITS) digits[digitCount++] = static_cast<std::uint8_t>(c - '0');
    if (!pointSeen) ++decimalExponent;
  }

  // 2. The decimal fraction as a base-2 fraction: 0.d1d2... = 0.M * 2^bexp.
  Bits96 mantissa = 0;
  long binaryExponent = 0;
  int filled = 0;
  bool oneSeen = false;
  while (filled < MANTISSA_BITS) {
    while (digitCount > 0 && digits[digitCount - 1] == 0) --digitCount;
    if (digitCount == 0) break;
    int carry = 0;
    for (int i = digitCount - 1; i >= 0; --i) {
      int doubled = digits[i] * 2 + carry;
      carry = doubled > 9 ? 1 : 0;
      digits[i] = static_cast<std::uint8_t>(doubled - 10 * carry);
    }
    if (carry) {
      mantissa |= static_cast<Bits96>(1) << (MANTISSA_BITS - 1 - filled);
      ++filled;
      oneSeen = true;
    } else if (oneSeen) {
      ++filled;
    } else {
      --binaryExponent;
    }
  }

  // 3. Scaling by 10^D with squared powers of 10 or 1/10.
  long exponent = decimalExponent + binaryExponent;
  if (mantissa != 0 && decimalExponent != 0) {
    Bits96 power = decimalExponent > 0 ? TEN : TENTH;
    long powerOffset = decimalExponent > 0 ? 3 : -2;
    long n = decimalExponent > 0 ? decimalExponent : -decimalExponent;
    while (n != 0) {
      int r = 0;
      if (n & 1) {
        mantissa = multiply(mantissa, power, r);
        exponent += powerOffset + r;
      }
      power = multiply(power, power, r);
      powerOffset = 2 * powerOffset + r;
      n /= 2;
    }
  }

  // 5. Packing.
  for (int i = 0; i < size; ++i) output[i] = 0;
  if (!(mantissa & TOP_BIT)) return 0;
  long biased = exponent + bias;
  Packed packed;
  if (biased >= 1 && biased <= maxNormal) {
    int dropped = MANTISSA_BITS - significandBits;
    Bits96 significand = mantissa >> dropped;
    if ((mantissa >> (dropped - 1)) & 1) ++significand;
    if (significand >> significandBits) {
      significand >>= 1;
      ++biased;  // just below the largest normal this reaches the infinity pattern
    }
    if (size != 10) significand &= (static_cast<Bits96>(1) << (significandBits - 1)) - 1;
    packed.low = static_cast<std::uint64_t>(significand);
    packed.exponent = static_cast<std::uint32_t>(biased);
  } else if (biased <= 0 && exponent >= minDenormalE) {
    int shift = static_cast<int>(MANTISSA_BITS - denormalUnit - exponent);
    Bits96 fraction = mantissa >> shift;
    if ((mantissa >> (shift - 1)) & 1) ++fraction;
    // A carry out of the fraction makes the smallest normal number. For 4 and 8 bytes it runs
    // into the exponent field by itself; the 10-byte significand holds its integer bit explicitly.
    if (size == 10 && (fraction >> 63)) packed.exponent = 1;
    packed.low = static_cast<std::uint64_t>(fraction);
  } else if (exponent - 1 > 0) {
    return MSG_REAL_OVERFLOW;
  } else {
    return 0;  // below the smallest denormal
  }

  std::uint32_t sign = negative ? 1 : 0;
  switch (size) {
    case 4: {
      std::uint32_t bits = (sign << 31) | ((packed.exponent << 23) + static_cast<std::uint32_t>(packed.low));
      for (int i = 0; i < 4; ++i) output[i] = static_cast<std::uint8_t>(bits >> (8 * i));
      break;
    }
    case 8: {
      std::uint64_t bits = (static_cast<std::uint64_t>(sign) << 63) |
                           ((static_cast<std::uint64_t>(packed.exponent) << 52) + packed.low);
      for (int i = 0; i < 8; ++i) output[i] = static_cast<std::uint8_t>(bits >> (8 * i));
      break;
    }
    default: {
      for (int i = 0; i < 8; ++i) output[i] = static_cast<std::uint8_t>(packed.low >> (8 * i));
      std::uint32_t top = (sign << 15) | packed.exponent;
      output[8] = static_cast<std::uint8_t>(top);
      output[9] = static_cast<std::uint8_t>(top >> 8);
      break;
    }
  }
  return 0;
}

bool encodeReal(AssemblyContext& ctx, std::string_view text, bool negative, std::uint8_t* output, int size) {
  std::uint8_t message = encodeRealBytes(text, negative, output, size);
  if (message == 0) return true;
  reportError(ctx, message);
  return false;
}

}  // namespace velox
