// Placeholder: the least behaviour that lets the rest of the assembler build and run.
// The owning subsystem replaces it.
#include "source/scanner.h"

namespace velox {

bool scanStatement(AssemblyContext&, bool) { return false; }
bool matchWordAt(const char*, const char*, std::string_view) { return false; }
void expandLabelAlias(AssemblyContext&, char*) {}

}  // namespace velox
