#pragma once
#include <cstdint>

#include "core/context.h"

namespace velox {

void writeModuleHeader(AssemblyContext& ctx);
void addSegmentFixup(AssemblyContext& ctx, std::uint32_t offset, int kind);
// Closes the open data record, writes pending fixups, opens a new one.
void switchDataRecord(AssemblyContext& ctx);
void writeModuleEnd(AssemblyContext& ctx);

}  // namespace velox
