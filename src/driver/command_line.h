#pragma once
#include <cstddef>
#include <string_view>

#include "core/context.h"

namespace velox {

// Reads the arguments argv[1..argc-1], the response files they name and the VELOX variable into
// the names and option flags of ctx. nameCount tells how many of the three file names were
// already taken (0 in the first call, 3 in the second) and grows as names are taken.
// Returns 0 to go on, 1 to end the run.
int parseCommandLine(AssemblyContext& ctx, int argc, const char* const* argv, int& nameCount);

// Where the extension of a file name begins: its first dot after the last directory separator
// ("/" or "\\"), or the end of the name when it has none. The dots of "./" and "../" are no
// extension.
std::size_t extensionStart(std::string_view path);

void printHelpScreen(AssemblyContext& ctx);
void printVersionScreen(AssemblyContext& ctx);

}  // namespace velox
