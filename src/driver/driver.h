#pragma once
#include <functional>

#include "core/context.h"
#include "core/run_end.h"

namespace velox {

// Runs one whole assembly; returns the process exit status.
int runAssembler(Platform& platform, int argc, const char* const* argv);
// The same; `atEnd` sees the run's final state before it is released (the fuzz target checks it).
using RunObserver = std::function<void(const AssemblyContext&)>;
int runAssembler(Platform& platform, int argc, const char* const* argv, const RunObserver& atEnd);

// Allocates the run's big tables (fixup buffer, code buffer, symbol records, name space, structure
// table) and copies the builtin symbols. On failure prints the table's message and returns 8;
// returns 0 otherwise. failAt (1..5) makes that allocation fail, for tests of the messages.
int allocateTables(AssemblyContext& ctx, int failAt = 0);

}  // namespace velox
