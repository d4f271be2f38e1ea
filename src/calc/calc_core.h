#pragma once
// The calculator's own machinery, independent of the assembly context: the arena of one call,
// the tokenizer, the rewriting step and the precedence evaluation. calculate() connects it to the
// symbol table, the structures and the error reporter through a CalcHost.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>

#include "calc/calculator.h"
#include "diag/diag_state.h"

namespace velox {

// A failed calculation returns its message number above CALC_OK's bit; reported as it stands, it
// is shown in every pass.
inline constexpr int CALC_OUT_OF_MEMORY = CALC_OK | MSG_SOURCE_WRITE_ERROR;
inline constexpr int CALC_SYNTAX = CALC_OK | MSG_SYNTAX_ERROR;
inline constexpr int CALC_DIVIDE_BY_ZERO = CALC_OK | MSG_DIVISION_BY_ZERO;

// Token classes; their numbers index the precedence table.
enum CalcClass : std::uint8_t {
  TK_OPEN = 0,
  TK_CLOSE = 1,
  TK_QUOTE = 2,
  TK_NUMBER = 3,
  TK_NAME = 4,
  TK_ADD = 5,
  TK_SUB = 6,
  TK_MUL = 7,
  TK_IMPLICIT_MUL = 8,
  TK_DIV = 9,
  TK_MOD = 10,
  TK_POW = 11,
  TK_LOGICAL_AND = 12,
  TK_LOGICAL_OR = 13,
  TK_AND = 14,
  TK_OR = 15,
  TK_XOR = 16,
  TK_EQUAL = 17,
  TK_NOT_EQUAL = 18,
  TK_LESS = 19,
  TK_GREATER = 20,
  TK_LESS_EQUAL = 21,
  TK_GREATER_EQUAL = 22,
  TK_SHIFT_LEFT = 23,
  TK_SHIFT_RIGHT = 24,
  TK_DOLLAR = 25,
  TK_QUESTION = 26,
  TK_NEGATE = 27,
  TK_FUNCTION = 28,
  TK_LOGICAL_NOT = 29,
  TK_NOT = 30,
  TK_SEPARATOR = 31,
  TK_INVALID = 32,
  TK_SPACE = 33,
};

inline constexpr int CALC_FUNCTION_COUNT = 14;
inline constexpr std::string_view CALC_FUNCTIONS[CALC_FUNCTION_COUNT] = {
    "acos", "asin", "atan", "cos", "cosh", "exp", "ln", "log", "sin", "sinh", "sqr", "sqrt", "tan", "tanh",
};

struct CalcToken {
  CalcToken* next = nullptr;
  CalcValue value;
  std::uint8_t tokenClass = TK_INVALID;
  std::uint8_t functionIndex = 0;
  bool fromName = false;        // a number that a name resolved to: still a name for the rewriting
  std::uint32_t nameStart = 0;  // a name token: where the name lies in the expression text
  std::uint32_t nameEnd = 0;
};

// The memory of one call: a fixed block handed out from the front and given back whole.
class CalcArena {
 public:
  CalcArena(std::byte* storage, std::size_t capacity) : storage_(storage), capacity_(capacity) {}

  // Room for count objects of T, value-initialised; null when the block is exhausted.
  template <typename T>
  T* allocate(std::size_t count) {
    std::size_t start = (used_ + alignof(T) - 1) / alignof(T) * alignof(T);
    if (count > (capacity_ - std::min(start, capacity_)) / sizeof(T)) return nullptr;
    used_ = start + count * sizeof(T);
    T* first = reinterpret_cast<T*>(storage_ + start);
    for (std::size_t i = 0; i < count; ++i) new (first + i) T();
    return first;
  }
  std::size_t used() const { return used_; }
  void release() { used_ = 0; }

 private:
  std::byte* storage_;
  std::size_t capacity_;
  std::size_t used_ = 0;
};

// Gives the arena back when the call that opened it returns, whatever the return path.
class CalcArenaScope {
 public:
  explicit CalcArenaScope(CalcArena& arena) : arena_(arena) {}
  ~CalcArenaScope() { arena_.release(); }
  CalcArenaScope(const CalcArenaScope&) = delete;
  CalcArenaScope& operator=(const CalcArenaScope&) = delete;

 private:
  CalcArena& arena_;
};

// What the calculator needs from the rest of the assembler.
class CalcHost {
 public:
  virtual ~CalcHost() = default;
  // A visible symbol: its 32-bit value, and whether it is one of the builtins (registers, keywords).
  virtual bool findSymbol(std::string_view name, std::uint32_t& value, bool& builtin) = 0;
  // "SIZEOF(name)" text: the size of a size word or a structure.
  virtual bool sizeOf(std::string_view text, std::int64_t& value) = 0;
  // A quoted text: its character-constant value.
  virtual bool charConstant(std::string_view text, std::int64_t& value) = 0;
  virtual std::uint32_t locationCounter() = 0;
  virtual bool finalPass() = 0;
  virtual bool objectOutput() = 0;
  virtual void report(ErrorCode code) = 0;
  // Pass 1 took the placeholder for a name not yet defined.
  virtual void forwardPlaceholder() {}
};

// The character class of one byte of expression text.
std::uint8_t calcCharClass(unsigned char c);

// Scans one number at text[pos]; advances pos past it. False: malformed or beyond its base's limit.
bool scanCalcNumber(std::string_view text, std::size_t& pos, CalcValue& number);

// Tokenizes from pos up to the end or past the next ";". Returns CALC_OK or the failing code;
// first receives the token list (null when the expression is empty).
int tokenizeExpression(CalcHost& host, CalcArena& arena, std::string_view text, std::size_t& pos,
                       CalcToken*& first);

// Rewrites and evaluates one token list into result.
int evaluateExpression(CalcHost& host, CalcArena& arena, CalcToken* first, CalcValue& result);

// The whole calculation of text: every expression separated by ";" in turn, the last value kept.
int calculateExpressions(CalcHost& host, CalcArena& arena, std::string_view text, CalcValue& result);

// A real entering integer arithmetic: truncated toward zero to a signed 32-bit integer.
std::int64_t calcRealToInteger(double value);

}  // namespace velox
