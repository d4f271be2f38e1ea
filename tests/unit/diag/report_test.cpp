/*
 * Checks reportError, which builds a message from a code, prints it to the console and updates the
 * counters and exit status in ctx.diag, and checks the text table behind it. Each report runs
 * against a test context whose platform collects the console text, so a test compares whole
 * strings. Three things decide what a report does: the marks added to the code, the current pass,
 * and what the current statement has already reported. That last memory lives in the context until
 * startStatementReports clears it, so reports within one test influence each other.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "diag/report.h"
#include "support/test_context.h"

namespace velox {
namespace {

// The source frame is filled by hand because no line is read here. The number 12 reappears in the
// expected prefixes as "(   12)", right-aligned in a field of five characters.
class ReportError : public testing::Test {
 protected:
  test::TestContext t;
  void SetUp() override {
    t.addSource("prog.asm", "");
    t.ctx.source.frames[0].lineNumber = 12;
  }
};

TEST_F(ReportError, PrintsFileLineWordNumberAndText) {
  reportError(t.ctx, 0x22);
  EXPECT_EQ(t.platform.console, "\n prog.asm (   12):  error 22h:  Syntax error");
  EXPECT_EQ(t.ctx.diag.errorCount, 1);
  EXPECT_EQ(t.ctx.diag.exitStatus, 0x22);
}

// A report a pass does not show leaves both counters alone, yet it still sets the exit status.
// finalOnly(0x22) in PASS_FIRST, for example, prints nothing and counts nothing, but the status
// becomes 22h.
TEST_F(ReportError, PassMarksChooseThePassThatShowsAndCountsTheMessage) {
  struct Case {
    ErrorCode code;
    std::uint8_t pass;
    bool shown;
    bool diagnostic;
  };
  const Case cases[] = {
      {0x22, PASS_FIRST, true, false},           {0x22, PASS_FINAL, true, false},
      {finalOnly(0x22), PASS_FIRST, false, false}, {finalOnly(0x22), PASS_FINAL, true, false},
      {firstOnly(0x04), PASS_FIRST, true, false},  {firstOnly(0x04), PASS_FINAL, false, false},
      {diagnostic(0x76), PASS_FIRST, true, true},  {diagnostic(finalOnly(0x18)), PASS_FIRST, false, true},
      {diagnostic(finalOnly(0x18)), PASS_FINAL, true, true},
  };
  for (const Case& c : cases) {
    // A new context for each case keeps counters, console text and remembered messages from
    // leaking into the next one. With a shared context the second 0x22 would be taken for a repeat
    // and not shown.
    test::TestContext fresh;
    fresh.addSource("prog.asm", "");
    fresh.ctx.driver.pass = c.pass;
    reportError(fresh.ctx, c.code);
    SCOPED_TRACE(testing::Message() << std::hex << "code " << c.code << " pass " << int{c.pass});
    // The marks lie outside the low byte, so masking with 0xFF leaves the bare message number that
    // becomes the status.
    EXPECT_EQ(fresh.ctx.diag.exitStatus, c.code & 0xFF) << "the status follows every report";
    EXPECT_EQ(!fresh.platform.console.empty(), c.shown);
    EXPECT_EQ(fresh.ctx.diag.errorCount, c.shown && !c.diagnostic ? 1 : 0);
    EXPECT_EQ(fresh.ctx.diag.diagnosticCount, c.shown && c.diagnostic ? 1 : 0);
  }
}

TEST_F(ReportError, DiagnosticsUseTheWordDiagAndAreCountedButHiddenWithSlashD) {
  reportError(t.ctx, diagnostic(0x76));
  EXPECT_EQ(t.platform.console, "\n prog.asm (   12):   diag 76h:  Diagnostic: Could use SHORT jump");
  t.platform.console.clear();
  t.ctx.options.suppressDiagnostics = true;
  // A different number from the first report is needed here: a second 76h would count as a repeat
  // and leave diagnosticCount at 1. Hiding affects the console text, not the count or the status.
  reportError(t.ctx, diagnostic(0x33));
  EXPECT_EQ(t.platform.console, "");
  EXPECT_EQ(t.ctx.diag.diagnosticCount, 2);
  EXPECT_EQ(t.ctx.diag.exitStatus, 0x33);
  reportError(t.ctx, 0x22);  // /d leaves errors alone
  EXPECT_NE(t.platform.console, "");
}

// The colon belongs to the message text and is not added by reportError, which is why 06h can run
// straight on from its number.
TEST_F(ReportError, Message06HasNoColonAndFollowsTheNumberDirectly) {
  reportError(t.ctx, 0x06);
  EXPECT_EQ(t.platform.console,
            "\n prog.asm (   12):  error 06h  Target File can not be Source File\n"
            "    Example -------->  VELOX source.asm source.asm  ; <- error\n\n");
}

// A0h lies past the last message, so both the printed number and the status become 99h. The
// details show the counter as eight hex digits and the line number as five zero-padded decimal
// digits, unlike the space-padded prefix, followed by the source line in brackets.
TEST_F(ReportError, NumbersAbove99hReportTheInternalErrorWithItsDetails) {
  t.ctx.segments.codeLoctr = 0x1234;
  t.setLine("  mov ax,bx");
  reportError(t.ctx, 0xA0);
  EXPECT_EQ(t.ctx.diag.exitStatus, 0x99);
  EXPECT_EQ(t.platform.console,
            "\n prog.asm (   12):  error 99h:  Internal Asembler Error"
            "\nVELOX encountered an internal error.\n"
            " If you want to help, please send the following information to the current\n"
            "  email address stated in the documentation:\n"
            "  Loctr = 00001234, Line = 00012\n"
            "  [  mov ax,bx]"
            "\n\nFor faster debugging, if you want to send a little bit of you source file.\n"
            "  Just a few lines above and below the line stated above.\n"
            "  This will help greatly.\n");
}

TEST_F(ReportError, NamesTheCurrentIncludeFrame) {
  t.ctx.source.includeDepth = 1;
  std::string name = "DEFS.INC";
  // std::string::copy writes no terminating null, so the end of the name depends on what the
  // frame's array already holds after it.
  name.copy(t.ctx.source.frames[1].name.data(), name.size());
  // Five digits fill the line number field completely, so no padding remains before 99999.
  t.ctx.source.frames[1].lineNumber = 99999;
  reportError(t.ctx, 0x22);
  EXPECT_EQ(t.platform.console, "\n DEFS.INC (99999):  error 22h:  Syntax error");
}

// errorCount is compared at FFFFh after one more error; a plain 16-bit increment would give 0 and
// make a failed run look free of errors.
TEST_F(ReportError, CountersStopAtTheirMaximumInsteadOfWrapping) {
  t.ctx.diag.errorCount = 0xFFFF;
  reportError(t.ctx, 0x22);
  EXPECT_EQ(t.ctx.diag.errorCount, 0xFFFF);
}

TEST_F(ReportError, AStatementShowsAndCountsAnIdenticalMessageOnce) {
  const std::string syntax = "\n prog.asm (   12):  error 22h:  Syntax error";
  const std::string notDefined = "\n prog.asm (   12):  error 21h:  Symbol not defined:  ";
  t.ctx.driver.pass = PASS_FINAL;
  reportError(t.ctx, 0x22);
  reportError(t.ctx, 0x22);                  // the operand read a second time
  reportError(t.ctx, finalOnly(0x21), "ONE");
  reportError(t.ctx, finalOnly(0x21), "TWO");  // another name is another message
  reportError(t.ctx, finalOnly(0x21), "ONE");
  // With 2Fh in between, the following 22h does not repeat its direct predecessor, which shows
  // that the memory covers the whole statement. Seven reports leave four messages: 22h, 21h ONE,
  // 21h TWO and 2Fh.
  reportError(t.ctx, 0x2F);
  reportError(t.ctx, 0x22);
  EXPECT_EQ(t.platform.console, syntax + notDefined + "ONE" + notDefined + "TWO" +
                                    "\n prog.asm (   12):  error 2Fh:  division by 0 or overflow");
  EXPECT_EQ(t.ctx.diag.errorCount, 4);
  EXPECT_EQ(t.ctx.diag.exitStatus, 0x22) << "the status still follows the last report";

  // Only the memory of messages is cleared. The error count runs on from 4 to 5.
  startStatementReports(t.ctx);  // the next statement reports it again
  t.platform.console.clear();
  reportError(t.ctx, 0x22);
  EXPECT_EQ(t.platform.console, syntax);
  EXPECT_EQ(t.ctx.diag.errorCount, 5);
}

TEST_F(ReportError, RepeatedDiagnosticsAreCountedOnceAlsoWhenHidden) {
  t.ctx.options.suppressDiagnostics = true;
  reportError(t.ctx, diagnostic(0x76));
  reportError(t.ctx, diagnostic(0x76));
  EXPECT_EQ(t.ctx.diag.diagnosticCount, 1);
  EXPECT_EQ(t.platform.console, "");
}

// If the silent report of pass 1 were remembered, the one in the final pass would be dropped as a
// repeat and the error would never appear.
TEST_F(ReportError, AReportThatAPassDoesNotShowIsNotRememberedForTheOtherPass) {
  reportError(t.ctx, finalOnly(0x21), "NAME");  // pass 1: silent
  t.ctx.driver.pass = PASS_FINAL;
  reportError(t.ctx, finalOnly(0x21), "NAME");
  EXPECT_EQ(t.platform.console, "\n prog.asm (   12):  error 21h:  Symbol not defined:  NAME");
  EXPECT_EQ(t.ctx.diag.errorCount, 1);
}

TEST_F(ReportError, AStatementWithMoreMessagesThanTheMemoryHoldsStillShowsEachOne) {
  // More distinct messages than there are slots, then every one of them again: the remembered
  // ones are shown once, the others are shown again rather than lost.
  constexpr unsigned distinct = STATEMENT_MESSAGE_SLOTS + 4;
  // The codes start at 51h and numbers above 99h are reported as 99h, so the messages stay
  // distinct only while there are at most 73 of them.
  for (int round = 0; round < 2; ++round)
    for (unsigned n = 0; n < distinct; ++n) reportError(t.ctx, static_cast<ErrorCode>(0x51 + n));
  // Round one shows all of them; round two shows just the 4 that found no slot. This holds because
  // a full memory keeps its first entries: if new messages replaced the oldest, the second round
  // would show every message again.
  EXPECT_EQ(t.ctx.diag.errorCount, distinct + 4);

  // An appended text too long for the memory is shown each time too.
  t.ctx.diag.errorCount = 0;
  // The slots are still full from the loop. Without this restart the long text would be shown
  // twice for lack of a slot, and its length would not be tested.
  startStatementReports(t.ctx);
  std::string longName(STATEMENT_TEXT_SIZE + 1, 'N');
  reportError(t.ctx, 0x21, longName);
  reportError(t.ctx, 0x21, longName);
  EXPECT_EQ(t.ctx.diag.errorCount, 2);
}

TEST(MessageCatalogue, Holds154EntriesWithTheirFixedTexts) {
  // These numbers share one placeholder text. The loop below also checks the reverse, so giving
  // one of them a real message means taking it out of this set.
  const std::set<unsigned> undefined = {0x00, 0x09, 0x24, 0x25, 0x27, 0x2A, 0x2C, 0x2D, 0x3A, 0x3B, 0x3F, 0x40,
                                        0x41, 0x42, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x5B, 0x5D,
                                        0x5E, 0x5F, 0x67, 0x68, 0x69, 0x6B, 0x6C, 0x6D, 0x89, 0x8A};
  const std::set<unsigned> empty = {0x94, 0x95, 0x96, 0x97, 0x98};
  // 154 is 9Ah, so the valid numbers run from 00h to 99h.
  EXPECT_EQ(MESSAGE_COUNT, 154u);
  for (unsigned n = 0; n < MESSAGE_COUNT; ++n) {
    std::string_view text = messageText(n);
    SCOPED_TRACE(testing::Message() << std::hex << "message " << n);
    EXPECT_LE(text.size(), 255u);
    if (undefined.count(n)) {
      EXPECT_EQ(text, ":  *Undefined Error*");
    } else if (empty.count(n)) {
      EXPECT_EQ(text, "");
    } else {
      EXPECT_NE(text, ":  *Undefined Error*");
      if (n != 0x06) {
        EXPECT_EQ(text.substr(0, 3), ":  ");
      }
    }
  }
  // A sample across the table, including the texts with example lines.
  EXPECT_EQ(messageText(0x01), ":  Error reading/writing to drive");
  EXPECT_EQ(messageText(0x18), ":  End of file before .END\n    Example -------->  .end     ; <--- need .END at the end of every file");
  EXPECT_EQ(messageText(0x37), ":  Use of symbol and equation other than add or \n                              sub in .OBJ file.");
  EXPECT_EQ(messageText(0x55),
            ":  illegal value for DUP count\n    Example -------->           DUP  count,value    ; 0 <= count <= 2097152\n"
            "                                                    ; 0 <= value < 256");
  EXPECT_EQ(messageText(0x72), ":  Need RET before ENDP\n    Example -------->       ret\n                            endp     ; or use  .NORET");
  EXPECT_EQ(messageText(0x83), ":  Symbol needs 586+ (Pentium/Pro/II)\n    Example -------->    .586  ; or .x86");
  EXPECT_EQ(messageText(0x92), ":  End of file before comment block end");
  EXPECT_EQ(messageText(0x93), ":  ENDP Label does not match PROC label");
  EXPECT_EQ(messageText(0x99), ":  Internal Asembler Error");
  // A number past the table yields the text of 99h instead of reading beyond the end.
  EXPECT_EQ(messageText(0x1234), ":  Internal Asembler Error");
}

}  // namespace
}  // namespace velox
