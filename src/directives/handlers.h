#pragma once
// The directive handlers that dispatchDirective calls. They take the context only.
#include <cstdint>

#include "core/context.h"

namespace velox {

// Data definition
void defineBytes(AssemblyContext& ctx);   // DB
void defineWords(AssemblyContext& ctx);   // DW
void defineDwords(AssemblyContext& ctx);  // DD
void defineFwords(AssemblyContext& ctx);  // DF
void defineQwords(AssemblyContext& ctx);  // DQ
void defineTbytes(AssemblyContext& ctx);  // DT
void defineDup(AssemblyContext& ctx);     // DUP

// Model, segments, stack, start and exit
void setModel(AssemblyContext& ctx);         // .MODEL
void selectCodeSegment(AssemblyContext& ctx);  // .CODE
void selectDataSegment(AssemblyContext& ctx);  // .DATA
void declareStack(AssemblyContext& ctx);     // .STACK
void setDosseg(AssemblyContext& ctx);        // .DOSSEG
void setOrigin(AssemblyContext& ctx, bool fill);                 // ORG (fill), ORGNF
void alignLocation(AssemblyContext& ctx, std::uint32_t alignment);  // .EVEN .PARA .PAGE .ALIGN
void emitStartCode(AssemblyContext& ctx);    // .START
// Puts the program size into both immediates of the .START stub: the stack, the pass-1 code size
// and the library routines, modulo 64K.
void setStartStubSize(AssemblyContext& ctx);
// A statement that would move the location counter to `end`, past what the output can hold (64 KB
// in a .COM image, FFFFFFFFh in any output), is reported and must then generate nothing and
// leave the counter: returns true for such a statement.
bool refuseBeyondOutput(AssemblyContext& ctx, std::uint64_t end);
void emitExitCode(AssemblyContext& ctx);     // .EXIT

// Procedures
void beginProc(AssemblyContext& ctx);  // PROC
void endProc(AssemblyContext& ctx);    // ENDP
void noRet(AssemblyContext& ctx);      // .NORET
// Called for every RET, RETF, IRET and IRETD before the return itself is encoded: marks the
// return as seen and, inside a procedure after USES, emits the saved registers' POP code
// (advancing currentLoctr in both passes, storing the bytes in the final pass).
void emitRestoreSequence(AssemblyContext& ctx);

// Messages and titles
void printOut(AssemblyContext& ctx);    // %OUT
void userError(AssemblyContext& ctx);   // %ERROR
void printText(AssemblyContext& ctx);   // %PRINT
void setTitle(AssemblyContext& ctx);    // %TITLE

}  // namespace velox
