#pragma once
#include "core/context.h"

namespace velox {

// Carries out .IF-family, .ELSE and .ENDIF lines; true when the statement was one of them and is
// done. `assemblyEnabled` then tells whether the following lines are assembled.
bool evaluateConditional(AssemblyContext& ctx);

// No block is open at the start of a pass.
void startConditionals(AssemblyContext& ctx);

// The end of the source: every block still open is reported.
void checkConditionalsClosed(AssemblyContext& ctx);

}  // namespace velox
