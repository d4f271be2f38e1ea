// Placeholder: the least behaviour that lets the rest of the assembler build and run.
// The owning subsystem replaces it.
#include "listing/code_buffer.h"

namespace velox {

void emitByte(AssemblyContext&, std::uint32_t) {}
void emitWord(AssemblyContext&, std::uint32_t) {}
void emitDword(AssemblyContext&, std::uint32_t) {}
void flushStatement(AssemblyContext&) {}

}  // namespace velox
