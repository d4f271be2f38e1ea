/*
 * Turns the text of one or more arithmetic expressions into a single value, integer or real.
 * calculateExpressions drives it: for each expression up to a ';', tokenizeExpression builds a
 * linked token list in the arena and evaluateExpression rewrites that list and reduces it with a
 * value stack and an operator stack. The host supplies symbols, sizes, character constants and the
 * location counter, and receives the diagnostics. Both steps lean on the numeric order of the TK_
 * classes, which also index the precedence table, so renumbering a class means revisiting the
 * range tests as well as the tables.
 */
#include "calc/calc_core.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace velox {

namespace {

// Characters not listed here, such as a comma or a byte above 7Fh, stay TK_INVALID and end
// tokenizing with CALC_SYNTAX. The point counts as a number character, which lets 1.5 scan as a
// number and also lets a name run on through a point, as in A.B.
constexpr std::array<std::uint8_t, 256> buildCharClasses() {
  std::array<std::uint8_t, 256> table{};
  // The fill must come first: the array starts as zeros, and 0 is the class of the opening
  // parenthesis, not of an invalid character.
  for (auto& entry : table) entry = TK_INVALID;
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = TK_NAME;
  for (int c = 'a'; c <= 'z'; ++c) table[c] = TK_NAME;
  table['_'] = TK_NAME;
  table['@'] = TK_NAME;
  for (int c = '0'; c <= '9'; ++c) table[c] = TK_NUMBER;
  table['.'] = TK_NUMBER;
  for (char c : {' ', '\t', '\n', '\v', '\f', '\r'}) table[static_cast<unsigned char>(c)] = TK_SPACE;
  table['('] = TK_OPEN;
  table[')'] = TK_CLOSE;
  table['\''] = TK_QUOTE;
  table['+'] = TK_ADD;
  table['-'] = TK_SUB;
  table['*'] = TK_MUL;
  table['/'] = TK_DIV;
  table['%'] = TK_MOD;
  table['&'] = TK_AND;
  table['|'] = TK_OR;
  table['^'] = TK_XOR;
  table['='] = TK_EQUAL;
  table['<'] = TK_LESS;
  table['>'] = TK_GREATER;
  table['$'] = TK_DOLLAR;
  table['?'] = TK_QUESTION;
  table['!'] = TK_LOGICAL_NOT;
  table['~'] = TK_NOT;
  table[';'] = TK_SEPARATOR;
  return table;
}

constexpr std::array<std::uint8_t, 256> CHAR_CLASSES = buildCharClasses();

// Precedence by token class; classes above 30 count as 0.
constexpr std::array<std::uint8_t, 31> PRECEDENCE = {
    1,   // 0  (
    1,   // 1  )
    0,   // 2  '
    0,   // 3  number
    0,   // 4  name
    10,  // 5  +
    10,  // 6  -
    11,  // 7  *
    14,  // 8  implicit multiplication
    11,  // 9  /
    11,  // 10 %
    12,  // 11 **
    4,   // 12 &&
    4,   // 13 ||
    6,   // 14 &
    5,   // 15 |
    5,   // 16 ^
    7,   // 17 = ==
    7,   // 18 !=
    8,   // 19 <
    8,   // 20 >
    8,   // 21 <=
    8,   // 22 >=
    9,   // 23 <<
    9,   // 24 >>
    0,   // 25 $
    0,   // 26 ?
    13,  // 27 unary minus
    2,   // 28 function
    13,  // 29 !
    13,  // 30 ~
};

// The bound check matters for classes past the end of the table, which would otherwise be read out
// of range.
int precedenceOf(std::uint8_t tokenClass) { return tokenClass < PRECEDENCE.size() ? PRECEDENCE[tokenClass] : 0; }

// Value of an unknown name in any pass but the final one. Results computed from it are
// provisional: X/2 gives 128 while X is undefined.
constexpr std::uint32_t FORWARD_PLACEHOLDER = 0x100;
// Longest piece of text, counted from the S of SIZEOF, that is handed to the host's sizeOf.
constexpr std::size_t SIZEOF_TEXT_LIMIT = 256;

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

// 99 is above every base used here, so a suffix such as H, or any other non-digit, ends the digit
// loop in scanBase.
int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 99;
}

CalcValue integerValue(std::int64_t v) { return CalcValue{v, 0.0, false}; }
CalcValue realValue(double v) { return CalcValue{0, v, true}; }

