#pragma once
// The 77 symbols every run starts with: registers, register-indirect forms, segment registers,
// keywords and the predefined constants. Copied into records 0..76 at start-up.
#include <array>
#include <cstdint>

#include "symbols/symbol_state.h"

namespace velox {

struct BuiltinSymbol {
  char name[8];  // NUL-padded
  std::uint32_t value;
  std::uint16_t regField;
  std::uint32_t classBits;
  std::uint16_t attributes;  // processor requirement bits
};

extern const std::array<BuiltinSymbol, BUILTIN_COUNT> builtinSymbols;

}  // namespace velox
