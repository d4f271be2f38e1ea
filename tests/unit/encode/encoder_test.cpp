// The bytes of single instructions, the same length in both passes, and the errors of encoding.
#include <gtest/gtest.h>

#include "unit/encode/statement_runner.h"

namespace velox::test {
namespace {

struct ByteCase {
  // The statement checked is the line marked with the comment ";<", else the last line; the
  // other lines set the scene.
  const char* source;
  const char* bytes;
};

// Runs the whole source but compares only the marked line, so a label or data behind it can serve
// a forward reference. The passes must agree on the whole program, not just on that line.
void expectBytes(const ByteCase& c) {
  StatementRunner r;
  r.run(c.source);
  const LineRun& line = r.lines[r.markedLine(c.source)];
  EXPECT_EQ(hex(line.bytes), c.bytes) << c.source;
  EXPECT_EQ(line.errors, 0) << c.source << " reported message " << std::hex << line.lastMessage;
  EXPECT_TRUE(r.passesAgree()) << c.source;
}

// [BP] needs a zero displacement byte because its ModRM value without one means a direct address,
// while [BP+SI+0] needs none. ADD AX,5 uses the accumulator opcode with a full word; BX takes the
// sign-extended byte form 83h for 5 but 81h for 300, which does not fit. VAR[DI] holds 0104h
// because the four-byte MOV starts at 100h and VAR follows it.
TEST(Encoder, SixteenBitForms) {
  const ByteCase cases[] = {
      {" MOV AX,[BX+4]", "8B 47 04"},
      {" MOV AX,[BX+200H]", "8B 87 00 02"},
      {" MOV AX,[BP]", "8B 46 00"},
      {" MOV [BX],AX", "89 07"},
      {" MOV AX,[1234H]", "A1 34 12"},
      {" MOV BX,[1234H]", "8B 1E 34 12"},
      {" MOV DS,AX", "8E D8"},
      {" MOV AX,ES:[BX]", "26 8B 07"},
      {" MOV AX,[BX+SI+4]", "8B 40 04"},
      {" MOV AX,[BP+DI]", "8B 03"},
      {" MOV AX,[BP+SI+0]", "8B 02"},
      {" MOV AL,[SI-2]", "8A 44 FE"},
      {" MOV CL,VAR[DI] ;<\nVAR DB 1", "8A 8D 04 01"},
      {" ADD AX,5", "05 05 00"},
      {" ADD BX,5", "83 C3 05"},
      {" ADD BX,300", "81 C3 2C 01"},
      {" ADDB [BX],5", "80 07 05"},
      {" ADDW [BX],5", "83 07 05"},
      {" MOV BYTE [BX],5", "C6 07 05"},
      {" SHL AX,1", "D1 E0"},
      {" SHL AX", "D1 E0"},
      {" SHL AX,CL", "D3 E0"},
      {".186\n SHL AX,4", "C1 E0 04"},
      {" PUSH ES", "06"},
      {" POP DS", "1F"},
      {" INC CX", "41"},
      {" XCHG AX,BX", "93"},
      {" MOV CX,1234H", "B9 34 12"},
      {" MOV AH,5", "B4 05"},
      {" NOT AX", "F7 D0"},
      {" MUL BX", "F7 E3"},
      {" INT 21H", "CD 21"},
      {" AAM", "D4 0A"},
      {" AAD 16", "D5 10"},
      {" PAUSE", "F3 90"},
      {" FINIT", "9B DB E3"},
      {" FNINIT", "DB E3"},
      {".87\n FABS", "D9 E1"},
      {" FADD ST,ST(2)", "D8 C2"},
      {" FMUL ST,ST(3)", "D8 CB"},
      // ST(i) = ST(i) - ST and ST(i) = ST(i) / ST, then pop (the reversed forms are FSUBRP, FDIVRP).
      {" FSUBP ST(1),ST", "DE E9"},
      {" FDIVP ST(2),ST", "DE FA"},
      {" IN AL,DX", "EC"},
      {" OUT 80H,AL", "E6 80"},
      {" LEA SI,[BX+DI+10H]", "8D 71 10"},
      {" TEST AL,1", "A8 01"},
  };
  for (const ByteCase& c : cases) expectBytes(c);
}

// In 16-bit code 66h selects 32-bit operands and 67h 32-bit addresses, with 67h written first when
// both are needed. ESP as base costs a SIB byte (24h when there is no index), EBP as base a
// displacement even if it is zero, and a scaled index without base a four-byte displacement. A
// plain address above 0FFFFh, such as 12345H, also switches to 32-bit addressing. 1.5 is stored as
// the single 3FC00000h.
TEST(Encoder, ThirtyTwoBitOperandsInSixteenBitCode) {
  const ByteCase cases[] = {
      {".386\n MOV EAX,[EBX+ECX*4+8]", "67 66 8B 44 8B 08"},
      {".386\n MOV EAX,5", "66 B8 05 00 00 00"},
      {".386\n PUSH 12345678H", "66 68 78 56 34 12"},
      {".386\n CDQ", "66 99"},
      {".386\n PUSHAD", "66 60"},
      {".486\n CPUID", "0F A2"},
      {".386\n FS:", "64"},
      {".386\n ADDD [BX],5", "66 81 07 05 00 00 00"},
      {".386\n ADDD [EBX],5", "67 66 83 03 05"},
      {".386\n ORD [BX],5", "66 81 0F 05 00 00 00"},
      {".386\n OR AL,[EBX]", "67 0A 03"},
      {".386\n CMP AL,[EBX]", "67 3A 03"},
      {".386\n PUSH FS", "0F A0"},
      {".386\n POP GS", "0F A9"},
      {".386\n PUSHD 5", "66 6A 05"},
      {".386\n MOV FS,AX", "8E E0"},
      {".386\n MOV AX,[ESP]", "67 8B 04 24"},
      {".386\n MOV AX,[ESP+8]", "67 8B 44 24 08"},
      {".386\n MOV AX,[EBP]", "67 8B 45 00"},
      {".386\n MOV AX,[EBX]", "67 8B 03"},
      {".386\n MOV AX,[EBX+8]", "67 8B 43 08"},
      {".386\n MOV AX,[ESI*4+8]", "67 8B 04 B5 08 00 00 00"},
      {".386\n MOV AX,[EBP+ESI]", "67 8B 44 35 00"},
      {".386\n MOV AX,[ESI*4+EBX]", "67 8B 04 B3"},      // the scaled register is the index
      {".386\n MOV AX,[EBX+ESI*4]", "67 8B 04 B3"},
      {".386\n MOV AX,[EBX+ESP]", "67 8B 04 1C"},        // ESP can only be the base
      {".386\n MOV AX,[ESP+EBX]", "67 8B 04 1C"},
      {".386\n IMUL CX,5", "69 C9 05 00"},
      {".386\n IMUL CX,1", "F7 E9"},
      {".386\n IMUL AX,BX,5", "6B C3 05"},
      {".386\n IMUL AX,BX,300", "69 C3 2C 01"},
      {".386\n IMUL EAX,EBX,300", "66 69 C3 2C 01 00 00"},
      {".386\n SHLD AX,BX,4", "0F A4 D8 04"},
      {".386\n SHLD AX,BX,CL", "0F A5 D8"},
      {".386\n SHRD [BX],AX,3", "0F AC 07 03"},
      {".386\n LFENCE", "0F AE E8"},
      {".486\n BSWAP ECX", "66 0F C9"},
      {".386\n MOVZX EAX,BL", "66 0F B6 C3"},
      {".386\n SHL EAX,CL", "66 D3 E0"},
      {".386P\n MOV CR0,EAX", "0F 22 C0"},
      {".386\n.POPADBUG 1\n POPAD", "66 61 90"},
      {".386\n MOV AX,[12345H]", "67 A1 45 23 01 00"},
      {".386\n MOV EAX,!1.5", "66 B8 00 00 C0 3F"},
      {".386\n MOV BX,[12345H]", "67 8B 1D 45 23 01 00"},
  };
  for (const ByteCase& c : cases) expectBytes(c);
}

// With .PMODE the prefixes change roles: 66h now marks 16-bit operands and 67h 16-bit addresses,
// so MOV AX,5 has a prefix and MOV EAX,5 has none. JCXZ takes 67h because the address size chooses
// between CX and ECX; the jump is then three bytes long and reaches itself with -3, FDh.
TEST(Encoder, ThirtyTwoBitCode) {
  const ByteCase cases[] = {
      {".386\n.PMODE\n MOV AX,5", "66 B8 05 00"},
      {".386\n.PMODE\n MOV EAX,5", "B8 05 00 00 00"},
      {".386\n.PMODE\n MOV AL,[BX]", "67 8A 07"},
      {".386\n.PMODE\n STOSW", "66 AB"},
      {".386\n.PMODE\n MOVSW", "66 A5"},
      {".386\n.PMODE\n PUSH 300", "68 2C 01 00 00"},
      {".386\n.PMODE\n IMUL AX,BX,300", "66 69 C3 2C 01"},
      {".386\n.PMODE\n MOV EAX,[EBX+4]", "8B 43 04"},
      {".386\n.PMODE\n MOV EAX,[1234H]", "A1 34 12 00 00"},
      {".386\n.PMODE\n MOV ECX,[1234H]", "8B 0D 34 12 00 00"},
      {".386\n.PMODE\n ADD EAX,5", "05 05 00 00 00"},
      {".386\n.PMODE\n MOV DS,AX", "8E D8"},
      // 16-bit forms keep their meaning in 32-bit code; size-fixed instructions get no 66h.
      {".386\n.PMODE\n PUSHA", "66 60"},
      {".386\n.PMODE\n PUSHAD", "60"},
      {".386\n.PMODE\nL: JCXZ L", "67 E3 FD"},
      {".386\n.PMODE\n IN AL,DX", "EC"},
      {".386\n.PMODE\n IN AX,DX", "66 ED"},
      {".386\n.PMODE\n FADD ST,ST(1)", "D8 C1"},
      {".386P\n.PMODE\n LTR AX", "0F 00 D8"},
  };
  for (const ByteCase& c : cases) expectBytes(c);
}

// D8h puts the result in ST and DCh in ST(i). The DCh forms swap the codes of the plain and the
// reversed operation, so the same second byte E2h is FSUB after D8h but FSUBR after DCh.
TEST(Encoder, CoprocessorRegisterFormsEncodeTheOperationWritten) {
  const ByteCase cases[] = {
      {" FMUL ST(1),ST", "DC C9"},    // the row alone would give D8 C8: ST times itself
      {" FMUL ST,ST(1)", "D8 C9"},
      {" FSUB ST(1),ST", "DC E9"},
      {" FSUB ST,ST(2)", "D8 E2"},
      {" FSUBR ST,ST(1)", "D8 E9"},
      {" FSUBR ST(2),ST", "DC E2"},
      {" FDIVR ST,ST(3)", "D8 FB"},
      {" FDIVR ST(1),ST", "DC F1"},
      {".87\n FLD ST(2)", "D9 C2"},
  };
  for (const ByteCase& c : cases) expectBytes(c);
}

// Statements whose bytes would mean another instruction are refused: the error is reported and
// the statement occupies no bytes in either pass.
TEST(Encoder, StatementsWhoseBytesWouldMeanSomethingElseAreRefused) {
  const struct {
    const char* source;
    unsigned message;
  } cases[] = {
      {".386\n SHLD AX,BX", 0x22},        {".386\n SHRD [BX],AX", 0x22},   {".386\n ADD BX,EBX", 0x16},
      {".386\n MOV BX,EBX", 0x16},        {".386\n OR AL,EBX", 0x16},      {" MOV AL,BX", 0x16},
      {" FMUL ST(1),ST(2)", 0x22},        {".87\n FLD AX", 0x22},               {" MOV AX,12345H", 0x17},
      {" MOV AX,!1.5", 0x23},             {".186\n PUSH !1.5", 0x23},            {".386\n MOV EAX,#1.5", 0x23},
  };
  for (const auto& c : cases) {
    StatementRunner r;
    // The label behind the statement shifts if the two passes count different lengths. The extra
    // line also makes the statement the second last one, whatever directives come before it.
    r.run(std::string(c.source) + "\nAFTER: NOP");
    const LineRun& statement = r.lines[r.lines.size() - 2];
    EXPECT_EQ(statement.lastMessage, c.message) << c.source;
    EXPECT_TRUE(r.passesAgree()) << c.source;
    // Message 17h is the exception: MOV AX,12345H still writes its opcode B8h, so only the other
    // messages require an empty statement.
    if (c.message != 0x17) {
      EXPECT_TRUE(statement.bytes.empty()) << c.source << ": " << hex(statement.bytes);
      EXPECT_EQ(statement.finalLoctr, 0x100u) << c.source;
    }
  }
}

TEST(Encoder, ImmediateErrorsKeepBothPassesAligned) {
  StatementRunner r;
  r.run(" MOV AX,12345H\n ADDW [BX],70000H\n INT 300\nL: NOP");
  EXPECT_EQ(r.lines[0].lastMessage, 0x17u);
  EXPECT_EQ(hex(r.lines[0].bytes), "B8");  // the immediate is neither emitted nor counted
  EXPECT_EQ(r.lines[1].lastMessage, 0x17u);
  EXPECT_TRUE(r.passesAgree());
  // Displacements that do not fit the address size: reported, counted and written.
  StatementRunner d;
  d.run(" MOV AX,[BX+12345H]\n.386\n MOV AX,[EBX+12345H]\nL: NOP");
  EXPECT_EQ(d.lines[0].lastMessage, 0x91u);
  // The 16-bit address form has room for the low word only, so 12345H is written as 45 23; the
  // 32-bit form below holds all four bytes.
  EXPECT_EQ(hex(d.lines[0].bytes), "8B 87 45 23");
  EXPECT_EQ(d.lines[2].lastMessage, 0x91u);
  EXPECT_EQ(hex(d.lines[2].bytes), "67 8B 83 45 23 01 00");
  EXPECT_TRUE(d.passesAgree());
}

// Displacements count from the end of the jump. With L at 100h and JE at 101h, the two-byte form
// ends at 103h and stores -3 (FDh), the four-byte 0F 84 form stores -5 and the six-byte 32-bit
// form -7. Under .386 a plain JE takes the near form even where a byte would reach, while JCXZ and
// LOOP stay short.
TEST(Encoder, ShortJumpsNearJumpsAndLengthening) {
  const ByteCase cases[] = {
      {"L: NOP\n JE L", "74 FD"},
      {" JE L ;<\nL: NOP", "74 00"},
      {".386\nL: NOP\n JE L", "0F 84 FB FF"},
      {".386\nL: NOP\n JE SHORT L", "74 FD"},
      {".386\nL: NOP\n JCXZ L", "E3 FD"},
      {".386\nL: NOP\n LOOP L", "E2 FD"},
      {".386\n.PMODE\nL: NOP\n JNE L", "0F 85 F9 FF FF FF"},
      {"L: NOP\n CALL L", "E8 FC FF"},
      {"L: NOP\n JMPN L", "E9 FC FF"},
      {"L: NOP\n JMP SHORT L", "EB FD"},
      {".386\n.PMODE\nL: NOP\n CALL L", "E8 FA FF FF FF"},
  };
  for (const ByteCase& c : cases) expectBytes(c);
}

TEST(Encoder, NearJumpThatCouldBeShortGetsTheDiagnostic) {
  StatementRunner r;
  // L lies at 107h: JMP ends at 103h and stores 4, JMPN ends at 106h and stores 1. Both would fit
  // a byte, but only JMP gets message 76h, since JMPN asks for the near form by name.
  r.run(" JMP L\n JMPN L\n NOP\nL: NOP");
  EXPECT_EQ(hex(r.lines[0].bytes), "E9 04 00");
  EXPECT_EQ(r.lines[0].lastMessage, 0x76u);
  EXPECT_EQ(hex(r.lines[1].bytes), "E9 01 00");
  EXPECT_EQ(r.lines[1].errors, 0);
}

TEST(Encoder, ShortJumpOutOfRangeReportsTheDistance) {
  std::string nops;
  for (int i = 0; i < 128; ++i) nops += " NOP\n";
  // Forward: a displacement of 130; backward: one of -131. Both are 3 bytes out of range.
  for (const std::string& source : {".286\n JE L\n" + nops + " NOP\n NOP\nL: NOP", ".286\nL: NOP\n" + nops + " JE L"}) {
    StatementRunner r;
    r.run(source);
    const LineRun& jump = source.find(" JE L\n") != std::string::npos ? r.lines[1] : r.lines.back();
    EXPECT_EQ(jump.lastMessage, 0x43u);
    EXPECT_NE(r.t.platform.console.find("3 byte(s)"), std::string::npos) << r.t.platform.console;
    EXPECT_EQ(jump.bytes.size(), 2u);
    EXPECT_TRUE(r.passesAgree());
  }
}

// With .JUMPS a conditional jump that cannot reach skips over a near JMP; targets ahead always take
// that form, so that both passes give the jump the same length.
TEST(Encoder, JumpsOptionLengthensConditionalJumps) {
  std::string nops;
  for (int i = 0; i < 130; ++i) nops += " NOP\n";
  // Without .386 the long form is the opposite condition over a three-byte JMP (75 03 E9 for JE).
  // With .386 it is 0F 84, and SHORT keeps the two-byte form.
  const ByteCase cases[] = {
      {".JUMPS\nL: NOP\n JE L", "74 FD"},
      {".JUMPS\n JE L ;<\nL: NOP", "75 03 E9 00 00"},
      {".JUMPS\n JNE L ;<\n NOP\nL: NOP", "74 03 E9 01 00"},
      {".386\n.JUMPS\n JE L ;<\nL: NOP", "0F 84 00 00"},
      {".JUMPS\n JE SHORT L ;<\nL: NOP", "74 00"},
  };
  for (const ByteCase& c : cases) expectBytes(c);
  StatementRunner r;
  r.run(".JUMPS\nL: NOP\n" + nops + " JE L\n JCXZ L");
  // The jump starts at 183h, after 131 one-byte NOPs. JNE takes two bytes and the JMP ends at
  // 188h, so its displacement is 100h - 188h = -88h, stored as 78 FF.
  EXPECT_EQ(hex(r.lines[r.lines.size() - 2].bytes), "75 03 E9 78 FF");
  EXPECT_EQ(r.last().lastMessage, 0x43u) << "JCXZ has no longer form";
  EXPECT_TRUE(r.passesAgree());
}

TEST(Encoder, ThirdOperandOfARefusedStatementOccupiesNoBytes) {
  StatementRunner r;
  r.run(".286\n IMUL AX,BX,5\nL: NOP");
  EXPECT_EQ(r.lines[1].lastMessage, 0x80u);
  // The constant 5 must not be left behind: a refused statement that still counted its immediate
  // would move L.
  EXPECT_TRUE(r.lines[1].bytes.empty());
  EXPECT_EQ(r.lines[1].finalLoctr, 0x100u);
  EXPECT_TRUE(r.passesAgree());
}

TEST(Encoder, ProcessorLevelDirectivesApplyFromTheSameStartInBothPasses) {
  StatementRunner r;
  // If the second pass began with the .386 level left from the end of the first, the first JE
  // would grow from two bytes to four and L would move.
  r.run(" JE L\n.386\nL: NOP\n JE L");
  EXPECT_EQ(hex(r.lines[0].bytes), "74 00");
  EXPECT_EQ(hex(r.lines[3].bytes), "0F 84 FB FF");
  EXPECT_TRUE(r.passesAgree());
}

}  // namespace
}  // namespace velox::test
