#pragma once
#include <cstdint>
#include <string_view>

#include "core/context.h"

namespace velox {

// Encodes a decimal real constant into size (4, 8 or 10) bytes; false after a reported message.
bool encodeReal(AssemblyContext& ctx, std::string_view text, bool negative, std::uint8_t* output, int size);

// The conversion itself, without reporting: 0 when output holds the size bytes (least significant
// first), otherwise the message number that refuses the constant (44h, 45h, 46h, 99h).
std::uint8_t encodeRealBytes(std::string_view text, bool negative, std::uint8_t* output, int size);

}  // namespace velox
