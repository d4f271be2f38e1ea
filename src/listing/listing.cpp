// Placeholder: the least behaviour that lets the rest of the assembler build and run.
// The owning subsystem replaces it.
#include "listing/listing.h"

namespace velox {

void writePageHeader(AssemblyContext&, bool, bool) {}
void writeSymbolDump(AssemblyContext&) {}
void writeListing(AssemblyContext&, std::string_view) {}

}  // namespace velox
