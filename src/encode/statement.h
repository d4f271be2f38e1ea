/*
 * Declares statement processing, which works on the caller's context and returns no status.
 */
#pragma once
#include "core/context.h"

namespace velox {

void processStatement(AssemblyContext& ctx);

}  // namespace velox
