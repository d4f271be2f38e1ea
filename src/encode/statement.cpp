// Placeholder: the least behaviour that lets the rest of the assembler build and run.
// The owning subsystem replaces it.
#include "encode/statement.h"

namespace velox {

void processStatement(AssemblyContext&) {}

}  // namespace velox
