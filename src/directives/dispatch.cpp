// The directive dispatcher: the DirectiveId of the matched row selects its handler.
#include "directives/dispatch.h"

#include "diag/report.h"
#include "directives/handlers.h"
#include "directives/processor.h"
#include "symbols/externals.h"
#include "symbols/structures.h"

namespace velox {

namespace {

struct DirectiveHandler {
  std::uint8_t id;
  void (*handler)(AssemblyContext&);
};

// Handlers with a parameter are bound here, so that the table stays one line per directive.
template <std::uint8_t Id>
void processorSwitch(AssemblyContext& ctx) {
  switchProcessor(ctx, Id);
}
template <std::uint8_t Id>
void modeFlag(AssemblyContext& ctx) {
  setModeFlag(ctx, Id);
}
template <std::uint32_t Alignment>
void align(AssemblyContext& ctx) {
  alignLocation(ctx, Alignment);
}
void alignToOperand(AssemblyContext& ctx) { alignLocation(ctx, static_cast<std::uint32_t>(ctx.encode.operand1Value)); }
void origin(AssemblyContext& ctx) { setOrigin(ctx, true); }
void originNoFill(AssemblyContext& ctx) { setOrigin(ctx, false); }
void addressSize(AssemblyContext& ctx) { emitSizePrefix(ctx, 0x67); }
void operandSize(AssemblyContext& ctx) { emitSizePrefix(ctx, 0x66); }
void farJump(AssemblyContext& ctx) { emitFarTransfer(ctx, 0xEA); }
void farCall(AssemblyContext& ctx) { emitFarTransfer(ctx, 0x9A); }
void endOfSource(AssemblyContext&) {}  // the driver recognises .END by its text before the table

constexpr DirectiveHandler DIRECTIVES[] = {
    {0x00, endOfSource},              // .END
    {0x02, origin},                   // ORG
    {0x03, defineBytes},              // DB
    {0x04, defineDup},                // DUP
    {0x05, beginProc},                // PROC
    {0x06, endProc},                  // ENDP
    {0x07, selectCodeSegment},        // .CODE
    {0x08, selectDataSegment},        // .DATA
    {0x09, setModel},                 // .MODEL
    {0x0A, declareStack},             // .STACK
    {0x0B, defineWords},              // DW
    {0x0C, align<2>},                 // .EVEN
    {0x0D, align<16>},                // .PARA
    {0x0E, modeFlag<0x0E>},           // .ALPHA
    {0x0F, processorSwitch<0x0F>},    // .186
    {0x10, processorSwitch<0x10>},    // .286
    {0x11, emitStartCode},            // .START
    {0x12, setDosseg},                // .DOSSEG
    {0x13, processorSwitch<0x13>},    // .386
    {0x14, processorSwitch<0x14>},    // .486
    {0x15, processorSwitch<0x15>},    // .586
    {0x16, processorSwitch<0x16>},    // .87
    {0x17, processorSwitch<0x17>},    // .187
    {0x18, processorSwitch<0x18>},    // .287
    {0x19, processorSwitch<0x19>},    // .387
    {0x1A, processorSwitch<0x1A>},    // .8086
    {0x1B, modeFlag<0x1B>},           // .OPTOFF
    {0x1C, modeFlag<0x1C>},           // .OPTON
    {0x1D, processorSwitch<0x1D>},    // .286P
    {0x1E, processorSwitch<0x1E>},    // .386P
    {0x1F, modeFlag<0x1F>},           // .JUMPS
    {0x20, emitExitCode},             // .EXIT
    {0x21, processorSwitch<0x21>},    // .X86
    {0x22, printOut},                 // %OUT
    {0x23, userError},                // %ERROR
    {0x24, emitLoadall},              // LOADALL
    {0x25, defineDwords},             // DD
    {0x26, setListing},               // .LIST
    {0x27, setTitle},                 // %TITLE
    {0x28, printText},                // %PRINT
    {0x29, align<512>},               // .PAGE
    {0x2A, farJump},                  // JMPF
    {0x2B, emitEnter},                // ENTER
    {0x2C, farCall},                  // CALLF
    {0x2D, declareStructure},         // STRUCT
    {0x2E, instantiateStructure},     // ST
    {0x2F, noRet},                    // .NORET
    {0x30, modeFlag<0x30>},           // .PMODE
    {0x31, modeFlag<0x31>},           // .RMODE
    {0x32, processorSwitch<0x32>},    // .MMX
    {0x33, originNoFill},             // ORGNF
    {0x34, defineFwords},             // DF
    {0x35, declarePublics},           // .PUBLIC
    {0x36, alignToOperand},           // .ALIGN
    {0x37, addressSize},              // .ADSIZE
    {0x38, operandSize},              // .OPSIZE
    {0x39, defineQwords},             // DQ
    {0x3A, defineTbytes},             // DT
    {0x3B, setPopadFix},              // .POPADBUG
};

}  // namespace

void dispatchDirective(AssemblyContext& ctx, std::uint8_t directiveId) {
  for (const DirectiveHandler& d : DIRECTIVES) {
    if (d.id == directiveId) {
      d.handler(ctx);
      return;
    }
  }
  reportError(ctx, MSG_INTERNAL_ERROR);
}

}  // namespace velox
