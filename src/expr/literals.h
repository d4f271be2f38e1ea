#pragma once
// Plain numbers and short quoted character constants, and the immediate-size classes of a constant.
#include <cstdint>
#include <string_view>

#include "core/context.h"

namespace velox {

// The result of reading one literal text, without touching any state.
struct LiteralResult {
  bool accepted = false;        // the text is a number (character constant)
  std::int64_t value = 0;       // valid when accepted
  OperandClass classBits = 0;   // valueClass(value) when accepted
  ErrorCode error = 0;          // message number to report when refused with a message, else 0
};

// The immediate-size classes of a 64-bit constant.
OperandClass valueClass(std::int64_t value);

// Pure readers: sign, suffix H/O/B or decimal, "_" separators, overflow checks / quoted characters.
LiteralResult readNumericLiteral(std::string_view text);
LiteralResult readCharConstant(std::string_view text);

// Context steps. True: ctx.expr.operand value and classBits are set. False: not a number; the
// numeric reader reports its refusal messages (final pass only) through reportError.
bool parseNumericLiteral(AssemblyContext& ctx, std::string_view text);
bool parseCharConstant(AssemblyContext& ctx, std::string_view text);

}  // namespace velox
