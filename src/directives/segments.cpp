// Placeholder: the least behaviour that lets the rest of the assembler build and run.
// The owning subsystem replaces it.
#include "directives/handlers.h"

namespace velox {

void setModel(AssemblyContext&) {}
void selectCodeSegment(AssemblyContext&) {}
void selectDataSegment(AssemblyContext&) {}
void declareStack(AssemblyContext&) {}
void setDosseg(AssemblyContext&) {}
void setOrigin(AssemblyContext&, bool) {}
void alignLocation(AssemblyContext&, std::uint32_t) {}
void emitStartCode(AssemblyContext&) {}
void emitExitCode(AssemblyContext&) {}

}  // namespace velox
