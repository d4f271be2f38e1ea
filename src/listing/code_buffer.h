#pragma once
#include <cstdint>

#include "core/context.h"

namespace velox {

// Append the low 8, 16 or 32 bits, in the final pass only; the caller advances currentLoctr.
void emitByte(AssemblyContext& ctx, std::uint32_t value);
void emitWord(AssemblyContext& ctx, std::uint32_t value);
void emitDword(AssemblyContext& ctx, std::uint32_t value);
// Space at the location counter that the statement occupies without bytes (DUP ?), final pass
// only; the caller advances currentLoctr.
void reserveBytes(AssemblyContext& ctx, std::uint32_t count);
// Object output: the next `size` bytes emitted hold a value that the linker relocates (a label's
// offset, an external's address); selfRelative for the distance of a relative jump or call.
void relocateNext(AssemblyContext& ctx, const Relocation& relocation, int size, bool selfRelative);
// Writes zeros for the space reserved since the last bytes (.COM image only): before bytes that
// follow it, and before the library routines appended behind the program.
void writeReservedSpace(AssemblyContext& ctx);
// Lists the statement just processed and moves its bytes to the target.
void flushStatement(AssemblyContext& ctx);
// Moves the buffered bytes to the target as flushStatement does, without a listing line (the
// blocks of INCBIN).
void writeUnlistedBytes(AssemblyContext& ctx);

}  // namespace velox
