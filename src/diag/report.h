#pragma once
#include <string_view>

#include "core/context.h"

namespace velox {

inline constexpr unsigned MESSAGE_COUNT = 154;     // message numbers 00h..99h

// Reports one message according to its pass mark; counts it and sets exitStatus. `appended` is
// printed on the console right after the catalogue text (the name after 21h, the distance after
// 43h). Within one statement an identical report (same code, same appended text) is shown and
// counted once.
void reportError(AssemblyContext& ctx, ErrorCode code, std::string_view appended = {});

// The editor-friendly copy of a message (--gnu-messages), on standard error:
// "file:line: error: text [22h]", "warning:" for a diagnostic; text is its first line only.
void writeGnuMessage(AssemblyContext& ctx, bool isDiagnostic, unsigned number, std::string_view text,
                     std::string_view appended = {});

// Forgets the reports of the statement just finished; the driver calls it before each statement.
void startStatementReports(AssemblyContext& ctx);

// The catalogue text of a message number (numbers above 99h read as 99h).
std::string_view messageText(unsigned number);

}  // namespace velox
