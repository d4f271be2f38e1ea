/*
 * Handles file directives, returning true even after reported errors.
 */
#pragma once
#include "core/context.h"

namespace velox {

bool includeBinary(AssemblyContext& ctx);
// The final pass stores no name.
bool setOutputName(AssemblyContext& ctx);

}  // namespace velox
