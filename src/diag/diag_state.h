#pragma once
// The counters of the reports and the memory of the current statement's reports. Owned by diag/.
#include <array>
#include <cstdint>

#include "diag/error_codes.h"

namespace velox {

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
  std::uint16_t lastErrorNumber = 0;  // message number of the last error counted in the run

  std::array<ShownMessage, STATEMENT_MESSAGE_SLOTS> shownMessages{};
  std::uint16_t shownCount = 0;
  std::array<char, STATEMENT_TEXT_SIZE> shownTexts{};
  std::uint16_t shownTextsUsed = 0;
};

}  // namespace velox
