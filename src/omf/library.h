#pragma once
// Library routines for .COM programs: a routine named by .EXTERNAL is looked up in veloxc.lib at
// its first reference, placed behind the program's code in order of first reference, and its
// code is appended to the image at the end of the run.
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/context.h"

namespace velox {

// The address of the library routine of an external symbol: the end of the program's code (as
// pass 1 left it) plus the routine's offset in the link table. The first reference enters the
// routine in the table and answers the symbol's value from before (0).
std::uint32_t resolveLibrarySymbol(AssemblyContext& ctx, std::uint32_t symbolIndex);

// The result of looking a routine up: its size, or 0 with the message number of what is wrong
// (1 with 0Ah when no library could be opened).
struct LibraryLookup {
  std::uint16_t size = 0;
  std::uint16_t failure = 0;
};

// Looks the routine up in the library and checks it. The console messages of the search are
// printed at once; the failure is for the caller to report.
LibraryLookup findLibraryRoutine(AssemblyContext& ctx, std::string_view name);

// Appends the code of the routines of the link table to the target, in the table's order.
void appendLibraryRoutines(AssemblyContext& ctx);

// Opens veloxc.lib: the /L directory when given; else the current directory, each directory of
// LIB, then the library installed with VELOX. Prints the console message when none opens.
std::unique_ptr<File> openLibrary(AssemblyContext& ctx);

}  // namespace velox
