// Placeholder: the least behaviour that lets the rest of the assembler build and run.
// The owning subsystem replaces it.
#include "directives/handlers.h"

namespace velox {

void defineBytes(AssemblyContext&) {}
void defineWords(AssemblyContext&) {}
void defineDwords(AssemblyContext&) {}
void defineFwords(AssemblyContext&) {}
void defineQwords(AssemblyContext&) {}
void defineTbytes(AssemblyContext&) {}
void defineDup(AssemblyContext&) {}

}  // namespace velox
