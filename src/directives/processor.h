#pragma once
// Processor and coprocessor switches, mode flags and the small fixed-form directives.
#include <cstdint>

#include "core/context.h"

namespace velox {

// Both passes apply the processor directives from the same start: the driver calls this at the
// start of each pass (CpuMask 0001h, 16-bit code).
void resetProcessorState(AssemblyContext& ctx);

// The processor and coprocessor directives: the new CpuMask from the old one.
void switchProcessor(AssemblyContext& ctx, std::uint8_t directiveId);
void setModeFlag(AssemblyContext& ctx, std::uint8_t directiveId);  // .OPTON .OPTOFF .JUMPS .PMODE .RMODE .ALPHA
void setPopadFix(AssemblyContext& ctx);                            // .POPADBUG
void setListing(AssemblyContext& ctx);                             // .LIST
void emitSizePrefix(AssemblyContext& ctx, std::uint8_t prefix);   // .ADSIZE 67h, .OPSIZE 66h
void emitLoadall(AssemblyContext& ctx);                            // LOADALL
void emitEnter(AssemblyContext& ctx);                              // ENTER
void emitFarTransfer(AssemblyContext& ctx, std::uint8_t opcode);   // JMPF EAh, CALLF 9Ah

}  // namespace velox