double asReal(const CalcValue& v) { return v.isReal ? v.real : static_cast<double>(v.integer); }
// Only reals are narrowed to the 32-bit range here; an integer operand keeps its full 64 bits.
std::int64_t asInteger(const CalcValue& v) { return v.isReal ? calcRealToInteger(v.real) : v.integer; }

// Arithmetic is done on unsigned operands and brought back here, because signed overflow is
// undefined in C++ while unsigned arithmetic wraps: 0 - 1 becomes all ones, which reads as -1.
std::int64_t wrap(std::uint64_t v) { return static_cast<std::int64_t>(v); }

// Token classes that can end an operand. After one of them a '-' is a subtraction and a following
// operand means multiplication; after anything else a '-' is a sign.
bool isOperand(std::uint8_t c) { return c == TK_NUMBER || c == TK_NAME || c == TK_CLOSE; }

// The class the rewriting compares: a number that a name resolved to still counts as a name, so
// that 1.5E3 and 0FFH^1 read as implicit multiplications while 2 3 and X Y stay malformed.
std::uint8_t rewritingClass(const CalcToken& token) { return token.fromName ? std::uint8_t{TK_NAME} : token.tokenClass; }

// A run of digits in a base up to its suffix: value before each digit must not exceed limit.
bool scanBase(std::string_view text, std::size_t& pos, unsigned base, std::uint64_t limit, CalcValue& number) {
  std::uint64_t value = 0;
  while (pos < text.size()) {
    char c = text[pos];
    // Underscores are skipped as digit separators: 1F_FFH is 1FFFh.
    if (c == '_') {
      ++pos;
      continue;
    }
    int digit = digitValue(c);
    if (digit >= static_cast<int>(base)) break;
    // The test comes before the multiplication, so the largest result is 0FFFFFFFh * 16 + 15 =
    // FFFFFFFFh for base 16, and the limits for bases 8 and 2 lead to the same maximum. A ninth
    // significant hex digit therefore fails.
    if (value > limit) return false;
    value = value * base + static_cast<unsigned>(digit);
    ++pos;
  }
  // The character that ended the digits (normally the suffix) belongs to the number.
  if (pos < text.size()) ++pos;
  // The value is stored unsigned in 64 bits: 0FFFFFFFFH is 4294967295, not -1.
  number = integerValue(static_cast<std::int64_t>(value));
  return true;
}

}  // namespace

std::uint8_t calcCharClass(unsigned char c) { return CHAR_CLASSES[c]; }

std::int64_t calcRealToInteger(double value) {
  // Outside the 32-bit range (and NaN) the result is the 80000000h that the x86 conversion gives.
  double truncated = std::trunc(value);
  // The test is written as a negated range so that NaN, for which both comparisons are false, also
  // takes this branch. Truncation comes first, so 2147483647.5 still fits and -2.7 becomes -2.
  if (!(truncated >= -2147483648.0 && truncated <= 2147483647.0)) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int64_t>(static_cast<std::int32_t>(truncated));
}

// Looks ahead to the end of the run of digits and characters above 40h, lets the last character of
// that run choose the base, then scans again from pos. On success pos stands after the number; on
// failure it may have moved part of the way, so the caller has to give up the expression.
bool scanCalcNumber(std::string_view text, std::size_t& pos, CalcValue& number) {
  std::size_t runEnd = pos;
  while (runEnd < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[runEnd]);
    if (!((c >= '0' && c <= '9') || c > 0x40)) break;
    ++runEnd;
  }
  // This also keeps text[runEnd - 1] below from reading in front of the run.
  if (runEnd == pos) return false;  // a number cannot begin with the point
  // Only capital suffix letters select a base. 10B gives 2, while 0BH ends in H and gives 11.
  switch (text[runEnd - 1]) {
    case 'H':
      return scanBase(text, pos, 16, 0x0FFFFFFF, number);
    case 'O':
      return scanBase(text, pos, 8, 0x1FFFFFFF, number);
    case 'B':
      return scanBase(text, pos, 2, 0x7FFFFFFF, number);
    default:
      break;
  }
  std::uint64_t value = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    // Same idea as in scanBase: 429496719 * 10 + 9 is 4294967199, so an accepted value stays
    // within 32 bits.
    if (value > 429496719) return false;
    value = value * 10 + static_cast<unsigned>(text[pos] - '0');
    ++pos;
  }
  number = integerValue(static_cast<std::int64_t>(value));
  // A point makes the number real even without digits after it: "5." is 5.0. For 1.25 the loop
  // adds 2 * 0.1 and then 5 * 0.01 to 1.
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    double real = static_cast<double>(value);
    double factor = 0.1;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      real += (text[pos] - '0') * factor;
      factor /= 10;
      ++pos;
    }
    number.real = real;
    number.isReal = true;
  }
  return true;
}

