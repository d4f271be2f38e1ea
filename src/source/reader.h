#pragma once
#include "core/context.h"

namespace velox {

// Length of the next non-empty line of the current frame (now in currentLine), or -1 at end of file.
int readSourceLine(AssemblyContext& ctx);
// True when the statement was an INCLUDE that opened a file and pushed a frame.
bool openInclude(AssemblyContext& ctx);
// False when the file ended inside the block.
bool skipCommentBlock(AssemblyContext& ctx);
// Closes the include file of the current frame and returns to the including file.
void popIncludeFrame(AssemblyContext& ctx);

}  // namespace velox
