/*
 * Rewrites some statements' text into shorter forms.
 */
#pragma once
#include "core/context.h"

namespace velox {

// Call before processStatement, in both passes, so sizes agree.
void optimizeStatement(AssemblyContext& ctx);

}  // namespace velox
