#pragma once
#include <cstdint>

#include "core/context.h"

namespace velox {

// Append the low 8, 16 or 32 bits, in the final pass only; the caller advances currentLoctr.
void emitByte(AssemblyContext& ctx, std::uint32_t value);
void emitWord(AssemblyContext& ctx, std::uint32_t value);
void emitDword(AssemblyContext& ctx, std::uint32_t value);
// Lists the statement just processed and moves its bytes to the target.
void flushStatement(AssemblyContext& ctx);
// Moves the buffered bytes to the target as flushStatement does, without a listing line (the
// blocks of INCBIN).
void writeUnlistedBytes(AssemblyContext& ctx);

}  // namespace velox
