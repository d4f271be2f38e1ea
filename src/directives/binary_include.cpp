// Placeholder: the least behaviour that lets the rest of the assembler build and run.
// The owning subsystem replaces it.
#include "directives/binary_include.h"

namespace velox {

bool includeBinary(AssemblyContext&) { return false; }
bool setOutputName(AssemblyContext&) { return false; }

}  // namespace velox
