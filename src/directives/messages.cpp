// Placeholder: the least behaviour that lets the rest of the assembler build and run.
// The owning subsystem replaces it.
#include "directives/handlers.h"

namespace velox {

void printOut(AssemblyContext&) {}
void userError(AssemblyContext&) {}
void printText(AssemblyContext&) {}
void setTitle(AssemblyContext&) {}

}  // namespace velox
