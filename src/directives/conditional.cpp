// Placeholder: the least behaviour that lets the rest of the assembler build and run.
// The owning subsystem replaces it.
#include "directives/conditional.h"

namespace velox {

bool evaluateConditional(AssemblyContext&) { return false; }

}  // namespace velox
