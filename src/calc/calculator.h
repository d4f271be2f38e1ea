#pragma once
#include <cstdint>
#include <string_view>

#include "core/context.h"

namespace velox {

struct CalcValue {
  std::int64_t integer = 0;
  double real = 0;
  bool isReal = false;
};

inline constexpr int CALC_OK = 0x100;

// Evaluates the expressions of text (separated by ";") into result; returns CALC_OK or the failing code.
int calculate(AssemblyContext& ctx, std::string_view text, CalcValue& result);

}  // namespace velox
