// Placeholder: the least behaviour that lets the rest of the assembler build and run.
// The owning subsystem replaces it.
#include "omf/object_writer.h"

namespace velox {

void writeModuleHeader(AssemblyContext&) {}
void addSegmentFixup(AssemblyContext&, std::uint32_t, int) {}
void switchDataRecord(AssemblyContext&) {}
void writeModuleEnd(AssemblyContext&) {}

}  // namespace velox
