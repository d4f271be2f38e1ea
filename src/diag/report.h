#pragma once
#include <string_view>

#include "core/context.h"

namespace velox {

inline constexpr unsigned MESSAGE_COUNT = 154;     // message numbers 00h..99h
inline constexpr unsigned MESSAGE_INTERNAL = 0x99;  // "Internal Asembler Error"

// Reports one message according to its pass mark; counts it and sets exitStatus.
void reportError(AssemblyContext& ctx, ErrorCode code);

// The catalogue text of a message number (numbers above 99h read as 99h).
std::string_view messageText(unsigned number);

}  // namespace velox
