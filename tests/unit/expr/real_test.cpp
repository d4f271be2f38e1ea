#include <gtest/gtest.h>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "core/context.h"
#include "expr/real.h"
#include "support/fake_platform.h"

namespace velox {
namespace {

std::string hexBytes(const std::uint8_t* bytes, int size) {
  std::string text;
  char byte[4];
  for (int i = 0; i < size; ++i) {
    std::snprintf(byte, sizeof byte, i ? " %02X" : "%02X", bytes[i]);
    text += byte;
  }
  return text;
}

// The bytes of a constant written with a size prefix as in the source: !, # or @ and an optional sign.
std::string encoded(std::string text) {
  int size = text[0] == '!' ? 4 : text[0] == '#' ? 8 : 10;
  text.erase(0, 1);
  bool negative = text[0] == '-';
  if (negative) text.erase(0, 1);
  std::uint8_t out[10];
  std::memset(out, 0xAA, sizeof out);
  std::uint8_t message = encodeRealBytes(text, negative, out, size);
  if (message != 0) {
    char refused[16];
    std::snprintf(refused, sizeof refused, "refused %02Xh", message);
    return refused;
  }
  return hexBytes(out, size);
}

TEST(RealEncoding, DocumentedExamples) {
  const std::pair<const char*, const char*> cases[] = {
      {"!1.5", "00 00 C0 3F"},
      {"#1.5", "00 00 00 00 00 00 F8 3F"},
      {"@1.5", "00 00 00 00 00 00 00 C0 FF 3F"},
      {"@1", "00 00 00 00 00 00 00 80 FF 3F"},
      {"!0.1", "CD CC CC 3D"},
      {"#0.1", "9A 99 99 99 99 99 B9 3F"},
      {"@0.1", "CD CC CC CC CC CC CC CC FB 3F"},
      {"#1E10", "00 00 00 20 5F A0 02 42"},
      {"!100", "00 00 C8 42"},
      {"!3.4028235E38", "FF FF 7F 7F"},
      {"!3.4028236E38", "00 00 80 7F"},
      {"!3.5E38", "refused 46h"},
      {"#1.8E308", "refused 46h"},
      {"!1.0E-40", "C2 16 01 00"},
      {"!1.4E-45", "00 00 00 00"},
      {"#4.9E-324", "00 00 00 00 00 00 00 00"},
      {"!0", "00 00 00 00"},
      {"#0.000", "00 00 00 00 00 00 00 00"},
      {"!-0", "00 00 00 00"},
      {"!1.2.3", "refused 44h"},
      {"!1.5X", "refused 45h"},
      {"!1E5X", "00 50 C3 47"},  // read as 1E5
      {"!1E5", "00 50 C3 47"},
  };
  for (const auto& [text, bytes] : cases) EXPECT_EQ(encoded(text), bytes) << text;
}

TEST(RealEncoding, SignsAndDigitCollection) {
  const std::pair<const char*, const char*> cases[] = {
      {"!-1.5", "00 00 C0 BF"},
      {"#-0.1", "9A 99 99 99 99 99 B9 BF"},
      {"@-1", "00 00 00 00 00 00 00 80 FF BF"},
      {"!12.5", "00 00 48 41"},
      {"!0.05", "CD CC 4C 3D"},
      {"!1.5E3", "00 80 BB 44"},
      {"!1.5e3", "00 80 BB 44"},
      {"!15E+2", "00 80 BB 44"},
      {"!15000E-1", "00 80 BB 44"},
      {"!1500.", "00 80 BB 44"},
      {"!001500.000", "00 80 BB 44"},
      {"!1E", "00 00 80 3F"},     // no exponent digits give 0
      {"!1E 2", "00 00 C8 42"},   // blanks before the exponent
      {"!1.0E-50", "00 00 00 00"},  // too small: zero, no message
      {"#-1.0E-400", "00 00 00 00 00 00 00 00"},
      {"@1E4933", "refused 46h"},
      {"!1E99999999999999", "refused 46h"},
      {"!1E-99999999999999", "00 00 00 00"},
      {"!1 ", "refused 45h"},
  };
  for (const auto& [text, bytes] : cases) EXPECT_EQ(encoded(text), bytes) << text;
}

TEST(RealEncoding, DigitsBeyondTwentyEightAreDroppedButCountForThePoint) {
  // 30 significant digits: the last two are dropped, the value keeps its magnitude.
  EXPECT_EQ(encoded("#123456789012345678901234567899"), encoded("#123456789012345678901234567800"));
  EXPECT_EQ(encoded("#123456789012345678901234567899"), encoded("#1.234567890123456789012345678E29"));
  EXPECT_EQ(encoded("!100000000000000000000000000000"), encoded("!1E29"));
  EXPECT_EQ(encoded("!0.000000000000000000000000000000001"), encoded("!1E-33"));
}

TEST(RealEncoding, DenormalsAndTheirRounding) {
  const std::pair<const char*, const char*> cases[] = {
      {"!1.4013E-45", "01 00 00 00"},              // the smallest single denormal
      {"!1.1754942E-38", "FF FF 7F 00"},           // the largest single denormal
      {"!1.17549435E-38", "00 00 80 00"},          // the smallest normal single
      {"#4.9407E-324", "01 00 00 00 00 00 00 00"},
      {"#2.2250738585072014E-308", "00 00 00 00 00 00 10 00"},
      {"@3.6452E-4951", "01 00 00 00 00 00 00 00 00 00"},
      {"@3.3621031431120935E-4932", "EF FF FF FF FF FF FF 7F 00 00"},
      // Just below the smallest normal the rounding carry gives the smallest normal number:
      // for 4 bytes it runs into the exponent field, for 10 bytes (explicit integer bit) the
      // exponent field is set to 1 rather than leaving an unnormal pattern.
      {"!1.1754943E-38", "00 00 80 00"},
      {"@3.3621031431120935062E-4932", "00 00 00 00 00 00 00 80 01 00"},
  };
  for (const auto& [text, bytes] : cases) EXPECT_EQ(encoded(text), bytes) << text;
}

TEST(RealEncoding, LargestValuesAndTheInfinityPattern) {
  EXPECT_EQ(encoded("#1.7976931348623157E308"), "FF FF FF FF FF FF EF 7F");
  // Above the midpoint past the largest double: the rounding reaches the all-ones exponent.
  EXPECT_EQ(encoded("#1.7976931348623159E308"), "00 00 00 00 00 00 F0 7F");
  EXPECT_EQ(encoded("@1.18973149535723176502E4932"), "FF FF FF FF FF FF FF FF FE 7F");
}

TEST(RealEncoding, WrongSizeIsAnInternalError) {
  std::uint8_t out[10];
  EXPECT_EQ(encodeRealBytes("1", false, out, 6), 0x99);
}

TEST(RealEncoding, ReportsThroughTheContext) {
  test::FakePlatform platform;
  auto ctx = std::make_unique<AssemblyContext>(platform);
  std::uint8_t out[4];
  EXPECT_TRUE(encodeReal(*ctx, "1.5", false, out, 4));
  EXPECT_EQ(ctx->diag.errorCount, 0);
  EXPECT_FALSE(encodeReal(*ctx, "1.2.3", false, out, 4));
  EXPECT_EQ(ctx->diag.errorCount, 1);
  EXPECT_EQ(ctx->diag.exitStatus, 0x44);
}

// Where the designed conversion differs from a correctly rounded one. Each case is one unit in
// the last place, and each has a reason in the algorithm.
TEST(RealEncoding, KnownDifferencesFromCorrectRounding) {
  auto hostSingle = [](const char* text) {
    float value = std::strtof(text, nullptr);
    std::uint8_t bytes[4];
    std::memcpy(bytes, &value, 4);
    return hexBytes(bytes, 4);
  };
  auto hostDouble = [](const char* text) {
    double value = std::strtod(text, nullptr);
    std::uint8_t bytes[8];
    std::memcpy(bytes, &value, 8);
    return hexBytes(bytes, 8);
  };
  // Every product is truncated, so a value exactly halfway between two representable numbers
  // comes out a little below the midpoint and rounds down; correct rounding takes the even one.
  // 2^24 + 3 lies between 2^24 + 2 and 2^24 + 4:
  EXPECT_EQ(encoded("!16777219"), "01 00 80 4B");
  EXPECT_EQ(hostSingle("16777219"), "02 00 80 4B");
  // 2^53 + 3 for doubles:
  EXPECT_EQ(encoded("#9007199254740995"), "01 00 00 00 00 00 40 43");
  EXPECT_EQ(hostDouble("9007199254740995"), "02 00 00 00 00 00 40 43");
  // A tie whose even neighbour is the lower one agrees: 2^24 + 1.
  EXPECT_EQ(encoded("!16777217"), hostSingle("16777217"));
  // Below the smallest denormal (but above half of it) the value becomes zero, while correct
  // rounding gives the smallest denormal.
  EXPECT_EQ(encoded("!1.0E-45"), "00 00 00 00");
  EXPECT_EQ(hostSingle("1.0E-45"), "01 00 00 00");
}

// --- Comparison with the host's correctly rounded conversion over a large sample ---

struct FormatTraits {
  int size;
  int minExponent;  // the range of decimal exponents drawn
  int maxExponent;
};

unsigned __int128 ordinalOf(const std::uint8_t* bytes, int size) {
  // Consecutive representable values of one sign have consecutive ordinals.
  if (size == 4 || size == 8) {
    unsigned __int128 bits = 0;
    for (int i = size - 1; i >= 0; --i) bits = (bits << 8) | bytes[i];
    return bits & ~(static_cast<unsigned __int128>(1) << (size * 8 - 1));
  }
  std::uint64_t significand = 0;
  for (int i = 7; i >= 0; --i) significand = (significand << 8) | bytes[i];
  unsigned exponent = (bytes[8] | (bytes[9] << 8)) & 0x7FFF;
  if (exponent == 0) return significand;
  return static_cast<unsigned __int128>(exponent - 1) * (static_cast<std::uint64_t>(1) << 63) + significand;
}

// Host conversion into the same byte layout; false when the host overflows to infinity.
bool hostBytes(const std::string& text, int size, std::uint8_t* out) {
  if (size == 4) {
    float v = std::strtof(text.c_str(), nullptr);
    std::memcpy(out, &v, 4);
    return !std::isinf(v);
  }
  if (size == 8) {
    double v = std::strtod(text.c_str(), nullptr);
    std::memcpy(out, &v, 8);
    return !std::isinf(v);
  }
  long double v = std::strtold(text.c_str(), nullptr);
  std::memset(out, 0, 10);
  std::memcpy(out, &v, 10);
  return !std::isinf(v);
}

struct SampleResult {
  int samples = 0;
  int equal = 0;
  int oneBelow = 0;    // the algorithm gives the next smaller value
  int oneAbove = 0;    // the algorithm gives the next larger value
  int refusedBoth = 0;  // 46h here, infinity on the host
  int other = 0;
  std::uint64_t checksum = 1469598103934665603ull;  // FNV-1a over every result
};

SampleResult compareSample(const FormatTraits& format, int count) {
  std::mt19937_64 random(20261220 + format.size);  // the standard fixes this engine's sequence
  SampleResult result;
  for (int n = 0; n < count; ++n) {
    int digits = 1 + static_cast<int>(random() % 19);
    std::string mantissa;
    for (int i = 0; i < digits; ++i) mantissa += static_cast<char>('0' + (i == 0 ? 1 + random() % 9 : random() % 10));
    int point = static_cast<int>(random() % (digits + 1));
    int exponent = format.minExponent + static_cast<int>(random() % (format.maxExponent - format.minExponent + 1));
    std::string text = mantissa.substr(0, point);
    if (point < digits) text.append(".").append(mantissa.substr(point));
    text.append("E").append(std::to_string(exponent));
    if (text[0] == '.') text = "0" + text;

    std::uint8_t mine[10] = {};
    std::uint8_t host[10] = {};
    std::uint8_t message = encodeRealBytes(text, false, mine, format.size);
    bool hostFinite = hostBytes(text, format.size, host);
    ++result.samples;
    for (int i = 0; i < format.size; ++i) result.checksum = (result.checksum ^ (message ? 0xFF : mine[i])) * 1099511628211ull;
    if (message == 0x46) {
      (hostFinite ? result.other : result.refusedBoth) += 1;
      continue;
    }
    if (message != 0) {
      ++result.other;
      continue;
    }
    unsigned __int128 a = ordinalOf(mine, format.size);
    unsigned __int128 b = hostFinite ? ordinalOf(host, format.size) : 0;
    if (!hostFinite) {
      ++result.other;
      if (result.other < 5) ADD_FAILURE() << text << " is finite here, infinite on the host";
    } else if (a == b) {
      ++result.equal;
    } else if (a + 1 == b) {
      ++result.oneBelow;
    } else if (a == b + 1) {
      ++result.oneAbove;
    } else {
      ++result.other;
      if (result.other < 5)
        ADD_FAILURE() << text << ": " << hexBytes(mine, format.size) << " vs host " << hexBytes(host, format.size);
    }
  }
  return result;
}

// The algorithm truncates every 96-bit product (and the 96-bit binary fraction of the digits), so
// a value whose exact form lies just above a rounding midpoint, or on it, may come out one unit
// below the correctly rounded value; the truncation never errs upwards, so nothing comes out
// above it. Nothing differs by more than one unit; the counts and the checksum pin what the
// algorithm gives. Most differences for 4 bytes are values between half the smallest denormal and
// the smallest denormal (zero here, the smallest denormal on the host) and short decimals that are
// exact midpoints (876E7 is 8554687.5 units of 1024: the host rounds to even, upwards, and the
// truncated product lands below the midpoint); for 8 and 10 bytes the same two causes remain.
TEST(RealEncoding, LargeSampleAgainstCorrectRounding) {
  const int count = 40000;
  struct Expected {
    FormatTraits format;
    int equal, oneBelow, oneAbove, refusedBoth;
    std::uint64_t checksum;
  };
  const Expected expected[] = {
      {{4, -50, 40}, 36958, 141, 0, 2901, 9995121509613290139ull},
      {{8, -330, 310}, 39530, 20, 0, 450, 11467902631942558673ull},
      {{10, -4955, 4935}, 39969, 2, 0, 29, 1828297780789496519ull},
  };
  for (const auto& e : expected) {
    if (e.format.size == 10 && LDBL_MANT_DIG != 64) continue;  // the host has no 80-bit long double
    SampleResult r = compareSample(e.format, count);
    SCOPED_TRACE(e.format.size);
    EXPECT_EQ(r.other, 0);
    EXPECT_EQ(r.equal + r.oneBelow + r.oneAbove + r.refusedBoth, count);
    EXPECT_EQ(r.equal, e.equal);
    EXPECT_EQ(r.oneBelow, e.oneBelow);
    EXPECT_EQ(r.oneAbove, e.oneAbove);
    EXPECT_EQ(r.refusedBoth, e.refusedBoth);
    EXPECT_EQ(r.checksum, e.checksum);
  }
}

}  // namespace
}  // namespace velox