// Reads one expression from pos, past its ';' if there is one, and leaves first null when it holds
// no token or on an error. Reports made here do not stop the calculation; the return code is
// CALC_OK unless memory runs out or a character or number is malformed.
int tokenizeExpression(CalcHost& host, CalcArena& arena, std::string_view text, std::size_t& pos,
                       CalcToken*& first) {
  first = nullptr;
  // Each token uses up at least one character, so one slot per remaining character is enough and
  // tokens[count] needs no check. The code below relies on fresh tokens having class TK_INVALID
  // and a null next.
  CalcToken* tokens = arena.allocate<CalcToken>(text.size() - pos + 1);
  if (tokens == nullptr) return CALC_OUT_OF_MEMORY;
  std::size_t count = 0;
  bool symbolUsed = false;
  // Set by operator characters other than '+' and '-'. Parentheses do not count, since their
  // classes lie below TK_MUL.
  bool nonAdditiveUsed = false;
  bool builtinUsed = false;

  while (pos < text.size()) {
    std::uint8_t cls = calcCharClass(static_cast<unsigned char>(text[pos]));
    if (cls == TK_SEPARATOR) {
      ++pos;
      break;
    }
    if (cls == TK_SPACE) {
      ++pos;
      continue;
    }
    if (cls == TK_INVALID) return CALC_SYNTAX;
    CalcToken& token = tokens[count];
    switch (cls) {
      case TK_QUOTE: {
        // The constant is taken whole, so a ';' or an operator between the quotes is not seen as a
        // token. Without a closing quote it extends to the end of the text.
        std::size_t close = text.find('\'', pos + 1);
        std::size_t end = close == std::string_view::npos ? text.size() : close + 1;
        std::int64_t value = 0;
        if (!host.charConstant(text.substr(pos, end - pos), value)) value = 0;
        token.tokenClass = TK_NUMBER;
        token.value = integerValue(value);
        pos = end;
        break;
      }
      case TK_NUMBER:
        if (!scanCalcNumber(text, pos, token.value)) return CALC_SYNTAX;
        token.tokenClass = TK_NUMBER;
        break;
      case TK_NAME: {
        std::size_t start = pos;
        std::size_t end = pos + 1;
        while (end < text.size()) {
          std::uint8_t next = calcCharClass(static_cast<unsigned char>(text[end]));
          if (next != TK_NUMBER && next != TK_NAME) break;
          ++end;
        }
        std::string_view name = text.substr(start, end - start);
        pos = end;
        // The order of the lookups decides what a name means: a function name hides a symbol of
        // the same name, and a defined symbol called SIZEOF hides the SIZEOF operator.
        int function = -1;
        for (int i = 0; i < CALC_FUNCTION_COUNT; ++i)
          if (equalsIgnoringCase(name, CALC_FUNCTIONS[i])) function = i;
        std::uint32_t symbolValue = 0;
        bool builtin = false;
        std::int64_t size = 0;
        if (function >= 0) {
          token.tokenClass = TK_FUNCTION;
          token.functionIndex = static_cast<std::uint8_t>(function);
        } else if (host.findSymbol(name, symbolValue, builtin)) {
          token.tokenClass = TK_NUMBER;
          token.value = integerValue(symbolValue);
          symbolUsed = true;
          if (builtin) builtinUsed = true;
        } else if (equalsIgnoringCase(name, "SIZEOF")) {
          // The search starts at the name, so the host gets the complete text, such as
          // "SIZEOF(X)". pos moves past the parenthesis only if the host succeeds; otherwise
          // SIZEOF is treated below like any unknown name.
          std::size_t close = text.find(')', start);
          std::size_t sizeEnd = close == std::string_view::npos ? text.size() : close + 1;
          if (sizeEnd - start > SIZEOF_TEXT_LIMIT) sizeEnd = start + SIZEOF_TEXT_LIMIT;
          if (host.sizeOf(text.substr(start, sizeEnd - start), size)) {
            token.tokenClass = TK_NUMBER;
            token.value = integerValue(size);
            pos = sizeEnd;
          }
        }
        if (token.tokenClass == TK_NUMBER) token.fromName = true;
        // The class is still TK_INVALID only if no lookup above succeeded.
        if (token.tokenClass == TK_INVALID) {
          token.fromName = true;
          if (!host.finalPass()) {
            token.tokenClass = TK_NUMBER;  // a name defined later in the source
            token.value = integerValue(FORWARD_PLACEHOLDER);
            host.forwardPlaceholder();
          } else {
            // The token keeps the name's position in the text, and evaluateExpression later
            // rejects the expression because of its class.
            token.tokenClass = TK_NAME;
            token.nameStart = static_cast<std::uint32_t>(start);
            token.nameEnd = static_cast<std::uint32_t>(end);
          }
        }
        break;
      }
      case TK_DOLLAR:
        token.tokenClass = TK_NUMBER;
        token.value = integerValue(host.locationCounter());
        ++pos;
        break;
      case TK_QUESTION:
        token.tokenClass = TK_NUMBER;
        token.value = integerValue(0);
        ++pos;
        break;
      default: {
        // An operator; the second character of a two-character operator is consumed with it.
        if (cls >= TK_MUL) nonAdditiveUsed = true;
        ++pos;
        char next = pos < text.size() ? text[pos] : 0;
        std::uint8_t formed = cls;
        // "==" forms the same class as "=", so comparing formed with cls cannot reveal it;
        // twoCharacters tests for it separately. Otherwise the second '=' of 1==1 would become an
        // operator of its own.
        if (cls == TK_EQUAL && next == '=') formed = TK_EQUAL;
        else if (cls == TK_MUL && next == '*') formed = TK_POW;
        else if (cls == TK_AND && next == '&') formed = TK_LOGICAL_AND;
        else if (cls == TK_OR && next == '|') formed = TK_LOGICAL_OR;
        else if (cls == TK_LOGICAL_NOT && next == '=') formed = TK_NOT_EQUAL;
        else if (cls == TK_LESS && next == '=') formed = TK_LESS_EQUAL;
        else if (cls == TK_LESS && next == '<') formed = TK_SHIFT_LEFT;
        else if (cls == TK_GREATER && next == '=') formed = TK_GREATER_EQUAL;
        else if (cls == TK_GREATER && next == '>') formed = TK_SHIFT_RIGHT;
        bool twoCharacters = formed != cls || (cls == TK_EQUAL && next == '=');
        if (twoCharacters) ++pos;
        token.tokenClass = formed;
        break;
      }
    }
    ++count;
  }

  // Tokens lie side by side but are linked as a list, because evaluateExpression inserts tokens
  // between them.
  for (std::size_t i = 0; i + 1 < count; ++i) tokens[i].next = &tokens[i + 1];
  if (count > 0) first = tokens;

  if (symbolUsed && nonAdditiveUsed && host.objectOutput()) host.report(finalOnly(MSG_SYMBOL_IN_OBJ_EQUATION));
  if (builtinUsed) host.report(finalOnly(MSG_TYPE_ILLEGAL));
  return CALC_OK;
}

