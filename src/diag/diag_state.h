#pragma once
// Error codes and counters. Owned by diag/.
#include <array>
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

// The messages already shown for the current statement. A statement's operands may be read more
// than once (statement processing, the data handler, the memory-expression parser), and a problem
// in them is still shown and counted once per pass.
inline constexpr std::size_t STATEMENT_MESSAGE_SLOTS = 16;
inline constexpr std::size_t STATEMENT_TEXT_SIZE = 4096;  // appended texts of the remembered messages

struct ShownMessage {
  ErrorCode code = 0;
  std::uint16_t textStart = 0;   // appended text in DiagState::shownTexts
  std::uint16_t textLength = 0;
};

struct DiagState {
  std::uint16_t errorCount = 0;
  std::uint16_t diagnosticCount = 0;
  std::uint16_t firstPassErrorCount = 0;
  std::uint16_t exitStatus = 0;

  std::array<ShownMessage, STATEMENT_MESSAGE_SLOTS> shownMessages{};
  std::uint16_t shownCount = 0;
  std::array<char, STATEMENT_TEXT_SIZE> shownTexts{};
  std::uint16_t shownTextsUsed = 0;
};

}  // namespace velox
