/*
 * Checks how one source line becomes a statement: scanStatement splits currentLine into label,
 * mnemonic and operand fields, folds size words into the mnemonic, names anonymous and generated
 * labels and substitutes text equates from the symbol table. The tests compare the fields and,
 * where an error is due, the exit status. Label counters and equates live in the context and
 * outlast a scan, so the order of scans within a test matters. Backslash continuation needs
 * further lines, so its test reads from a source frame.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/context.h"
#include "source/reader.h"
#include "source/scanner.h"
#include "support/fake_platform.h"
#include "support/test_context.h"
#include "symbols/symbol_table.h"

namespace velox {
namespace {

class ScannerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx = std::make_unique<AssemblyContext>(platform);
    initSymbolTable(*ctx);
  }

  bool scan(const std::string& line, bool foldSizes = true) {
    // Bypasses the reader. strncpy fills the rest of its range with NULs, so nothing of a longer
    // earlier line is left behind.
    std::strncpy(ctx->source.currentLine.data(), line.c_str(), LINE_SIZE - 1);
    return scanStatement(*ctx, foldSizes);
  }

  // The fields up to the last non-empty one.
  std::vector<std::string> fields() const {
    std::vector<std::string> out;
    // Empty fields in front are kept: a leading empty string means that the line has no label.
    for (int f = 0; f < FIELD_COUNT; ++f) out.emplace_back(ctx->fields().text(f));
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
  }

  // The symbol is entered first; defineTextEquate then takes the name from the label field and the
  // text from the first operand. Equates are applied in table order, so the order of these calls
  // affects the substitution.
  void defineEquate(const std::string& name, const std::string& text) {
    ctx->fields().clear();
    defineSymbol(*ctx, name, 0);
    ctx->fields().set(FIELD_LABEL, name);
    ctx->fields().set(FIELD_MNEMONIC, "EQU");
    ctx->fields().set(FIELD_OPERAND1, text);
    defineTextEquate(*ctx);
  }

  // Declared before ctx, which is built on it, so that it is destroyed after it.
  test::FakePlatform platform;
  std::unique_ptr<AssemblyContext> ctx;
};

struct ScanCase {
  const char* line;
  std::vector<std::string> expected;  // label, mnemonic, operands
};

TEST_F(ScannerTest, SplitsLinesIntoFields) {
  // A name in the first column is a label with or without a colon; an indented one needs the colon
  // or an EQU behind it. The words .MODEL and %OUT and the prefix ES: go to the mnemonic instead.
  // Blanks vanish inside square brackets but stay inside round ones, and text behind a closing
  // round bracket starts a new field, so (1 + 2)*3 gives two. An unclosed quote runs to the end of
  // the line, and doubled commas make no empty field.
  const std::vector<ScanCase> cases = {
      {"start: mov ax,bx", {"START", "MOV", "AX", "BX"}},
      {"   start: mov ax,bx", {"START", "MOV", "AX", "BX"}},
      {"start mov ax,bx", {"START", "MOV", "AX", "BX"}},
      {"   mov ax,bx", {"", "MOV", "AX", "BX"}},
      {".model tiny", {"", ".MODEL", "TINY"}},
      {"%out hello", {"", "%OUT", "HELLO"}},
      {"   count EQU 5", {"COUNT", "EQU", "5"}},
      {"count EQU 5", {"COUNT", "EQU", "5"}},
      {"   db 'a,b; c'", {"", "DB", "'a,b; c'"}},
      {"   db \"It's\",0", {"", "DB", "\"It's\"", "0"}},
      {"   db 'open", {"", "DB", "'open"}},
      {"   mov ax,[bx + si + 2]", {"", "MOV", "AX", "[BX+SI+2]"}},
      {"   mov [bx]+2,ax", {"", "MOV", "[BX]+2,AX"}},
      {"   mov [bx]+[si+2],ax", {"", "MOV", "[BX]+[SI+2]", "AX"}},
      {"   mov ax,[bx] ; comment", {"", "MOV", "AX", "[BX]"}},
      {"   mov ax,[bx];comment", {"", "MOV", "AX", "[BX]"}},
      {"   mov ax,(1 + 2)*3", {"", "MOV", "AX", "(1 + 2)", "*3"}},
      {"   mov ax,(1,(2 ; 3))", {"", "MOV", "AX", "(1,(2 ; 3))"}},
      {"   dw 1,,2", {"", "DW", "1", "2"}},
      {"   mov ax,bx ; copy it", {"", "MOV", "AX", "BX"}},
      {"   mov ax,bx;copy it", {"", "MOV", "AX", "BX"}},
      {"   mov\tax,\tbx", {"", "MOVAX", "BX"}},  // a tab inside a token is dropped, not a separator
      {"   mov es:[di],al", {"", "MOV", "ES:[DI]", "AL"}},
      {"   es: mov [di],al", {"", "ES:", "MOV", "[DI]", "AL"}},
      {"x: db 1", {"X", "DB", "1"}},
      {"   lods cs:byte ptr", {"", "LODS", "CS:BYTE", "PTR"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_TRUE(scan(c.line));
    EXPECT_EQ(fields(), c.expected);
  }
}

TEST_F(ScannerTest, LinesWithoutStatementGiveFalse) {
  for (const char* line : {"", "   ", "; only a comment", "   ; indented comment", " , ,, ", "\t"}) {
    SCOPED_TRACE(line);
    EXPECT_FALSE(scan(line));
    EXPECT_TRUE(fields().empty());
  }
}

TEST_F(ScannerTest, FoldsSizeAndDistanceKeywords) {
  // A folded keyword leaves its operand place, adds a letter to the mnemonic, and the operands
  // behind it move up. That lets JMP FAR WORD X fold twice: FAR gives JMPF, then WORD stands first
  // and gives JMPFW. PROC keeps NEAR and FAR as operands.
  const std::vector<ScanCase> cases = {
      {"   mov byte [bx],1", {"", "MOVB", "[BX]", "1"}},
      {"   mov [bx],word 1", {"", "MOVW", "[BX]", "1"}},
      {"   inc dword x", {"", "INCD", "X"}},
      {"   fld qword [bx]", {"", "FLDQ", "[BX]"}},
      {"   fstp tbyte [bx]", {"", "FSTPT", "[BX]"}},
      {"   jmp fword [bx]", {"", "JMPF", "[BX]"}},
      {"   call far x", {"", "CALLF", "X"}},
      {"   call near x", {"", "CALLN", "X"}},
      {"   jmp short lbl", {"", "JMPS", "LBL"}},
      {"   jmp far word x", {"", "JMPFW", "X"}},
      {"x proc far", {"X", "PROC", "FAR"}},
      {"x proc near uses ax", {"X", "PROC", "NEAR", "USES", "AX"}},
      {"   db 1,byte,2", {"", "DBB", "1", "2"}},
      {"   db 1,2,byte", {"", "DB", "1", "2", "BYTE"}},  // folding looks at operands 1 and 2 only
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ctx->scanner.shortRequested = false;
    EXPECT_TRUE(scan(c.line));
    EXPECT_EQ(fields(), c.expected);
  }
}

TEST_F(ScannerTest, ShortSetsTheFlagAndOnlyJmpBecomesJmps) {
  EXPECT_TRUE(scan("   jnz short lbl"));
  EXPECT_EQ(fields(), (std::vector<std::string>{"", "JNZ", "LBL"}));
  EXPECT_TRUE(ctx->scanner.shortRequested);
  // Put down by hand, so that the check below proves that the second scan raised it again.
  ctx->scanner.shortRequested = false;
  EXPECT_TRUE(scan("   jmp short lbl"));
  EXPECT_TRUE(ctx->scanner.shortRequested);
}

TEST_F(ScannerTest, WithoutFoldingSizeWordsStayOperands) {
  // With folding on, BYTE would go into the name A and make it AB, so a line that starts with a
  // data name has to be scanned without it.
  EXPECT_TRUE(scan("   a byte ?", false));
  EXPECT_EQ(fields(), (std::vector<std::string>{"", "A", "BYTE", "?"}));
  EXPECT_TRUE(scan("   jmp short x", false));
  EXPECT_EQ(fields(), (std::vector<std::string>{"", "JMP", "SHORT", "X"}));
  EXPECT_FALSE(ctx->scanner.shortRequested);
}

TEST_F(ScannerTest, AnonymousLabelsAreNumberedPerPass) {
  // @F takes the number the next @@ will get, which is the count so far; @@ takes that number and
  // raises the count; @B takes the count less one. After two labels the count is 2, so @B gives 1
  // and @F gives 2.
  ctx->driver.pass = PASS_FINAL;
  EXPECT_TRUE(scan("   jmp @f"));
  EXPECT_EQ(fields(), (std::vector<std::string>{"", "JMP", "_QZ00000000"}));
  EXPECT_EQ(ctx->scanner.forwardLabelNumber, 0);
  EXPECT_TRUE(scan("@@: nop"));
  EXPECT_EQ(fields(), (std::vector<std::string>{"_QZ00000000", "NOP"}));
  EXPECT_TRUE(scan("@@:"));
  EXPECT_EQ(fields(), (std::vector<std::string>{"_QZ00000001"}));
  EXPECT_TRUE(scan("   jnz @b"));
  EXPECT_EQ(fields(), (std::vector<std::string>{"", "JNZ", "_QZ00000001"}));
  EXPECT_TRUE(scan("   jnz @F"));
  EXPECT_EQ(fields(), (std::vector<std::string>{"", "JNZ", "_QZ00000002"}));
  EXPECT_EQ(ctx->scanner.forwardLabelNumber, 2);
  EXPECT_EQ(ctx->diag.errorCount, 0);
}

TEST_F(ScannerTest, AnIndentedAnonymousLabelIsNamedLikeOneInTheFirstColumn) {
  ctx->driver.pass = PASS_FINAL;
  EXPECT_TRUE(scan("    @@: dec cx"));
  EXPECT_EQ(fields(), (std::vector<std::string>{"_QZ00000000", "DEC", "CX"}));
  EXPECT_TRUE(scan("    @@:"));
  EXPECT_EQ(fields(), (std::vector<std::string>{"_QZ00000001"}));
  EXPECT_TRUE(scan("    @@: jnz @b"));  // the label is named before the operand refers back
  EXPECT_EQ(fields(), (std::vector<std::string>{"_QZ00000002", "JNZ", "_QZ00000002"}));
  EXPECT_TRUE(scan("x   @@: nop"));  // after a label it is no label of its own
  EXPECT_EQ(fields(), (std::vector<std::string>{"X", "@@:", "NOP"}));
  // Three, not four: the @@: behind X was not counted.
  EXPECT_EQ(ctx->scanner.anonymousLabelCount, 3);
  EXPECT_EQ(ctx->diag.errorCount, 0);
}

TEST_F(ScannerTest, BackwardReferenceWithoutLabelStaysAndReports63h) {
  ctx->driver.pass = PASS_FINAL;
  // No label has been numbered yet, so the operand keeps its text; the scan still succeeds, and
  // the error shows in the exit status.
  EXPECT_TRUE(scan("   jmp @b"));
  EXPECT_EQ(fields(), (std::vector<std::string>{"", "JMP", "@B"}));
  EXPECT_EQ(ctx->diag.exitStatus, 0x63);
}

TEST_F(ScannerTest, AtFWithColonAsLabelIsUnreachable) {
  ctx->driver.pass = PASS_FINAL;
  // In the label column @F is kept as a name and gets no number; the statement is still split
  // despite the error.
  EXPECT_TRUE(scan("@f: nop"));
  EXPECT_EQ(fields(), (std::vector<std::string>{"@F", "NOP"}));
  EXPECT_EQ(ctx->diag.exitStatus, 0x66);
}

TEST_F(ScannerTest, GeneratedLabelsAndTheAlias) {
  EXPECT_TRUE(scan("@label"));
  EXPECT_EQ(fields(), (std::vector<std::string>{"QZ0000"}));
  EXPECT_TRUE(scan("@LABEL db 1"));
  EXPECT_EQ(fields(), (std::vector<std::string>{"QZ0001", "DB", "1"}));
  EXPECT_STREQ(ctx->scanner.lastGeneratedLabel.data(), "QZ0001");
  // The alias is replaced in place, and only when it is the whole operand. The buffer has full
  // field size because a generated name can be longer than the alias, as QZ10000 is.
  char operand[FIELD_SIZE] = "@LABEL";
  expandLabelAlias(*ctx, operand);
  EXPECT_STREQ(operand, "QZ0001");
  char other[FIELD_SIZE] = "@LABELX";
  expandLabelAlias(*ctx, other);
  EXPECT_STREQ(other, "@LABELX");
  // In an operand @LABEL is not renamed by the scanner.
  EXPECT_TRUE(scan("   mov ax,offset @label"));
  EXPECT_EQ(fields(), (std::vector<std::string>{"", "MOV", "AX", "OFFSET", "@LABEL"}));
  // The number is padded to four digits but not cut to them, so this label is one character
  // longer.
  ctx->scanner.generatedLabelCount = 10000;
  EXPECT_TRUE(scan("@label"));
  EXPECT_EQ(fields(), (std::vector<std::string>{"QZ10000"}));
}

TEST_F(ScannerTest, TextEquatesAreSubstitutedAsWholeWords) {
  defineEquate("X", "[BX]");
  // A letter, a dot or an @ next to the name makes it part of a longer word; a plus sign or a
  // bracket does not. Quoted text is left alone, and .IFDEF and .IFNDEF keep their operand because
  // they ask about the name, not its text.
  const std::vector<ScanCase> cases = {
      {"   mov ax,x+2", {"", "MOV", "AX", "[BX]+2"}},
      {"   mov ax,xy", {"", "MOV", "AX", "XY"}},
      {"   mov ax,x.y", {"", "MOV", "AX", "X.Y"}},
      {"   mov ax,@x", {"", "MOV", "AX", "@X"}},
      {"   db 'x'", {"", "DB", "'x'"}},
      {"   mov ax,(x+x)", {"", "MOV", "AX", "([BX]+[BX])"}},
      {"   .ifdef x", {"", ".IFDEF", "X"}},
      {"   .ifndef x", {"", ".IFNDEF", "X"}},
      {"x: nop", {"X", "NOP"}},  // the label is never substituted
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_TRUE(scan(c.line));
    EXPECT_EQ(fields(), c.expected);
  }
}

TEST_F(ScannerTest, LaterEquatesSeeEarlierResultsButNotTheReverse) {
  defineEquate("A", "B+1");  // defined first: its text is searched for the later B
  defineEquate("B", "C");
  defineEquate("C", "A");   // A comes earlier in the table, so this A stays
  // One pass per equate: A gives B+1, B turns that into C+1, and C into A+1. The pass for A is
  // over by then, so even a circle of equates comes to an end.
  EXPECT_TRUE(scan("   mov ax,a"));
  EXPECT_EQ(fields(), (std::vector<std::string>{"", "MOV", "AX", "A+1"}));
  EXPECT_TRUE(scan("   mov ax,c"));
  EXPECT_EQ(fields(), (std::vector<std::string>{"", "MOV", "AX", "A"}));
  EXPECT_TRUE(scan("   mov ax,b"));
  EXPECT_EQ(fields(), (std::vector<std::string>{"", "MOV", "AX", "A"}));
}

TEST_F(ScannerTest, EquatesMayFormMnemonicsAndNamesOfAnyCharacters) {
  defineEquate("MOVE", "MOV");
  // A name with an operator in it is matched as a whole; word boundaries matter only at its two
  // ends.
  defineEquate("A+B", "7");
  defineEquate("_VELOX_", "1");
  EXPECT_TRUE(scan("   move ax,a+b"));
  EXPECT_EQ(fields(), (std::vector<std::string>{"", "MOV", "AX", "7"}));
  EXPECT_TRUE(scan("   .if _velox_"));
  EXPECT_EQ(fields(), (std::vector<std::string>{"", ".IF", "1"}));
}

TEST_F(ScannerTest, SubstitutionThatOverrunsAFieldReports61h) {
  // One copy fits a field; two with the plus sign and the brackets need 1203 characters, more than
  // the 1023 accepted in the next test.
  defineEquate("BIG", std::string(600, '9'));
  EXPECT_TRUE(scan("   dw big"));
  EXPECT_EQ(ctx->diag.errorCount, 0);
  EXPECT_FALSE(scan("   dw (big+big)"));
  EXPECT_EQ(ctx->diag.exitStatus, 0x61);
}

TEST_F(ScannerTest, TooLongTokenReports61h) {
  EXPECT_TRUE(scan("   db " + std::string(1023, '1')));
  EXPECT_EQ(ctx->diag.errorCount, 0);
  EXPECT_FALSE(scan("   db " + std::string(1024, '1')));
  EXPECT_EQ(ctx->diag.exitStatus, 0x61);
}

TEST_F(ScannerTest, MoreThan128FieldsReports90h) {
  ctx->driver.pass = PASS_FINAL;
  std::string line = "   db 0";  // fields 1 and 2
  // Field 0 is the empty label, so filling up to FIELD_COUNT - 1 uses every slot. A comment needs
  // no slot and still passes; one more operand does not.
  for (int i = 3; i < FIELD_COUNT; ++i) line += ",1";
  EXPECT_TRUE(scan(line + " ; fields full, comment follows"));
  EXPECT_EQ(fields().size(), static_cast<std::size_t>(FIELD_COUNT));
  EXPECT_EQ(ctx->diag.errorCount, 0);
  EXPECT_FALSE(scan(line + ",2"));
  EXPECT_EQ(ctx->diag.exitStatus, 0x90);
}

TEST(MatchWordAt, NeedsWordBoundariesOnBothSides) {
  const char* text = "x+X1 .x _x (x) x";
  // The first argument marks where the text starts, so a match there has no character before it to
  // check. Case does not matter: X finds x.
  EXPECT_TRUE(matchWordAt(text, text, "X"));
  EXPECT_FALSE(matchWordAt(text, text + 2, "X"));   // X1
  EXPECT_FALSE(matchWordAt(text, text + 6, "X"));   // .x
  EXPECT_FALSE(matchWordAt(text, text + 9, "X"));   // _x
  EXPECT_TRUE(matchWordAt(text, text + 12, "X"));   // (x)
  EXPECT_TRUE(matchWordAt(text, text + 15, "x"));   // at the end
  EXPECT_TRUE(matchWordAt(text, text + 2, "x1"));
}

}  // namespace
}  // namespace velox

namespace velox {
namespace {

TEST(ScannerContinuation, BackslashJoinsTheNextLine) {
  test::TestContext t;
  t.addSource("prog.asm", "  mov ax,  \\ the rest is dropped\n\n   bx\n  db 1,\\\n");
  ASSERT_GT(readSourceLine(t.ctx), 0);
  // Set only after the first read, because readSourceLine puts it back to OP_NONE.
  t.ctx.expr.operand.dispClass = OP_IMM8;  // kept across the line read for the continuation
  ASSERT_TRUE(scanStatement(t.ctx, true));
  EXPECT_STREQ(t.ctx.fields().text(FIELD_MNEMONIC), "MOV");
  EXPECT_STREQ(t.ctx.fields().text(FIELD_OPERAND1), "AX");
  EXPECT_STREQ(t.ctx.fields().text(FIELD_OPERAND2), "BX");
  EXPECT_EQ(t.ctx.source.frames[0].lineNumber, 3);
  EXPECT_EQ(t.ctx.expr.operand.dispClass, OP_IMM8);
  // End of file after the backslash: no statement.
  ASSERT_GT(readSourceLine(t.ctx), 0);
  // DB and 1 stand before the backslash, yet without a line to join the whole statement is given
  // up.
  EXPECT_FALSE(scanStatement(t.ctx, true));
}

}  // namespace
}  // namespace velox
