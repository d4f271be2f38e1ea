// Placeholder: the least behaviour that lets the rest of the assembler build and run.
// The owning subsystem replaces it.
#include "symbols/externals.h"

namespace velox {

bool declareExternals(AssemblyContext&) { return false; }
bool declareEnum(AssemblyContext&) { return false; }
void declarePublics(AssemblyContext&) {}

}  // namespace velox
