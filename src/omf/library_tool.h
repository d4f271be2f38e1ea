#pragma once
// velox-lib: builds and inspects library files (create, add, replace, remove, list, verify,
// extract). The executable's main only hands its arguments here.
#include <ostream>
#include <string>
#include <vector>

namespace velox {

// Runs one command; `arguments` excludes the program name. Listings go to `out`, problems to
// `err` as "velox-lib: file: what is wrong". Returns the exit status: 0, or 1 after a problem.
int runLibraryTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace velox
