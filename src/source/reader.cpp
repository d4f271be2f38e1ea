// Placeholder: the least behaviour that lets the rest of the assembler build and run.
// The owning subsystem replaces it.
#include "source/reader.h"

namespace velox {

int readSourceLine(AssemblyContext&) { return -1; }
bool openInclude(AssemblyContext&) { return false; }
bool skipCommentBlock(AssemblyContext&) { return false; }
void popIncludeFrame(AssemblyContext& ctx) { if (ctx.source.includeDepth > 0) --ctx.source.includeDepth; }

}  // namespace velox
