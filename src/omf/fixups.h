#pragma once
// Fixups: the places in the data records that the linker completes, written as FIXUPP records
// after the data record that holds them.
#include <cstdint>

#include "core/context.h"
#include "core/relocation.h"

namespace velox {

// The statement's fixups, placed at the bytes the code buffer receives next (final pass, object
// output). `size` is the number of bytes that hold the value; a relocation that cannot be
// expressed in them is reported (error 23h with the reason).
void addRelocationFixup(AssemblyContext& ctx, const Relocation& relocation, int size, bool selfRelative);
// The paragraph of DGROUP (kind 0), _TEXT (1) or STACK (2) in the statement's last two bytes.
void addSegmentBaseFixup(AssemblyContext& ctx, std::uint32_t bufferPosition, int kind);

// Appends the subrecord of a fixup at this offset of the open data record to the fixup buffer.
void appendFixupSubrecord(AssemblyContext& ctx, const StatementFixup& fixup, std::uint32_t location);
// Bytes the subrecord of this fixup takes in the fixup buffer.
std::uint32_t fixupSubrecordSize(const StatementFixup& fixup);
// Writes the buffered subrecords as one FIXUPP record and empties the buffer.
void writeFixupRecord(AssemblyContext& ctx);

}  // namespace velox
