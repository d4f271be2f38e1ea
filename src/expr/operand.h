#pragma once
#include "core/context.h"

namespace velox {

// Evaluates the operand text (the content of field fieldIndex) into ctx.expr.operand.
// Final pass: the operand being evaluated holds the text of an equate defined by a later line.
inline bool operandHasForwardEquate(const AssemblyContext& ctx) {
  const int f = ctx.expr.operandField;
  return ctx.finalPass() && f >= 0 && f < FIELD_COUNT && ctx.scanner.forwardEquateFields.test(static_cast<std::size_t>(f));
}

bool evaluateOperand(AssemblyContext& ctx, char* text, int fieldIndex, bool skipCharConst);

}  // namespace velox
