#pragma once
#include "core/context.h"

namespace velox {

// Evaluates the operand text (the content of field fieldIndex) into ctx.expr.operand.
bool evaluateOperand(AssemblyContext& ctx, char* text, int fieldIndex, bool skipCharConst);

}  // namespace velox
