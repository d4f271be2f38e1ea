#pragma once
// Error codes and counters. Owned by diag/.
#include <cstdint>

namespace velox {

// Message number in the low byte, pass mark in bits 8..14, diagnostic flag in bit 15.
using ErrorCode = std::uint16_t;

inline constexpr ErrorCode ERR_FINAL_ONLY = 0x7F00;
inline constexpr ErrorCode ERR_FIRST_ONLY = 0x3F00;
inline constexpr ErrorCode ERR_DIAGNOSTIC = 0x8000;

constexpr ErrorCode finalOnly(ErrorCode number) { return static_cast<ErrorCode>(number | ERR_FINAL_ONLY); }
constexpr ErrorCode firstOnly(ErrorCode number) { return static_cast<ErrorCode>(number | ERR_FIRST_ONLY); }
constexpr ErrorCode diagnostic(ErrorCode code) { return static_cast<ErrorCode>(code | ERR_DIAGNOSTIC); }

struct DiagState {
  std::uint16_t errorCount = 0;
  std::uint16_t diagnosticCount = 0;
  std::uint16_t firstPassErrorCount = 0;
  std::uint16_t exitStatus = 0;
};

}  // namespace velox
