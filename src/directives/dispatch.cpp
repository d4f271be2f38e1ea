// Placeholder: the least behaviour that lets the rest of the assembler build and run.
// The owning subsystem replaces it.
#include "directives/dispatch.h"

namespace velox {

void dispatchDirective(AssemblyContext&, std::uint8_t) {}

}  // namespace velox
