// Placeholder: the least behaviour that lets the rest of the assembler build and run.
// The owning subsystem replaces it.
#include "calc/calculator.h"

namespace velox {

int calculate(AssemblyContext&, std::string_view, CalcValue&) { return 0; }

}  // namespace velox
