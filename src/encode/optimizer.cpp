// Placeholder: the least behaviour that lets the rest of the assembler build and run.
// The owning subsystem replaces it.
#include "encode/optimizer.h"

namespace velox {

void optimizeStatement(AssemblyContext&) {}

}  // namespace velox
