// Placeholder: the least behaviour that lets the rest of the assembler build and run.
// The owning subsystem replaces it.
#include "expr/operand.h"

namespace velox {

bool evaluateOperand(AssemblyContext& ctx, char* text, int, bool) { ctx.expr.operand.classBits = text[0] ? 0x1080 : OP_NONE; return false; }

}  // namespace velox
