// Placeholder: the least behaviour that lets the rest of the assembler build and run.
// The owning subsystem replaces it.
#include "driver/driver.h"

namespace velox {

int runAssembler(Platform& platform, int, const char* const*) { platform.writeConsole("\nVELOX\n"); return 0; }

}  // namespace velox
