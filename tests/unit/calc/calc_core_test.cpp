/*
 * Exercises the expression calculator through its text entry point, then its number scanner and
 * character classes directly. The Calculator fixture passes a FakeHost to calculateExpressions,
 * which asks it for symbols, SIZEOF values, character constants, the location counter and the
 * pass, and hands it diagnostics. A test sets the host's fields before calling run, then reads the
 * returned code, result and the recorded reports. Host state lasts for the whole test, so a loop
 * that compares reports has to clear them before the next case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "calc/calc_core.h"

namespace velox {
namespace {

// A host with a few symbols, two structures' sizes and recorded reports.
class FakeHost : public CalcHost {
 public:
  std::map<std::string, std::uint32_t> symbols{{"SYM", 10}, {"LATER", 0x1234}};
  // Kept apart from symbols so that findSymbol can flag the name as builtin. In the Diagnostics
  // test that flag is what makes (AX) report 0x7F23 while (SYM*2) reports nothing.
  std::map<std::string, std::uint32_t> builtins{{"AX", 0xC0}};
  std::vector<ErrorCode> reports;
  std::vector<std::string> sizeofTexts;
  // With the final pass as the default, an undefined name is a syntax error; tests that want the
  // placeholder value have to switch this off first.
  bool final = true;
  bool object = false;
  std::uint32_t loctr = 0x120;

  // The symbols map is searched first, so a name present in both maps counts as not builtin. On
  // failure neither output is written.
  bool findSymbol(std::string_view name, std::uint32_t& value, bool& builtin) override {
    auto it = symbols.find(std::string(name));
    if (it != symbols.end()) {
      value = it->second;
      builtin = false;
      return true;
    }
    it = builtins.find(std::string(name));
    if (it == builtins.end()) return false;
    value = it->second;
    builtin = true;
    return true;
  }
  bool sizeOf(std::string_view text, std::int64_t& value) override {
    // Recorded before the text is judged, so a refused SIZEOF can be inspected as well.
    sizeofTexts.emplace_back(text);
    if (text == "SIZEOF(POINT)") {
      value = 4;
      return true;
    }
    return false;
  }
  bool charConstant(std::string_view text, std::int64_t& value) override {
    // The text arrives with both quotes; one that lacks the closing quote is refused.
    if (text.size() < 2 || text.back() != '\'') return false;
    value = 0;
    // The first character ends up in the highest byte: 'AB' gives 41h * 256 + 42h = 4142h, hence
    // 4143h for ('AB'+1). The cast keeps characters above 7Fh from counting as negative.
    for (char c : text.substr(1, text.size() - 2)) value = value * 256 + static_cast<unsigned char>(c);
    return true;
  }
  std::uint32_t locationCounter() override { return loctr; }
  bool finalPass() override { return final; }
  bool objectOutput() override { return object; }
  void report(ErrorCode code) override { reports.push_back(code); }
};

class Calculator : public ::testing::Test {
 protected:
  // Has to stay declared before arena, which is constructed from this vector's pointer and size.
  // Resizing the vector later would leave the arena pointing at freed memory.
  std::vector<std::byte> storage = std::vector<std::byte>(1 << 16);
  CalcArena arena{storage.data(), storage.size()};
  FakeHost host;
  CalcValue result;

  // Clears result first, because an empty text leaves it unwritten and a value from the previous
  // case would show through. The arena must be back at zero use after failures too, since the next
  // call starts from the same block.
  int run(std::string_view text) {
    result = CalcValue{};
    int code = calculateExpressions(host, arena, text, result);
    EXPECT_EQ(arena.used(), 0u) << "arena not released after " << text;
    return code;
  }
};

struct IntegerCase {
  const char* text;
  std::int64_t value;
};

// Some rows fix less obvious rules. (1<<65) is 2 because the count is taken modulo 64. (1|2^3) is
// 0 because | and ^ share a precedence and group from the left: 3^3. (1000%7*3) is 6*3 = 18, not
// 1000%21. The product of two 0FFFFFFFFH is 2^64 - 2^33 + 1, which wraps to -8589934591. With
// several expressions, the last one supplies the result.
TEST_F(Calculator, IntegerResults) {
  const IntegerCase cases[] = {
      {"(1+2)*3", 9},          {"((1+2)*3)", 9},       {"(7%3)", 1},           {"(-7%3)", -1},
      {"(7%-3)", 1},           {"(8-3-2)", 3},         {"(2(3+4))", 14},       {"((1+2)(3+4))", 21},
      {"(0FFH)", 255},         {"(0FFH ^ 1)", 254},    {"(4294967199)", 4294967199},
      {"(0FFFFFFFFH)", 0xFFFFFFFF}, {"(1=1)", 1},      {"(1==1)", 1},          {"(1!=1)", 0},
      {"(!0)", 1},             {"(!5)", 0},            {"(~0)", -1},           {"(?)", 0},
      {"('A')", 0x41},         {"('AB'+1)", 0x4143},   {"(101B)", 5},          {"(17O)", 15},
      {"(1_0H)", 16},          {"(3&&0)", 0},          {"(3||0)", 1},          {"(6&3)", 2},
      {"(6|3)", 7},            {"(6^3)", 5},           {"(1<<4)", 16},         {"(-16>>2)", -4},
      {"(1<<65)", 2},          {"(2<=2)", 1},          {"(3>=4)", 0},          {"(1--2)", 3},
      {"(5-(1+2))", 2},        {"(-(1+2))", -3},       {"(SYM*2)", 20},        {"(SYM+2)", 12},
      {"($)", 0x120},          {"($+2)", 0x122},       {"(SIZEOF(POINT)*2)", 8},
      {"(1);(2+3)", 5},        {"(1);", 1},            {"( 1 + 2 )", 3},       {"(10-2*3)", 4},
      {"(1+2*3)", 7},          {"(1+2==3)", 1},        {"(0FFFFFFFFH*0FFFFFFFFH)", -8589934591},
      {"(1000%7*3)", 18},      {"(100%7%4)", 2},       {"(1<<4>>2)", 4},       {"(1|2^3)", 0},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(run(c.text), CALC_OK) << c.text;
    EXPECT_FALSE(result.isReal) << c.text;
    EXPECT_EQ(result.integer, c.value) << c.text;
  }
}

struct RealCase {
  const char* text;
  double value;
};

// Division, ** and the functions give a real even when the value is whole, as in (100/10/5). A
// minus belongs to the operand after it and binds tighter than **: (10-2**2) acts as 10 + (-2)**2
// = 14. A function takes the rest of its parentheses, so (sqrt(16)+9) is sqrt(25) = 5.
TEST_F(Calculator, RealResults) {
  const RealCase cases[] = {
      {"(10/4)", 2.5},        {"(2**10)", 1024.0},    {"(100/10/5)", 2.0},  {"(10-2**2)", 14.0},
      {"(-2**2)", 4.0},       {"(sqrt(16)+9)", 5.0},  {"(9+sqrt(16))", 13.0}, {"(sqr 3)", 9.0},
      {"(ln 1)", 0.0},        {"(log 100)", 2.0},     {"(1.5)", 1.5},        {"(SQRT 4)", 2.0},
      {"(1.5*2)", 3.0},       {"(1.25+1)", 2.25},     {"(-1.5)", -1.5},      {"(3-1.5)", 1.5},
      {"(exp 0)", 1.0},       {"(cos 0)", 1.0},       {"(2*sqrt 16)", 8.0},  {"(1.)", 1.0},
      // Equal precedence groups from the left; ** alone from the right.
      {"(80/2*2)", 80.0},     {"(6291456/1024/1024)", 6.0}, {"(2**3**2)", 512.0}, {"(2*3/4)", 1.5},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(run(c.text), CALC_OK) << c.text;
    EXPECT_TRUE(result.isReal) << c.text;
    EXPECT_DOUBLE_EQ(result.real, c.value) << c.text;
  }
}

TEST_F(Calculator, EveryFunctionByName) {
  // Lies within the domain of all these functions; acos, asin and the logarithms would rule out
  // many other values.
  const double x = 0.5;
  // The order must match CALC_FUNCTIONS, since the loop pairs the two by index. A function added
  // there without a value here would be compared with 0.
  const double expected[CALC_FUNCTION_COUNT] = {
      std::acos(x), std::asin(x), std::atan(x), std::cos(x),   std::cosh(x), std::exp(x), std::log(x),
      std::log10(x), std::sin(x), std::sinh(x), x * x,         std::sqrt(x), std::tan(x), std::tanh(x),
  };
  for (int i = 0; i < CALC_FUNCTION_COUNT; ++i) {
    std::string text = std::string("(").append(CALC_FUNCTIONS[i]).append(" 0.5)");
    ASSERT_EQ(run(text), CALC_OK) << text;
    EXPECT_TRUE(result.isReal);
    EXPECT_DOUBLE_EQ(result.real, expected[i]) << text;
  }
}

// Several rows sit at a range limit: 40000000000O is 2^32, one past what 32 bits hold. Others show
// that there is no unary plus, that a number can't start with a point, and that two adjacent
// numbers are not multiplied.
TEST_F(Calculator, SyntaxErrors) {
  const char* cases[] = {
      "(2 3)",        "(.5)",        "(4294967295)", "(0123456789H)", "((1)",     "(1))",   "(1+)",
      "(*2)",         "(1#2)",       "(SYM SYM)",    "()",            "(+5)",     "(1,2)",  "(40000000000O)",
      "(100000000000000000000000000000000B)",
  };
  for (const char* text : cases) EXPECT_EQ(run(text), CALC_SYNTAX) << text;
}

TEST_F(Calculator, DivisionAndRemainderByZero) {
  EXPECT_EQ(run("(1/0)"), CALC_DIVIDE_BY_ZERO);
  EXPECT_EQ(run("(1/0.0)"), CALC_DIVIDE_BY_ZERO);
  EXPECT_EQ(run("(5%0)"), CALC_DIVIDE_BY_ZERO);
  EXPECT_EQ(run("(5%0.5)"), CALC_DIVIDE_BY_ZERO);  // 0.5 enters integer arithmetic as 0
  // The error of the first expression stands, although the one after the separator is valid.
  EXPECT_EQ(run("(1/0);(2)"), CALC_DIVIDE_BY_ZERO);
}

TEST_F(Calculator, NoExponentNotation) {
  // 1.5E3 reads as 1.5 times the name E3.
  host.final = false;
  ASSERT_EQ(run("(1.5E3)"), CALC_OK);
  // Before the final pass the unknown name E3 counts as 100h, so this is 1.5 * 256.
  EXPECT_DOUBLE_EQ(result.real, 384.0);
  host.final = true;
  EXPECT_EQ(run("(1.5E3)"), CALC_SYNTAX);
}

TEST_F(Calculator, SuffixOfTheWholeRunSelectsTheBase) {
  // In 0FFH^1 the run ends in 1: decimal 0 (ending at the first non-digit) followed by the name FFH.
  host.final = true;
  EXPECT_EQ(run("(0FFH^1)"), CALC_SYNTAX);
  // The value given here has no influence on the result, as it is multiplied by 0; the name just
  // has to exist.
  host.symbols["FFH"] = 3;
  ASSERT_EQ(run("(0FFH^1)"), CALC_OK);
  EXPECT_EQ(result.integer, 1);  // (0 * FFH) ^ 1
}

TEST_F(Calculator, FunctionsTakeEverythingToTheirRight) {
  // sqrt(-1)!=sqrt(-1) is sqrt((-1) != sqrt(-1)) = sqrt(1).
  ASSERT_EQ(run("(sqrt(-1)!=sqrt(-1))"), CALC_OK);
  EXPECT_TRUE(result.isReal);
  // The inner sqrt(-1) is NaN, which is unequal to -1, so the comparison yields 1 and the outer
  // sqrt works on that.
  EXPECT_DOUBLE_EQ(result.real, 1.0);
}

TEST_F(Calculator, OperatorsAboveTheAtSignBelongToANumbersRun) {
  // The run 32|0FFH ends in H: hexadecimal 32h, the | swallowed as the end of its digits,
  // then a second number without an operator.
  EXPECT_EQ(run("(32|0FFH)"), CALC_SYNTAX);
  // The blanks end the run after 32, which is then decimal. Its single bit, 20h, already lies
  // within 0FFH, so the result stays 0FFH.
  ASSERT_EQ(run("(32 | 0FFH)"), CALC_OK);
  EXPECT_EQ(result.integer, 0xFF);
  ASSERT_EQ(run("(1|2)"), CALC_OK);
  EXPECT_EQ(result.integer, 3);
}

TEST_F(Calculator, ImplicitMultiplicationWithNames) {
  ASSERT_EQ(run("(2SYM)"), CALC_OK);
  EXPECT_EQ(result.integer, 20);
  ASSERT_EQ(run("(SYM(1+1))"), CALC_OK);
  EXPECT_EQ(result.integer, 20);
  // Two names side by side are not multiplied, and neither are a number and a character constant;
  // a name after a number, or a parenthesis after a name, is.
  EXPECT_EQ(run("(SYM LATER)"), CALC_SYNTAX);
  EXPECT_EQ(run("(2 'A')"), CALC_SYNTAX);
}

TEST_F(Calculator, NamesDefinedLaterArePlaceholdersInPassOne) {
  host.final = false;
  ASSERT_EQ(run("(UNDEF+1)"), CALC_OK);
  // The placeholder is 100h, to which 1 is added.
  EXPECT_EQ(result.integer, 0x101);
  host.final = true;
  EXPECT_EQ(run("(UNDEF+1)"), CALC_SYNTAX);
  ASSERT_EQ(run("(LATER+1)"), CALC_OK);
  EXPECT_EQ(result.integer, 0x1235);
}

TEST_F(Calculator, SymbolValuesAreZeroExtended) {
  host.symbols["BIG"] = 0xFFFFFFFF;
  ASSERT_EQ(run("(BIG+1)"), CALC_OK);
  // Sign extension would turn BIG into -1 and the sum into 0.
  EXPECT_EQ(result.integer, 0x100000000);
}

// Reports don't stop the evaluation: the code stays CALC_OK and the value is still computed. The
// vectors are compared whole, so a repeated report fails too. Shifts report a zero on either side,
// while < and > report where <= does not.
TEST_F(Calculator, Diagnostics) {
  struct Case {
    const char* text;
    std::int64_t value;
    std::vector<ErrorCode> reports;
  };
  const Case cases[] = {
      {"(1<2)", 1, {0x8047}},   {"(2>1)", 1, {0x8047}},  {"(1<=2)", 1, {}},     {"(1<<0)", 1, {0xFF35}},
      {"(0>>3)", 0, {0xFF35}},  {"(5^0)", 5, {0xFF36}},  {"(5^1)", 4, {}},      {"(AX)", 0xC0, {0x7F23}},
      {"(AX+1)", 0xC1, {0x7F23}}, {"(SYM*2)", 20, {}},
  };
  for (const auto& c : cases) {
    host.reports.clear();
    ASSERT_EQ(run(c.text), CALC_OK) << c.text;
    EXPECT_EQ(result.integer, c.value) << c.text;
    EXPECT_EQ(host.reports, c.reports) << c.text;
  }
}

// The same (SYM*2) reports nothing in Diagnostics, where object is left false. Here a symbol under
// * or << is reported, while + and - pass, as does an equation without a symbol.
TEST_F(Calculator, SymbolInEquationOnlyWithObjectOutput) {
  host.object = true;
  const std::pair<const char*, std::vector<ErrorCode>> cases[] = {
      {"(SYM*2)", {0x7F37}}, {"(SYM+2)", {}}, {"(SYM-2)", {}}, {"(3*2)", {}}, {"(SYM<<1)", {0x7F37}},
  };
  for (const auto& [text, reports] : cases) {
    host.reports.clear();
    ASSERT_EQ(run(text), CALC_OK) << text;
    EXPECT_EQ(host.reports, reports) << text;
  }
}

TEST_F(Calculator, SizeofTakesTheTextUpToItsClosingParenthesis) {
  ASSERT_EQ(run("(SIZEOF(POINT)+1)"), CALC_OK);
  EXPECT_EQ(result.integer, 5);
  EXPECT_EQ(host.sizeofTexts, std::vector<std::string>{"SIZEOF(POINT)"});
  // A refused SIZEOF leaves the name unresolved.
  host.final = true;
  EXPECT_EQ(run("(SIZEOF(NOTHING))"), CALC_SYNTAX);
  // Drops the two texts recorded so far, so that the size check below counts the long one alone.
  host.sizeofTexts.clear();
  std::string longText = "(SIZEOF(" + std::string(300, 'X') + "))";
  run(longText);
  ASSERT_EQ(host.sizeofTexts.size(), 1u);
  // The full text would be 7 + 300 + 1 = 308 characters; the host receives it cut to 256.
  EXPECT_EQ(host.sizeofTexts[0].size(), 256u);
}

TEST_F(Calculator, EqualPrecedenceGroupsFromTheLeftExceptPower) {
  // 2**3**2 is 2**(3**2); 64/4/2 is (64/4)/2.
  ASSERT_EQ(run("(2**3**2)"), CALC_OK);
  // Grouping from the left would give 8**2 = 64.
  EXPECT_DOUBLE_EQ(result.real, 512.0);
  ASSERT_EQ(run("(64/4/2)"), CALC_OK);
  // Grouping from the right would give 64/2 = 32.
  EXPECT_DOUBLE_EQ(result.real, 8.0);
}

TEST_F(Calculator, IntegerArithmeticWrapsAt64Bits) {
  ASSERT_EQ(run("(0FFFFFFFFH<<32 | 0FFFFFFFFH)"), CALC_OK);
  EXPECT_EQ(result.integer, -1);
  // The shifted half and the low half fill all 64 bits, which is -1. The +1 after the closing
  // parenthesis still belongs to the expression and wraps the value to 0.
  ASSERT_EQ(run("(0FFFFFFFFH<<32 | 0FFFFFFFFH)+1"), CALC_OK);
  EXPECT_EQ(result.integer, 0);
}

TEST_F(Calculator, RealsEnterIntegerOperatorsTruncated) {
  ASSERT_EQ(run("(7.9%4)"), CALC_OK);
  EXPECT_EQ(result.integer, 3);
  ASSERT_EQ(run("(-7.9&0FFH)"), CALC_OK);
  // -7.9 is cut to -7, whose low byte is F9h.
  EXPECT_EQ(result.integer, 0xF9);
  EXPECT_EQ(calcRealToInteger(-2.9), -2);
  // A value beyond the 32-bit range and NaN both become the lowest 32-bit integer.
  EXPECT_EQ(calcRealToInteger(5e9), -2147483648);
  EXPECT_EQ(calcRealToInteger(std::nan("")), -2147483648);
}

TEST_F(Calculator, UnorderedRealsAreUnequal) {
  // sqrt -1 stands in its own parentheses so that the function ends before the comparison. Both
  // sides are then NaN, for which != alone holds.
  ASSERT_EQ(run("((sqrt -1)=(sqrt -1))"), CALC_OK);
  EXPECT_EQ(result.integer, 0);
  ASSERT_EQ(run("((sqrt -1)!=(sqrt -1))"), CALC_OK);
  EXPECT_FALSE(result.isReal);
  EXPECT_EQ(result.integer, 1);
  ASSERT_EQ(run("((sqrt -1)>=0)"), CALC_OK);
  EXPECT_EQ(result.integer, 0);
  ASSERT_EQ(run("((sqrt -1)<0)"), CALC_OK);
  EXPECT_EQ(result.integer, 0);
}

TEST_F(Calculator, EmptyExpressionIsZero) {
  result.integer = 7;
  // Called directly because run would reset result and hide that the 7 survives.
  EXPECT_EQ(calculateExpressions(host, arena, "", result), CALC_OK);
  EXPECT_EQ(result.integer, 7);  // nothing evaluated
  ASSERT_EQ(run("(5);;"), CALC_OK);
  EXPECT_EQ(result.integer, 0);  // the empty expression between the separators
}

TEST_F(Calculator, ExhaustedArenaGivesOutOfMemoryAndIsReleased) {
  // Too few bytes for the nine-term sum below. The failed call must release what it had taken,
  // just as a successful one does.
  std::vector<std::byte> small(200);
  CalcArena tiny(small.data(), small.size());
  CalcValue value;
  EXPECT_EQ(calculateExpressions(host, tiny, "(1+2+3+4+5+6+7+8+9)", value), CALC_OUT_OF_MEMORY);
  EXPECT_EQ(tiny.used(), 0u);
  std::vector<std::byte> enough(4096);
  CalcArena fits(enough.data(), enough.size());
  EXPECT_EQ(calculateExpressions(host, fits, "(1+2)", value), CALC_OK);
  EXPECT_EQ(value.integer, 3);
}

// In hexadecimal, octal and binary, the character that stops the digits is consumed with them:
// 0FXH yields 0Fh and ends at 3, behind the X, and 12B yields 1 and ends at 2. A decimal number
// leaves it in place, so 1_000 ends at 1. Decimals are refused from 4294967200 on, although
// hexadecimal reaches 0FFFFFFFFH.
TEST(CalcNumberScan, BaseLimitsAndContinuation) {
  struct Case {
    const char* text;
    bool accepted;
    std::int64_t value;
    std::size_t end;
  };
  const Case cases[] = {
      {"0FFH+", true, 255, 4},          {"1_000", true, 1, 1},         {"0FXH", true, 15, 3},
      {"10000000H", true, 0x10000000, 9}, {"100000000H", false, 0, 0}, {"37777777777O", true, 0xFFFFFFFF, 12},
      {"11B", true, 3, 3},              {"12B", true, 1, 2},           {"429496719", true, 429496719, 9},
      {"4294967199", true, 4294967199, 10}, {"4294967200", false, 0, 0}, {"7ABC", true, 7, 1},
  };
  for (const auto& c : cases) {
    std::size_t pos = 0;
    CalcValue v;
    bool accepted = scanCalcNumber(c.text, pos, v);
    EXPECT_EQ(accepted, c.accepted) << c.text;
    if (!accepted) continue;
    EXPECT_EQ(v.integer, c.value) << c.text;
    EXPECT_EQ(pos, c.end) << c.text;
  }
}

TEST(CalcNumberScan, DecimalPointMakesAReal) {
  std::size_t pos = 0;
  CalcValue v;
  ASSERT_TRUE(scanCalcNumber("12.25X", pos, v));
  EXPECT_TRUE(v.isReal);
  EXPECT_DOUBLE_EQ(v.real, 12.25);
  // The whole part is kept beside the real value.
  EXPECT_EQ(v.integer, 12);
  EXPECT_EQ(pos, 5u);
}

TEST(CalcCharClasses, Table) {
  EXPECT_EQ(calcCharClass('A'), TK_NAME);
  EXPECT_EQ(calcCharClass('@'), TK_NAME);
  EXPECT_EQ(calcCharClass('_'), TK_NAME);
  // The class alone doesn't make a valid number: (.5) is still a syntax error.
  EXPECT_EQ(calcCharClass('.'), TK_NUMBER);
  EXPECT_EQ(calcCharClass('7'), TK_NUMBER);
  EXPECT_EQ(calcCharClass('\t'), TK_SPACE);
  EXPECT_EQ(calcCharClass(';'), TK_SEPARATOR);
  EXPECT_EQ(calcCharClass('#'), TK_INVALID);
  EXPECT_EQ(calcCharClass('"'), TK_INVALID);
  EXPECT_EQ(calcCharClass(0xE4), TK_INVALID);
}

}  // namespace
}  // namespace velox
