#pragma once
#include "core/context.h"

namespace velox {

// Runs one whole assembly; returns the process exit status.
int runAssembler(Platform& platform, int argc, const char* const* argv);

}  // namespace velox
