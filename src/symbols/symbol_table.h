#pragma once
#include <cstdint>
#include <string_view>

#include "core/context.h"

namespace velox {

// Allocates the records and the name space and copies the builtins.
void initSymbolTable(AssemblyContext& ctx);
bool lookupSymbol(AssemblyContext& ctx, std::string_view name);
void defineSymbol(AssemblyContext& ctx, std::string_view name, std::uint32_t value);
void defineLabel(AssemblyContext& ctx);
void defineTextEquate(AssemblyContext& ctx);
void checkPhase(AssemblyContext& ctx);

}  // namespace velox
