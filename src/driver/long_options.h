#pragma once
#include <string>
#include <vector>

#include "core/context.h"

namespace velox {

// A long option ("--" and a word) at args[index]: --gnu-messages, --exit-status=errors,
// --deps FILE (or --deps=FILE; the file name is the next argument, and index moves past it).
// An unknown long option or a missing value is reported on the console. Returns 0 to go on,
// 1 to end the run.
int applyLongOption(AssemblyContext& ctx, const std::vector<std::string>& args, std::size_t& index);

// After a complete run: writes the make rule "target: every file read" to the --deps file.
// Returns false when that file could not be written.
bool writeDependencies(AssemblyContext& ctx);

}  // namespace velox
