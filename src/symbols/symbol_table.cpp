// Placeholder: the least behaviour that lets the rest of the assembler build and run.
// The owning subsystem replaces it.
#include "symbols/symbol_table.h"

namespace velox {

void initSymbolTable(AssemblyContext&) {}
bool lookupSymbol(AssemblyContext&, std::string_view) { return false; }
void defineSymbol(AssemblyContext&, std::string_view, std::uint32_t) {}
void defineLabel(AssemblyContext&) {}
void defineTextEquate(AssemblyContext&) {}
void checkPhase(AssemblyContext&) {}

}  // namespace velox
