// The error reporter: every problem in the source goes through reportError, which decides by the
// pass mark whether it is shown in this pass, counts it and prints one line per report.
#include "diag/report.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "listing/listing.h"

namespace velox {

namespace {

constexpr unsigned PASS_MARK_FINAL = 0x7F;
constexpr unsigned PASS_MARK_FIRST = 0x3F;

// The counters stop at their maximum: a wrapped count would read as an error-free run.
void countOne(std::uint16_t& counter) {
  if (counter < 0xFFFF) ++counter;
}

void printInternalError(AssemblyContext& ctx) {
  char head[320];
  std::snprintf(head, sizeof head,
                "\nVELOX encountered an internal error.\n"
                " If you want to help, please send the following information to the current\n"
                "  email address stated in the documentation:\n"
                "  Loctr = %08X, Line = %05i\n  [",
                static_cast<unsigned>(ctx.segments.codeLoctr), static_cast<int>(ctx.source.currentFrame().lineNumber));
  ctx.platform.writeConsole(head);
  ctx.platform.writeConsole(ctx.source.currentLine.data());
  ctx.platform.writeConsole(
      "]\n\nFor faster debugging, if you want to send a little bit of you source file.\n"
      "  Just a few lines above and below the line stated above.\n"
      "  This will help greatly.\n");
}

// True when the statement already showed this report; otherwise remembers it (while there is room:
// a report that finds no room is shown again rather than lost).
bool alreadyShown(DiagState& diag, ErrorCode code, std::string_view appended) {
  for (std::size_t i = 0; i < diag.shownCount; ++i) {
    const ShownMessage& shown = diag.shownMessages[i];
    if (shown.code == code && std::string_view(diag.shownTexts.data() + shown.textStart, shown.textLength) == appended)
      return true;
  }
  if (diag.shownCount == diag.shownMessages.size() || appended.size() > diag.shownTexts.size() - diag.shownTextsUsed)
    return false;
  appended.copy(diag.shownTexts.data() + diag.shownTextsUsed, appended.size());
  diag.shownMessages[diag.shownCount++] = {code, diag.shownTextsUsed, static_cast<std::uint16_t>(appended.size())};
  diag.shownTextsUsed = static_cast<std::uint16_t>(diag.shownTextsUsed + appended.size());
  return false;
}

std::string_view firstLine(std::string_view text) { return text.substr(0, text.find('\n')); }

}  // namespace

void writeGnuMessage(AssemblyContext& ctx, bool isDiagnostic, unsigned number, std::string_view text,
                     std::string_view appended) {
  // One line per message: the catalogue text without its ":  " lead and its example lines.
  std::string message(firstLine(text.substr(std::min(text.find_first_not_of(": "), text.size()))));
  message.append(firstLine(appended));
  message.erase(message.find_last_not_of(' ') + 1);

  const SourceFrame& frame = ctx.source.currentFrame();
  std::string file = frame.file != nullptr ? frame.file->hostName() : std::string();
  if (file.empty()) file = frame.name.data();
  std::string where = file.empty() ? std::string("velox") : file + ":" + std::to_string(frame.lineNumber);
  char tail[16];
  std::snprintf(tail, sizeof tail, " [%02Xh]\n", number);
  ctx.platform.writeErrorStream(where + (isDiagnostic ? ": warning: " : ": error: ") + message + tail);
}

void startStatementReports(AssemblyContext& ctx) {
  ctx.diag.shownCount = 0;
  ctx.diag.shownTextsUsed = 0;
}

void reportError(AssemblyContext& ctx, ErrorCode code, std::string_view appended) {
  unsigned number = code & 0xFF;
  if (number > MSG_INTERNAL_ERROR) number = MSG_INTERNAL_ERROR;
  // The exit status follows every report, also one that this pass does not show.
  ctx.diag.exitStatus = static_cast<std::uint16_t>(number);

  unsigned passMark = (code >> 8) & 0x7F;
  if (passMark == PASS_MARK_FINAL && ctx.driver.pass != PASS_FINAL) return;
  if (passMark == PASS_MARK_FIRST && ctx.driver.pass != PASS_FIRST) return;
  if (alreadyShown(ctx.diag, code, appended)) return;

  bool isDiagnostic = (code & ERR_DIAGNOSTIC) != 0;
  countOne(isDiagnostic ? ctx.diag.diagnosticCount : ctx.diag.errorCount);
  if (!isDiagnostic) ctx.diag.lastErrorNumber = static_cast<std::uint16_t>(number);
  if (isDiagnostic && ctx.options.suppressDiagnostics) return;

  const SourceFrame& frame = ctx.source.currentFrame();
  std::string_view text = messageText(number);
  // Name (at most 127), catalogue text (at most 255) and the fixed part fit with room to spare.
  char line[512];
  std::snprintf(line, sizeof line, "%s (%5i):  %s %02Xh%.*s", frame.name.data(), static_cast<int>(frame.lineNumber),
                isDiagnostic ? " diag" : "error", number, static_cast<int>(text.size()), text.data());

  if (ctx.cpu.listingActive && ctx.driver.pass == PASS_FINAL) {
    writeListing(ctx, "\n                ");
    writeListing(ctx, line);
  }
  ctx.platform.writeConsole("\n ");
  ctx.platform.writeConsole(line);
  if (!appended.empty()) ctx.platform.writeConsole(appended);
  if (ctx.options.gnuMessages) writeGnuMessage(ctx, isDiagnostic, number, text, appended);
  if (number == MSG_INTERNAL_ERROR) printInternalError(ctx);
}

}  // namespace velox
