#pragma once
#include <cstdint>

#include "core/context.h"

namespace velox {

std::uint32_t resolveLibrarySymbol(AssemblyContext& ctx, std::uint32_t symbolIndex);
void appendLibraryRoutines(AssemblyContext& ctx);

}  // namespace velox