namespace {

// Applies op to the top of the value stack; values has count entries.
int applyOperator(CalcHost& host, const CalcToken& op, CalcValue* values, std::size_t& count) {
  // A unary operator replaces the top value in place; a binary one leaves its result in the lower
  // slot and drops the upper one.
  std::uint8_t cls = op.tokenClass;
  bool unary = cls == TK_NEGATE || cls == TK_LOGICAL_NOT || cls == TK_NOT || cls == TK_FUNCTION;
  // This is where a missing operand shows up: "+5" fails here because '+' has no unary form and
  // finds one value only.
  if (count < (unary ? 1u : 2u)) return CALC_SYNTAX;

  if (unary) {
    CalcValue& v = values[count - 1];
    switch (cls) {
      case TK_NEGATE:
        v = v.isReal ? realValue(-v.real) : integerValue(wrap(0 - static_cast<std::uint64_t>(v.integer)));
        break;
      case TK_LOGICAL_NOT:
        // The operand is truncated to an integer first, so !0.5 is 1. The && and || operators
        // below truncate in the same way.
        v = integerValue(asInteger(v) == 0 ? 1 : 0);
        break;
      case TK_NOT:
        v = integerValue(~asInteger(v));
        break;
      default: {
        double x = asReal(v);
        double r = 0;
        // The indices follow the order of CALC_FUNCTIONS, whose position the tokenizer stored;
        // reordering that list requires reordering these cases.
        switch (op.functionIndex) {
          case 0: r = std::acos(x); break;
          case 1: r = std::asin(x); break;
          case 2: r = std::atan(x); break;
          case 3: r = std::cos(x); break;
          case 4: r = std::cosh(x); break;
          case 5: r = std::exp(x); break;
          case 6: r = std::log(x); break;
          case 7: r = std::log10(x); break;
          case 8: r = std::sin(x); break;
          case 9: r = std::sinh(x); break;
          case 10: r = x * x; break;
          case 11: r = std::sqrt(x); break;
          case 12: r = std::tan(x); break;
          default: r = std::tanh(x); break;
        }
        v = realValue(r);
        break;
      }
    }
    return CALC_OK;
  }

  CalcValue& left = values[count - 2];
  const CalcValue right = values[count - 1];
  --count;
  // One real operand is enough to make addition, subtraction, multiplication and comparison work
  // on doubles.
  bool integers = !left.isReal && !right.isReal;
  auto compare = [&](auto integerTest, auto realTest) {
    bool result = integers ? integerTest(left.integer, right.integer) : realTest(asReal(left), asReal(right));
    left = integerValue(result ? 1 : 0);
  };
  switch (cls) {
    case TK_ADD:
      left = integers ? integerValue(wrap(static_cast<std::uint64_t>(left.integer) + static_cast<std::uint64_t>(right.integer)))
                      : realValue(asReal(left) + asReal(right));
      break;
    case TK_SUB:
      left = integers ? integerValue(wrap(static_cast<std::uint64_t>(left.integer) - static_cast<std::uint64_t>(right.integer)))
                      : realValue(asReal(left) - asReal(right));
      break;
    case TK_MUL:
    case TK_IMPLICIT_MUL:
      left = integers ? integerValue(wrap(static_cast<std::uint64_t>(left.integer) * static_cast<std::uint64_t>(right.integer)))
                      : realValue(asReal(left) * asReal(right));
      break;
    case TK_DIV:
      // A quotient is always real, even of two integers: 7/2 is 3.5. It becomes an integer again
      // only when an operator such as % or << truncates it, and then falls under the 32-bit range
      // of calcRealToInteger.
      if (asReal(right) == 0.0) return CALC_DIVIDE_BY_ZERO;
      left = realValue(asReal(left) / asReal(right));
      break;
    case TK_POW:
      left = realValue(std::pow(asReal(left), asReal(right)));
      break;
    case TK_MOD: {
      std::int64_t a = asInteger(left);
      std::int64_t b = asInteger(right);
      if (b == 0) return CALC_DIVIDE_BY_ZERO;
      // Dividing the smallest 64-bit integer by -1 overflows, which is undefined for % too, so -1
      // is handled apart; its remainder is 0 for any operand. As for signs, -7 % 3 is -1.
      left = integerValue(b == -1 ? 0 : a % b);  // the remainder takes the sign of the left operand
      break;
    }
    case TK_LOGICAL_AND:
      left = integerValue(asInteger(left) != 0 && asInteger(right) != 0 ? 1 : 0);
      break;
    case TK_LOGICAL_OR:
      left = integerValue(asInteger(left) != 0 || asInteger(right) != 0 ? 1 : 0);
      break;
    case TK_AND:
      left = integerValue(asInteger(left) & asInteger(right));
      break;
    case TK_OR:
      left = integerValue(asInteger(left) | asInteger(right));
      break;
    case TK_XOR: {
      std::int64_t b = asInteger(right);
      if (b == 0) host.report(diagnostic(finalOnly(MSG_XOR_BY_ZERO)));
      left = integerValue(asInteger(left) ^ b);
      break;
    }
    case TK_SHIFT_LEFT:
    case TK_SHIFT_RIGHT: {
      std::int64_t a = asInteger(left);
      std::int64_t b = asInteger(right);
      if (a == 0 || b == 0) host.report(diagnostic(finalOnly(MSG_SHIFT_BY_ZERO)));
      // Shifting a 64-bit value by 64 or more, or by a negative count, is undefined, so only the
      // low six bits count: a shift by 65 acts as a shift by 1, and one by -1 as a shift by 63.
      unsigned shift = static_cast<unsigned>(b & 63);
      left = integerValue(cls == TK_SHIFT_LEFT ? wrap(static_cast<std::uint64_t>(a) << shift) : a >> shift);
      break;
    }
    case TK_EQUAL:
      compare([](std::int64_t a, std::int64_t b) { return a == b; }, [](double a, double b) { return a == b; });
      break;
    case TK_NOT_EQUAL:
      compare([](std::int64_t a, std::int64_t b) { return a != b; }, [](double a, double b) { return a != b; });
      break;
    case TK_LESS:
      // The report is a remark only; the comparison is still carried out and gives 1 or 0.
      host.report(diagnostic(MSG_COMPARE_NOT_SHIFT));
      compare([](std::int64_t a, std::int64_t b) { return a < b; }, [](double a, double b) { return a < b; });
      break;
    case TK_GREATER:
      host.report(diagnostic(MSG_COMPARE_NOT_SHIFT));
      compare([](std::int64_t a, std::int64_t b) { return a > b; }, [](double a, double b) { return a > b; });
      break;
    case TK_LESS_EQUAL:
      compare([](std::int64_t a, std::int64_t b) { return a <= b; }, [](double a, double b) { return a <= b; });
      break;
    case TK_GREATER_EQUAL:
      compare([](std::int64_t a, std::int64_t b) { return a >= b; }, [](double a, double b) { return a >= b; });
      break;
    default:
      return CALC_SYNTAX;  // a parenthesis reduced as an operator
  }
  return CALC_OK;
}

// Links a new token directly behind predecessor; null means the arena is exhausted and the list is
// unchanged.
CalcToken* insertAfter(CalcArena& arena, CalcToken* predecessor, std::uint8_t tokenClass) {
  CalcToken* token = arena.allocate<CalcToken>(1);
  if (token == nullptr) return nullptr;
  token->tokenClass = tokenClass;
  token->next = predecessor->next;
  predecessor->next = token;
  return token;
}

}  // namespace

