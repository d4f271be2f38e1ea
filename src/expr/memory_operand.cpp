// Placeholder: the least behaviour that lets the rest of the assembler build and run.
// The owning subsystem replaces it.
#include "expr/memory_operand.h"

namespace velox {

bool parseMemoryExpression(AssemblyContext&, char*) { return false; }
void applySegmentOverride(AssemblyContext&, char*) {}

}  // namespace velox
