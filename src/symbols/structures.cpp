// Placeholder: the least behaviour that lets the rest of the assembler build and run.
// The owning subsystem replaces it.
#include "symbols/structures.h"

namespace velox {

void declareStructure(AssemblyContext&) {}
void instantiateStructure(AssemblyContext&) {}
bool parseSizeof(AssemblyContext&, std::string_view) { return false; }
bool parseMemberAccess(AssemblyContext&, std::string_view) { return false; }

}  // namespace velox
