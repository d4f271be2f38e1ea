// Placeholder: the least behaviour that lets the rest of the assembler build and run.
// The owning subsystem replaces it.
#include "omf/library.h"

namespace velox {

std::uint32_t resolveLibrarySymbol(AssemblyContext&, std::uint32_t) { return 0x100; }
void appendLibraryRoutines(AssemblyContext&) {}

}  // namespace velox
