#pragma once
// The object module of a SMALL program: header records, data records with their fixups, and the
// module end, written during the final pass.
#include <cstdint>

#include "core/context.h"

namespace velox {

// Start of the final pass, the target just created: THEADR, LNAMES, SEGDEF, GRPDEF, PUBDEF,
// EXTDEF and COMENT, from what pass 1 left.
void writeModuleHeader(AssemblyContext& ctx);
// Pass 1: a "%DATA", "%CODE" or "%STACK" segment word (kind 0, 1, 2) was assembled. A %DATA word
// needs DGROUP, also in a module without .DATA.
void noteSegmentWord(AssemblyContext& ctx, int kind);
// Final pass: the segment word at this offset of the current segment (the statement's last two
// bytes, still in the code buffer) receives the paragraph of DGROUP, _TEXT or STACK.
void addSegmentFixup(AssemblyContext& ctx, std::uint32_t offset, int kind);
// .CODE and .DATA: closes the open data record (writing its fixups) and opens one for the
// segment now current at its location counter.
void switchDataRecord(AssemblyContext& ctx);
// .DOSSEG: the segment-ordering comment record, written between data records.
void writeDossegComment(AssemblyContext& ctx);

// Bytes the final pass generates at `offset` of the current segment: they go into the open data
// record, or into a new one where they do not continue it (after DUP ?, ORGNF, or more than a
// record takes). For bytes that bypass the code buffer (INCBIN); call endObjectStatement after
// the statement's last bytes.
void writeObjectData(AssemblyContext& ctx, std::uint32_t offset, const std::uint8_t* bytes, std::uint32_t count);
// The code buffer's bytes of the statement just assembled, with the fixups they carry; the code
// buffer is empty afterwards.
void writeStatementData(AssemblyContext& ctx);
// After a statement: a data record of 512 bytes or more is closed and a new one opened, so a
// statement's bytes stay in one record.
void endObjectStatement(AssemblyContext& ctx);

// End of the final pass: the last data record and its fixups, MODEND with the start address of
// .END, and the lengths of the data records patched in.
void writeModuleEnd(AssemblyContext& ctx);

}  // namespace velox
