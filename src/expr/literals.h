#pragma once
#include <cstdint>
#include <string_view>

#include "core/context.h"

namespace velox {

// The immediate-size classes of a 64-bit constant.
OperandClass valueClass(std::int64_t value);
// True: ctx.expr.operand value and classBits are set. False: not a number (a message may be reported).
bool parseNumericLiteral(AssemblyContext& ctx, std::string_view text);
bool parseCharConstant(AssemblyContext& ctx, std::string_view text);

}  // namespace velox
