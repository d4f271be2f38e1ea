/*
 * Bulk name declarations; a false return means the mnemonic did not match.
 */
#pragma once
#include "core/context.h"

namespace velox {

bool declareExternals(AssemblyContext& ctx);
bool declareEnum(AssemblyContext& ctx);
void declarePublics(AssemblyContext& ctx);

}  // namespace velox
