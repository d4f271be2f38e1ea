// Memory expressions: parts, registers, the rm table, 32-bit addressing, labels, forward
// references, and segment overrides.
#include <gtest/gtest.h>

#include "expr/memory_operand.h"
#include "unit/encode/statement_runner.h"

namespace velox::test {
namespace {

struct MemoryCase {
  const char* text;
  OperandClass classBits;
  // With OP_MODRM this is the rm number, such as 7 for [BX-2]. With OP_MEM it is the address
  // itself, such as 8 for 5+3.
  std::int64_t value;
  // Size class of the displacement, OP_NONE if there is none. [BP] has 0x0100 although no
  // displacement is written: rm 6 without a displacement would encode a direct address, so a zero
  // byte must follow. A written zero, as in [BP+0], keeps its constant class 0x8300.
  std::uint16_t dispClass;
  std::int64_t displacement;
  // For a base with a scaled index, the base number is in the high byte and the index number in
  // the low byte: EBX (3) and ESI (6) give 0x0306.
  std::uint16_t baseIndexRegs;
  // Power of two of the scale: *4 gives 2 and *8 gives 3.
  std::uint8_t scaleCode;
};

// Evaluates text as operand 2 of a MOV statement.
bool evaluateText(AssemblyContext& ctx, const char* text) {
  // Operand and fields are cleared first, so registers or a displacement of the previous text
  // cannot leak into this one.
  ctx.expr.operand = OperandInfo{};
  ctx.fields().clear();
  ctx.fields().set(FIELD_MNEMONIC, "MOV");
  ctx.fields().set(FIELD_OPERAND2, text);
  return evaluateOperand(ctx, ctx.fields().text(FIELD_OPERAND2), FIELD_OPERAND2, false);
}

// Returns a copy, so a result stays valid when the same context evaluates another text. The
// success flag is dropped; call evaluateText where it matters.
OperandInfo evaluate(AssemblyContext& ctx, const char* text) {
  evaluateText(ctx, text);
  return ctx.expr.operand;
}

TEST(MemoryOperand, RegistersScaleAndDisplacement) {
  const MemoryCase cases[] = {
      {"[BX+SI+4]", OP_MODRM, 0, 0x8300, 4, 0, 0},
      {"[BP]", OP_MODRM, 6, 0x0100, 0, 0, 0},
      {"[BP+SI]", OP_MODRM, 2, OP_NONE, 0, 0, 0},
      {"[SI+BX]", OP_MODRM, 0, OP_NONE, 0, 0, 0},
      {"[BX][DI]", OP_MODRM, 1, OP_NONE, 0, 0, 0},
      {"[BX-2]", OP_MODRM, 7, 0x8300, -2, 0, 0},
      {"[DI+200H]", OP_MODRM, 5, 0x0200, 0x200, 0, 0},
      {"[BP+0]", OP_MODRM, 6, 0x8300, 0, 0, 0},
      {"[EBX+ESI*4+8]", OP_MODRM | OP_32BIT, 4, 0x8300, 8, 0x0306, 2},
      {"[ESP+8]", OP_MODRM | OP_32BIT, 4, 0x8300, 8, 0x24, 0},
      {"[ESP]", OP_MODRM | OP_32BIT, 4, OP_NONE, 0, 0x24, 0},
      {"[EAX+ECX*8]", OP_MODRM | OP_32BIT, 4, OP_NONE, 0, 0x0001, 3},
      {"5+3", OP_MEM, 8, OP_NONE, 0, 0, 0},
      {"[1234H]", OP_MEM, 0x1234, OP_NONE, 0, 0, 0},
  };
  StatementRunner r;
  r.ctx.driver.pass = PASS_FINAL;
  r.ctx.cpu.cpuMask = 0x17;
  for (const MemoryCase& c : cases) {
    const OperandInfo op = evaluate(r.ctx, c.text);
    EXPECT_EQ(op.classBits, c.classBits) << c.text;
    EXPECT_EQ(op.value, c.value) << c.text;
    EXPECT_EQ(op.dispClass, c.dispClass) << c.text;
    EXPECT_EQ(op.displacement, c.displacement) << c.text;
    EXPECT_EQ(op.baseIndexRegs, c.baseIndexRegs) << c.text;
    EXPECT_EQ(op.scaleCode, c.scaleCode) << c.text;
  }
}

// Two base registers give 0x3C and two index registers 0x3D. Three registers, a scaled ESP or
// 16-bit register, mixed register sizes and a register that cannot address memory give 0x3E.
// [SI+BX+DI] counts as three registers, not as two indexes.
TEST(MemoryOperand, InvalidRegisterCombinationsAndUndefinedNames) {
  StatementRunner r;
  r.ctx.driver.pass = PASS_FINAL;
  r.ctx.cpu.cpuMask = 0x17;
  const struct {
    const char* text;
    unsigned message;
  } cases[] = {{"[BX+BP]", 0x3C}, {"[SI+DI]", 0x3D}, {"[BX+BX]", 0x3C}, {"[SI+BX+DI]", 0x3E}, {"[EAX+EBX+ECX]", 0x3E}, {"[ESP*2]", 0x3E}, {"[EAX+ESP*2]", 0x3E}, {"[BX*2]", 0x3E}, {"[BX+ESI]", 0x3E}, {"[AX]", 0x3E}, {"[BX-]", 0x22}};
  for (const auto& c : cases) {
    // Cleared for each text, otherwise the message of the row before could satisfy the check.
    r.ctx.diag.exitStatus = 0;
    evaluate(r.ctx, c.text);
    EXPECT_EQ(r.ctx.diag.exitStatus, c.message) << c.text;
  }
  r.t.takeConsole();
  EXPECT_FALSE(evaluateText(r.ctx, "[BX+NOWHERE]"));
  EXPECT_EQ(r.ctx.diag.exitStatus, 0x21u);
  EXPECT_NE(r.t.platform.console.find("NOWHERE"), std::string::npos);
  // The name is read as pass 1 read it, so the statement keeps its length and no phase error follows.
  EXPECT_EQ(r.ctx.expr.operand.classBits, OP_MODRM);
  // A separate runner, since the context above was set up by hand. Both lines must report the name
  // and still have equal lengths in the two passes, or L would move.
  StatementRunner program;
  program.run(" MOV AX,[BX+NOWHERE]\n MOV AX,NOWHERE\nL: NOP");
  EXPECT_EQ(program.lines[0].lastMessage, 0x21u);
  EXPECT_EQ(program.lines[1].lastMessage, 0x21u);
  EXPECT_TRUE(program.passesAgree());
}

TEST(MemoryOperand, ForwardReferencesInPassOne) {
  StatementRunner r;
  // An undefined name is no error here. It contributes 0x100 and sets OP_MEM in the displacement
  // class.
  const OperandInfo indexed = evaluate(r.ctx, "[BX+LATER]");
  EXPECT_EQ(indexed.displacement, 0x100);
  EXPECT_NE(indexed.dispClass & OP_MEM, 0);
  EXPECT_EQ(r.ctx.diag.errorCount, 0);
  // A plain name defined later is read as the label it will be.
  const OperandInfo plain = evaluate(r.ctx, "LATER");
  EXPECT_EQ(plain.classBits, OP_NEAR | OP_MEM);
  // In brackets it is a memory operand, as in the final pass.
  EXPECT_EQ(evaluate(r.ctx, "[LATER]").classBits, OP_MEM);
  // A constant part also removes OP_NEAR, so only the bare name reads as a label.
  EXPECT_EQ(evaluate(r.ctx, "LATER+2").classBits, OP_MEM);
}

// A label inside brackets keeps a full-size displacement in both passes, whatever its value.
TEST(MemoryOperand, LabelDisplacementsStayFullSize) {
  // Pass 1 cannot know the value of a later label, so the length must not depend on it. In the
  // first row TBL is 100H and the displacement is 0, yet two zero bytes are emitted. In the .386
  // row the MOV takes 7 bytes, so TBL is 107H and the displacement is 7, in four bytes.
  const struct {
    const char* source;
    const char* bytes;
  } cases[] = {
      {"TBL: MOV AX,[BX+TBL-100H]", "8B 87 00 00"},
      {" MOV AX,[BX+TBL-100H] ;<\nTBL: NOP", "8B 87 04 00"},
      {"TBL: MOV AX,[BX+TBL-0FEH+2]", "8B 87 04 00"},
      {" MOV AX,[SI+VAR] ;<\nVAR DW 0", "8B 84 04 01"},
      {" MOV BX,[BP+DI+TBL-100H] ;<\nTBL: NOP", "8B 9B 04 00"},
      {".386\n MOV AX,[EBX+TBL-100H] ;<\nTBL: NOP", "67 8B 83 07 00 00 00"},
  };
  for (const auto& c : cases) {
    StatementRunner r;
    r.run(c.source);
    EXPECT_EQ(hex(r.lines[r.markedLine(c.source)].bytes), c.bytes) << c.source;
    EXPECT_TRUE(r.passesAgree()) << c.source;
  }
}

// DS:[BX] names the segment BX uses anyway: message 0x13 is given but the prefix 3E is still
// emitted. With BP the default is SS, so DS:[BP+2] needs its prefix. In the FS row the segment
// prefix 64 comes before the address size prefix 67.
TEST(SegmentOverride, PrefixesAndTheirChecks) {
  const struct {
    const char* source;
    const char* bytes;
    unsigned message;
  } cases[] = {
      {" MOV AX,ES:[DI]", "26 8B 05", 0},
      {" MOV AX,DS:[BX]", "3E 8B 07", 0x13},
      {" MOV AX,DS:[BP+2]", "3E 8B 46 02", 0},
      {" MOV AX,SS:[BP]", "36 8B 46 00", 0},
      {" MOV CS:[BX],AL", "2E 88 07", 0},
      {".386\n MOV AX,FS:[EBX]", "64 67 8B 03", 0},
  };
  for (const auto& c : cases) expectAssembles(c.source, c.bytes, c.message);
}

TEST(SegmentOverride, UnknownOrUnavailableSegmentsLeaveTheTextAlone) {
  TestContext t;
  t.ctx.driver.pass = PASS_FINAL;
  // A writable array, because applySegmentOverride edits the text in place.
  char fs[] = "FS:[BX]";
  applySegmentOverride(t.ctx, fs);
  EXPECT_EQ(t.ctx.diag.exitStatus, 0x80u);
  EXPECT_STREQ(fs, "FS:[BX]");
  char xs[] = "XS:[BX]";
  applySegmentOverride(t.ctx, xs);
  EXPECT_EQ(t.ctx.diag.exitStatus, 0x60u);
  EXPECT_STREQ(xs, "XS:[BX]");
  EXPECT_EQ(t.ctx.listing.codeLength, 0u);
  EXPECT_EQ(t.ctx.currentLoctr(), 0x100u);
}

// The ES: operand must not leave a lone 26 in front of the next instruction. L therefore still
// starts at 100H.
TEST(SegmentOverride, ARefusedStatementLeavesNoPrefixBehind) {
  StatementRunner r;
  r.run(" MOVZX AX,ES:[BX]\nL: NOP");
  EXPECT_TRUE(r.lines[0].bytes.empty());
  EXPECT_EQ(r.lines[0].finalLoctr, 0x100u);
  EXPECT_TRUE(r.passesAgree());
}

// Called directly, without processStatement, the override emits 26 during the call and moves the
// counter from 100H to 101H. It also cuts ES: from the text, leaving [DI] to be evaluated.
TEST(SegmentOverride, OutsideStatementProcessingThePrefixIsEmittedAtOnce) {
  TestContext t;
  t.ctx.driver.pass = PASS_FINAL;
  char text[] = "ES:[DI]";
  applySegmentOverride(t.ctx, text);
  EXPECT_STREQ(text, "[DI]");
  EXPECT_EQ(t.ctx.listing.codeLength, 1u);
  EXPECT_EQ(t.ctx.listing.codeBuffer[0], 0x26);
  EXPECT_EQ(t.ctx.currentLoctr(), 0x101u);
}

}  // namespace
}  // namespace velox::test
