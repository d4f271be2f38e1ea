// Placeholder: the least behaviour that lets the rest of the assembler build and run.
// The owning subsystem replaces it.
#include "directives/handlers.h"

namespace velox {

void beginProc(AssemblyContext&) {}
void endProc(AssemblyContext&) {}
void noRet(AssemblyContext&) {}
void emitRestoreSequence(AssemblyContext&) {}

}  // namespace velox
