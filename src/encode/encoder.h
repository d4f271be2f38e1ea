/*
 * Declares the encoding steps, which all work on one mutable AssemblyContext.
 */
#pragma once
#include <cstdint>

#include "core/context.h"

namespace velox {

void encodeInstruction(AssemblyContext& ctx);
void encodeThirdOperand(AssemblyContext& ctx);
void emitImmediateByte(AssemblyContext& ctx, std::int64_t value);

}  // namespace velox