// Consumes the token list: classes, values and links are changed in place, so a list can be
// evaluated only once. An empty expression succeeds with a default result.
int evaluateExpression(CalcHost& host, CalcArena& arena, CalcToken* first, CalcValue& result) {
  result = CalcValue{};
  if (first == nullptr) return CALC_OK;

  // The expression is wrapped in a pair of parentheses. The opening one gives the first token a
  // predecessor, so a leading '-' is seen as a sign; the closing one forces all operators still
  // waiting to be applied.
  CalcToken* sentinels = arena.allocate<CalcToken>(2);
  if (sentinels == nullptr) return CALC_OUT_OF_MEMORY;
  CalcToken* open = &sentinels[0];
  CalcToken* close = &sentinels[1];
  open->tokenClass = TK_OPEN;
  close->tokenClass = TK_CLOSE;
  open->next = first;
  CalcToken* last = first;
  while (last->next != nullptr) last = last->next;
  last->next = close;

  // Rewriting: unary minus, negated numbers after a subtraction, implicit multiplication.
  CalcToken* predecessor = open;
  for (CalcToken* token = first; token != close; predecessor = token, token = token->next) {
    if (token->tokenClass == TK_SUB && !isOperand(predecessor->tokenClass)) token->tokenClass = TK_NEGATE;
    // 5-3 becomes 5 + -3. Both the integer and the real part are negated, since isReal decides
    // only later which one is used.
    if (token->tokenClass == TK_NUMBER && predecessor->tokenClass == TK_SUB) {
      CalcValue& v = token->value;
      v.integer = wrap(0 - static_cast<std::uint64_t>(v.integer));
      v.real = -v.real;
      predecessor->tokenClass = TK_ADD;
    }
    std::uint8_t cls = token->tokenClass;
    // Two operands side by side multiply. The inserted operator ranks above a written '*' or '/',
    // so 8/2(4) is 8/(2*4) = 1, while 8/2*4 is 16.
    if (isOperand(predecessor->tokenClass) &&
        (cls == TK_NUMBER || cls == TK_NAME || cls == TK_OPEN || cls == TK_FUNCTION)) {
      if (rewritingClass(*predecessor) == rewritingClass(*token)) return CALC_SYNTAX;
      if (insertAfter(arena, predecessor, TK_IMPLICIT_MUL) == nullptr) return CALC_OUT_OF_MEMORY;
    }
    // 5-(3) becomes 5 + -(3), with the minus as a separate token because the value in the
    // parentheses is not known yet.
    if (cls == TK_OPEN && predecessor->tokenClass == TK_SUB) {
      predecessor->tokenClass = TK_ADD;
      if (insertAfter(arena, predecessor, TK_NEGATE) == nullptr) return CALC_OUT_OF_MEMORY;
    }
  }

  // Counted after the rewriting, which adds operators. Every token is pushed at most once, so
  // these counts bound both stacks and the pushes below need no checks.
  std::size_t numbers = 0;
  std::size_t others = 0;
  for (CalcToken* token = open; token != nullptr; token = token->next)
    (token->tokenClass == TK_NUMBER ? numbers : others) += 1;
  CalcValue* values = arena.allocate<CalcValue>(numbers);
  CalcToken** operators = arena.allocate<CalcToken*>(others);
  if (values == nullptr || operators == nullptr) return CALC_OUT_OF_MEMORY;
  std::size_t valueCount = 0;
  std::size_t operatorCount = 0;

  for (CalcToken* token = open; token != nullptr; token = token->next) {
    switch (token->tokenClass) {
      case TK_NUMBER:
        values[valueCount++] = token->value;
        break;
      case TK_NAME:
        return CALC_SYNTAX;  // still unresolved in the final pass
      case TK_OPEN:
      case TK_NEGATE:
      case TK_FUNCTION:
      case TK_LOGICAL_NOT:
      case TK_NOT:
        // Prefix operators and opening parentheses are pushed without reducing anything, because
        // their operand has not been read yet. This is what lets 2**-1 wait for the 1 and give
        // 0.5.
        operators[operatorCount++] = token;
        break;
      default: {
        const int precedence = precedenceOf(token->tokenClass);
        // Operators of equal precedence group from the left (80/2*2 is 80), except ** (2**3**2
        // is 2**9); an opening parenthesis is never reduced by its closing one.
        const bool fromLeft = token->tokenClass >= TK_ADD && token->tokenClass <= TK_SHIFT_RIGHT && token->tokenClass != TK_POW;
        const auto reduces = [&](const CalcToken* top) {
          const int topPrecedence = precedenceOf(top->tokenClass);
          return topPrecedence > precedence || (fromLeft && topPrecedence == precedence);
        };
        // Applies the waiting operators that bind at least as tightly as the new one. In 2+3*4 the
        // '*' leaves '+' waiting, and the final parenthesis then applies '*' before '+', giving
        // 14.
        while (operatorCount > 0 && reduces(operators[operatorCount - 1])) {
          int code = applyOperator(host, *operators[--operatorCount], values, valueCount);
          if (code != CALC_OK) return code;
          // The outer parenthesis should still be at the bottom of the stack. It is gone after a
          // surplus ')', as in "1)+2", where '+' then lies at the bottom.
          if (operatorCount == 0) return CALC_SYNTAX;
        }
        if (token->tokenClass == TK_CLOSE) {
          // The parenthesis pair vanishes here and its value simply stays on the value stack.
          if (operatorCount == 0 || operators[operatorCount - 1]->tokenClass != TK_OPEN) return CALC_SYNTAX;
          --operatorCount;
        } else {
          operators[operatorCount++] = token;
        }
        break;
      }
    }
  }
  // Operators are left over when a ')' is missing, as in "(1", and there is no value at all for
  // "()".
  if (operatorCount != 0 || valueCount != 1) return CALC_SYNTAX;
  result = values[0];
  return CALC_OK;
}

// Each expression is calculated and checked in turn, and the last one gives the result: "1;2"
// yields 2. The first error ends the run, and result then holds nothing to rely on, so the code
// must be tested first. Empty text returns CALC_OK and leaves result as the caller set it.
int calculateExpressions(CalcHost& host, CalcArena& arena, std::string_view text, CalcValue& result) {
  CalcArenaScope scope(arena);
  std::size_t pos = 0;
  while (pos < text.size()) {
    CalcToken* first = nullptr;
    int code = tokenizeExpression(host, arena, text, pos, first);
    if (code != CALC_OK) return code;
    code = evaluateExpression(host, arena, first, result);
    if (code != CALC_OK) return code;
    // The result was copied out by value, so the tokens and stacks can go. Memory use then follows
    // the largest single expression, not the whole text.
    arena.release();  // nothing of one expression is needed by the next
  }
  return CALC_OK;
}

}  // namespace velox
