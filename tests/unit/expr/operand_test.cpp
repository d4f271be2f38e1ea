// The operand evaluator's readings, in their order.
#include <gtest/gtest.h>

#include "unit/encode/statement_runner.h"

namespace velox::test {
namespace {

// Pairs the evaluator's return value with a copy of the operand it left in the context, so a
// result stays valid after the next call overwrites ctx.expr.operand.
struct Evaluated {
  bool accepted;
  OperandInfo info;
};

// Evaluates the operand fields given (operand 1 first) as operand 1 of a MOV statement.
Evaluated evaluateFields(AssemblyContext& ctx, std::initializer_list<std::string_view> operands, bool skipCharConst = false) {
  // One context serves many cases, so the fields of the case before must go first: a leftover
  // "NEXT" could otherwise be taken for part of a shorter operand list.
  ctx.fields().clear();
  ctx.fields().set(FIELD_MNEMONIC, "MOV");
  int index = FIELD_OPERAND1;
  // Relies on the operand fields having consecutive indexes: {"LOW", "1234H", "NEXT"} fills
  // operands 1, 2 and 3.
  for (std::string_view o : operands) ctx.fields().set(index++, o);
  // Starts from an empty operand so that class bits or a value from the previous case can't make
  // this one pass.
  ctx.expr.operand = OperandInfo{};
  const bool accepted = evaluateOperand(ctx, ctx.fields().text(FIELD_OPERAND1), FIELD_OPERAND1, skipCharConst);
  return {accepted, ctx.expr.operand};
}

TEST(Operand, ReadingsInOrder) {
  StatementRunner r;
  AssemblyContext& ctx = r.ctx;
  ctx.driver.pass = PASS_FINAL;
  ctx.segments.codeLoctr = 0x1234;
  // B is defined because the name is also a hexadecimal digit and the suffix of binary numbers, as
  // in 101B below.
  defineSymbol(ctx, "B", 0x150);
  // The quote sign decides the byte order: 'AB' puts the first character in the high byte, 4142h,
  // and "AB" puts it in the low byte, 4241h. Text too long for a number is still accepted, but
  // without class bits. Parentheses matter too: (5+3) is a constant, while a bare 5+3 is a memory
  // operand at 8.
  const struct {
    const char* text;
    bool accepted;
    OperandClass classBits;
    std::int64_t value;
  } cases[] = {
      {"", false, OP_NONE, 0},
      {"$", true, OP_IMM, 0x1234},
      {"?", true, 0x8300, 0},
      {"'AB'", true, 0x200, 0x4142},
      {"\"AB\"", true, 0x200, 0x4241},
      {"'TOO LONG TEXT'", true, OP_NONE, 0},
      {"AX", true, 0x1A, 0xC0},
      {"CL", true, 0x4014, 0xC1},
      {"[BX]", true, OP_MODRM, 7},
      {"B", true, OP_NEAR | OP_MEM, 0x150},  // a symbol is never read as a number
      {"101B", true, 0x8300, 5},
      {"0FFH", true, 0x300, 255},
      {"!1.5", true, OP_REAL4 | OP_IMM, 0},
      {"#1.5", true, OP_REAL8 | OP_IMM, 0},
      {"@1.5", true, OP_REAL10 | OP_IMM, 0},
      {"(5+3)", true, 0x8300, 8},
      {"5+3", true, OP_MEM, 8},
  };
  for (const auto& c : cases) {
    const Evaluated e = evaluateFields(ctx, {c.text});
    EXPECT_EQ(e.accepted, c.accepted) << c.text;
    EXPECT_EQ(e.info.classBits, c.classBits) << c.text;
    EXPECT_EQ(e.info.value, c.value) << c.text;
  }
  EXPECT_EQ(evaluateFields(ctx, {"'AB'"}, true).info.classBits, OP_NONE) << "data definitions keep quoted text a string";
  // Evaluated again because the last real constant in the table was the ten-byte @1.5. As a
  // single, 1.5 is 3FC00000h, stored as 00 00 C0 3F, so the bytes that aren't zero are at 2 and 3.
  evaluateFields(ctx, {"!1.5"});
  EXPECT_EQ(ctx.expr.realBuffer[2], 0xC0);
  EXPECT_EQ(ctx.expr.realBuffer[3], 0x3F);
}

TEST(Operand, RegisterIndirectBuiltinsAsWholeOperands) {
  StatementRunner r;
  r.ctx.cpu.cpuMask = 0x17;
  const Evaluated bp = evaluateFields(r.ctx, {"[BP]"});
  EXPECT_EQ(bp.info.value, 6);
  // In 16-bit addressing, mod 00 with r/m 6 means a plain address, so [BP] can only be encoded
  // with a displacement, here a zero byte. [EBP] has the same restriction in 32-bit addressing.
  EXPECT_EQ(bp.info.dispClass, 0x100) << "a zero byte displacement";
  const Evaluated ebp = evaluateFields(r.ctx, {"[EBP]"});
  EXPECT_EQ(ebp.info.dispClass, 0x100);
  const Evaluated esp = evaluateFields(r.ctx, {"[ESP]"});
  // ESP as a base needs a SIB byte: 24h is base 4 (ESP) with index 4, which means no index.
  EXPECT_EQ(esp.info.baseIndexRegs, 0x24);
  EXPECT_EQ(esp.info.classBits, OP_MODRM | OP_32BIT);
}

TEST(Operand, ByteSelection) {
  StatementRunner r;
  r.ctx.driver.pass = PASS_FINAL;
  // The size of the argument sets the size of the half. LOW of 1234H is a byte, 34h, but LOW of
  // 12345678H is a word, 5678h; HIGHB and LOWB take the outermost bytes, 12h and 78h. -2 counts as
  // a word, FFFEh, so LOW gives FEh.
  const struct {
    const char* keyword;
    const char* argument;
    std::int64_t value;
  } cases[] = {
      {"LOW", "1234H", 0x34},         {"HIGH", "1234H", 0x12},         {"LOW", "12345678H", 0x5678},
      {"HIGH", "12345678H", 0x1234},  {"HIGHB", "12345678H", 0x12},    {"LOWB", "12345678H", 0x78},
      {"LOW", "-2", 0xFE},
  };
  for (const auto& c : cases) {
    const Evaluated e = evaluateFields(r.ctx, {c.keyword, c.argument, "NEXT"});
    EXPECT_TRUE(e.accepted) << c.keyword << " " << c.argument;
    EXPECT_EQ(e.info.value, c.value) << c.keyword << " " << c.argument;
    EXPECT_EQ(e.info.classBits, 0x300u) << c.keyword << " " << c.argument;
    // The keyword field is removed: the later fields moved one place down.
    EXPECT_STREQ(r.ctx.fields().text(FIELD_OPERAND1), c.argument);
    EXPECT_STREQ(r.ctx.fields().text(FIELD_OPERAND2), "NEXT");
  }
  // Clears the diagnostics so that the exit status below can only come from LOW AX.
  r.ctx.diag = DiagState{};
  EXPECT_FALSE(evaluateFields(r.ctx, {"LOW", "AX"}).accepted);
  EXPECT_EQ(r.ctx.diag.exitStatus, 0x23u);
}

TEST(Operand, OffsetGivesAPlaceholderInPassOneAndTheLabelInTheFinalPass) {
  StatementRunner r;
  // MSG lies behind both statements, so its address is 100h + 3 + 4 = 107h, which appears low byte
  // first. A wrong length for either MOV in pass one would move it.
  r.run(" MOV SI,OFFSET MSG\n MOV AX,OFFSET ES:MSG\nMSG DB 'HI'");
  EXPECT_EQ(hex(r.lines[0].bytes), "BE 07 01");
  EXPECT_EQ(hex(r.lines[1].bytes), "26 B8 07 01") << "the override in OFFSET emits its prefix";
  EXPECT_TRUE(r.passesAgree());

  StatementRunner first;
  // LATER is defined nowhere, yet the operand is accepted as an immediate with the value 100h.
  const Evaluated placeholder = evaluateFields(first.ctx, {"OFFSET", "LATER"});
  EXPECT_TRUE(placeholder.accepted);
  EXPECT_EQ(placeholder.info.value, 0x100);
  EXPECT_EQ(placeholder.info.classBits, OP_IMM);

  StatementRunner final;
  final.ctx.driver.pass = PASS_FINAL;
  final.t.takeConsole();
  evaluateFields(final.ctx, {"OFFSET", "AX"});
  EXPECT_NE(final.t.platform.console.find("error 23h"), std::string::npos) << "OFFSET of a register: " << final.t.platform.console;
}

TEST(Operand, OffsetOfAnExpressionIsRefusedInPassOne) {
  StatementRunner r;
  // Unlike an unknown name, which gets a placeholder in this pass, an expression after OFFSET is
  // refused at once.
  EXPECT_FALSE(evaluateFields(r.ctx, {"OFFSET", "(2+2)"}).accepted);
  EXPECT_EQ(r.ctx.diag.exitStatus, 0x39u);
}

TEST(Operand, OffsetIntoASixteenBitRegisterIn32BitCode) {
  StatementRunner r;
  r.run("L: NOP\n.386\n.PMODE\n MOV SI,OFFSET L\n MOV ESI,OFFSET L");
  // Lines are indexed from 0, so 3 and 4 are the two MOV statements. SI draws message 17h, while
  // ESI takes the full four-byte offset 00000100h, stored as 00 01 00 00 after BE.
  EXPECT_EQ(r.lines[3].lastMessage, 0x17u);
  EXPECT_EQ(r.lines[4].errors, 0);
  EXPECT_EQ(hex(r.lines[4].bytes), "BE 00 01 00 00");
}

}  // namespace
}  // namespace velox::test
