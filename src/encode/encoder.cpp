// Placeholder: the least behaviour that lets the rest of the assembler build and run.
// The owning subsystem replaces it.
#include "encode/encoder.h"

namespace velox {

void encodeInstruction(AssemblyContext&) {}
void encodeThirdOperand(AssemblyContext&) {}
void emitImmediateByte(AssemblyContext&, std::int64_t) {}

}  // namespace velox
