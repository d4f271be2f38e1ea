// Placeholder: the least behaviour that lets the rest of the assembler build and run.
// The owning subsystem replaces it.
#include "expr/literals.h"

namespace velox {

OperandClass valueClass(std::int64_t) { return OP_IMM; }
bool parseNumericLiteral(AssemblyContext&, std::string_view) { return false; }
bool parseCharConstant(AssemblyContext&, std::string_view) { return false; }

}  // namespace velox
