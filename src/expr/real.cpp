// Placeholder: the least behaviour that lets the rest of the assembler build and run.
// The owning subsystem replaces it.
#include "expr/real.h"

namespace velox {

bool encodeReal(AssemblyContext&, std::string_view, bool, std::uint8_t*, int) { return false; }

}  // namespace velox
