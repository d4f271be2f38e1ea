#pragma once
#include "core/context.h"

namespace velox {

bool parseMemoryExpression(AssemblyContext& ctx, char* text);
// Emits the prefix of a leading segment override and removes it from the text.
void applySegmentOverride(AssemblyContext& ctx, char* text);

}  // namespace velox
