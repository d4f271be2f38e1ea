#pragma once
// Where a phase error began. Pass 1 records the location counters at the start of every source
// line; the final pass compares them line by line and keeps the first line after which they
// differ, with the name defined later in the source that its statement used.
#include <cstdint>

#include "core/context.h"

namespace velox {

// Called by the source reader for every line read, empty lines included.
void notePhasePosition(AssemblyContext& ctx);
// The number of the line just read, counted over the pass and every file of it.
std::uint32_t currentLineOrdinal(const AssemblyContext& ctx);
// Final pass: the record was defined by a line after the current one, so pass 1 reached this
// statement before the name existed.
bool definedLater(const AssemblyContext& ctx, std::uint16_t index);
// Final pass: remembers the first name defined later that the current statement used.
void noteForwardName(AssemblyContext& ctx, std::uint16_t index);
// The text appended to a phase error: where the difference began, or empty when not known.
// Writes at most size characters.
void describePhaseStart(const AssemblyContext& ctx, char* text, std::size_t size);

}  // namespace velox
