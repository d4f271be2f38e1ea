#pragma once
#include "core/context.h"

namespace velox {

bool evaluateConditional(AssemblyContext& ctx);

}  // namespace velox
