#pragma once
#include <string_view>

#include "core/context.h"

namespace velox {

void writePageHeader(AssemblyContext& ctx, bool columns, bool forced);
void writeSymbolDump(AssemblyContext& ctx);
// Writes text to the listing file when one is open.
void writeListing(AssemblyContext& ctx, std::string_view text);

}  // namespace velox
