// Placeholder: the least behaviour that lets the rest of the assembler build and run.
// The owning subsystem replaces it.
#include "diag/report.h"

namespace velox {

void reportError(AssemblyContext& ctx, ErrorCode code) { ctx.diag.exitStatus = code & 0xFF; ++ctx.diag.errorCount; }
std::string_view messageText(unsigned) { return ":  *Undefined Error*"; }

}  // namespace velox
