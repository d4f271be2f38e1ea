// %OUT, %ERROR, %PRINT and %TITLE: messages to the user and the module title.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "diag/report.h"
#include "directives/handlers.h"
#include "expr/operand.h"

namespace velox {
namespace {

constexpr std::size_t TITLE_TEXT_LIMIT = 64;
constexpr const char* TITLE_PREFIX = "VELOX: ";

// The text to show: the field with its enclosing quotes turned into spaces.
struct PreparedText {
  std::array<char, FIELD_SIZE> text{};
};

// Both end characters are blanked without checking that they are quotes, so 'Hi' becomes Hi with a
// space on each side. An empty field yields "unknown token". The field must be shorter than
// FIELD_SIZE to leave room for the terminator.
void prepareText(const char* field, PreparedText& prepared) {
  std::size_t length = std::strlen(field);
  if (length == 0) {
    std::snprintf(prepared.text.data(), prepared.text.size(), "%s", "unknown token");
    return;
  }
  std::memcpy(prepared.text.data(), field, length);
  prepared.text[length] = 0;
  prepared.text[0] = ' ';
  prepared.text[length - 1] = ' ';
}

void writeFormatted(AssemblyContext& ctx, const char* format, auto... values) {
  char line[2 * FIELD_SIZE + 256];  // a file name and a whole field fit
  int n = std::snprintf(line, sizeof line, format, values...);
  // snprintf returns the length the whole text needs, even when it was cut, so the count is capped
  // at what the buffer holds.
  if (n > 0) ctx.platform.writeConsole(std::string_view(line, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof line - 1)));
}

}  // namespace

void printOut(AssemblyContext& ctx) {
  // Operand 1 selects the pass that prints: only its low byte counts, so 102h means pass 2.
  auto wanted = static_cast<std::uint8_t>(ctx.encode.operand1Value & 0xFF);
  if (wanted != ctx.pass()) return;
  PreparedText prepared;
  prepareText(ctx.fields().text(FIELD_OPERAND2), prepared);
  writeFormatted(ctx, "\n%s", prepared.text.data());
}

void userError(AssemblyContext& ctx) {
  // Earlier passes stay silent, so the error is shown and counted once.
  if (!ctx.finalPass()) return;
  PreparedText prepared;
  prepareText(ctx.fields().text(FIELD_OPERAND1), prepared);
  const SourceFrame& frame = ctx.source.currentFrame();
  ctx.diag.exitStatus = MSG_USER_ERROR;
  writeFormatted(ctx, "\n %s (%5i):  error %02Xh: %s", frame.name.data(), static_cast<int>(frame.lineNumber),
                 static_cast<unsigned>(MSG_USER_ERROR), prepared.text.data());
  if (ctx.options.gnuMessages) writeGnuMessage(ctx, false, MSG_USER_ERROR, prepared.text.data());
  // The message is written here directly, so the count is raised here too.
  ++ctx.diag.errorCount;
}

void printText(AssemblyContext& ctx) {
  writeFormatted(ctx, "\n %03i: ", static_cast<int>(ctx.pass()));
  StatementFields& fields = ctx.fields();
  for (int index = FIELD_OPERAND1; index < FIELD_COUNT && !fields.empty(index); ++index) {
    // The text as written, kept before the evaluator may rewrite the field.
    std::array<char, FIELD_SIZE> written;
    std::memcpy(written.data(), fields.text(index), FIELD_SIZE);
    bool ok = evaluateOperand(ctx, fields.text(index), index, false);
    // An immediate shows its value in hex and signed decimal: 255 gives FFh(255), and -1 gives
    // sixteen F digits and (-1). Anything else, including a failed evaluation, is echoed as
    // written.
    if (ok && (ctx.expr.operand.classBits & OP_IMM)) {
      std::int64_t value = ctx.expr.operand.value;
      writeFormatted(ctx, "%" PRIX64 "h(%" PRId64 ") ", static_cast<std::uint64_t>(value), value);
    } else {
      writeFormatted(ctx, "%s ", written.data());
    }
  }
}

void setTitle(AssemblyContext& ctx) {
  const char* text = ctx.fields().text(FIELD_OPERAND1);
  std::string& title = ctx.driver.moduleTitle;
  title.assign(TITLE_PREFIX);
  // Without an operand the title is the bare prefix.
  if (text[0] == 0) return;
  // Starts at 1 to skip the opening quote and stops at the next single quote, the end of the field
  // or after 64 characters.
  for (std::size_t i = 1; text[i] != 0 && text[i] != '\'' && i <= TITLE_TEXT_LIMIT; ++i) title.push_back(text[i]);
}

}  // namespace velox
