#pragma once
#include <string_view>

#include "core/context.h"

namespace velox {

void declareStructure(AssemblyContext& ctx);
void instantiateStructure(AssemblyContext& ctx);
// True sets ctx.expr.operand value and classBits.
bool parseSizeof(AssemblyContext& ctx, std::string_view text);
bool parseMemberAccess(AssemblyContext& ctx, std::string_view text);

}  // namespace velox
