// Statement processing: the return path, the search failures, the processor check, and a program
// of forward references that must come out the same in both passes.
#include <gtest/gtest.h>

#include "unit/encode/statement_runner.h"

namespace velox::test {
namespace {

TEST(Statement, ReturnPath) {
  const struct {
    const char* source;
    const char* bytes;
  } cases[] = {
      {" RET", "C3"},
      {" RET 4", "C2 04 00"},
      {" RETF", "CB"},
      {" RETF 70000H", "CA 00 00"},
      {" IRET", "CF"},
      {" IRETD", "66 CF"},
      {".386\n.PMODE\n IRET", "66 CF"},
      {".386\n.PMODE\n IRETD", "CF"},
  };
  for (const auto& c : cases) expectAssembles(c.source, c.bytes);
}

TEST(Statement, InterruptReturnWithAPopCountIsRefused) {
  StatementRunner r;
  r.run(" IRET 4\nL: NOP");
  EXPECT_EQ(r.lines[0].lastMessage, 0x8Fu);
  EXPECT_TRUE(r.lines[0].bytes.empty());
  EXPECT_EQ(r.lines[0].finalLoctr, 0x100u);
  EXPECT_TRUE(r.passesAgree());
  EXPECT_TRUE(r.ctx.procs.retSeen);
}

TEST(Statement, ReturnAfterStartOutsideAProcedureIsReportedAndStillAssembled) {
  StatementRunner r;
  r.ctx.segments.segmentFlags = SEG_START;
  r.ctx.driver.pass = PASS_FINAL;
  r.ctx.fields().clear();
  r.ctx.fields().set(FIELD_MNEMONIC, "RET");
  processStatement(r.ctx);
  EXPECT_EQ(r.ctx.diag.exitStatus, 0x8Bu);
  ASSERT_EQ(r.ctx.listing.codeLength, 1u);
  EXPECT_EQ(r.ctx.listing.codeBuffer[0], 0xC3);
}

TEST(Statement, NoFittingRowIsASyntaxErrorInTheFinalPassOnly) {
  const struct {
    const char* source;
    int errors;        // errors and diagnostics of the final pass
    unsigned message;  // the last one
  } cases[] = {
      {" FROB AX", 1, 0x22},
      {".386\n MOVZX AX,[BX]", 2, 0x74},  // the size of the memory operand is not named
      {" SUB [BX],5", 1, 0x22},
      {" MOVZXB AX,5", 1, 0x22},
  };
  for (const auto& c : cases) {
    StatementRunner r;
    r.run(std::string(c.source) + "\nL: NOP");
    const LineRun& line = r.lines[r.lines.size() - 2];
    EXPECT_EQ(line.errors, c.errors) << c.source;
    EXPECT_EQ(line.lastMessage, c.message) << c.source;
    EXPECT_TRUE(line.bytes.empty()) << c.source;
    EXPECT_TRUE(r.passesAgree()) << c.source;
  }
}

TEST(Statement, ProcessorTooLowOccupiesNoBytesInEitherPass) {
  const struct {
    const char* source;
    unsigned message;
  } cases[] = {
      {".286\n IMULD [BX]", 0x80},
      {" PUSHA", 0x7D},
      {".386\n CPUID", 0x82},
      {".486\n RDTSC", 0x83},
      {" FABS", 0x84},
      {".386\n.387\n FCOS", 0x87},
  };
  for (const auto& c : cases) {
    StatementRunner r;
    r.run(std::string(c.source) + "\nL: NOP");
    const LineRun& line = r.lines[r.lines.size() - 2];
    const std::string source(c.source);
    if (source.find(".387") == std::string::npos) {
      EXPECT_EQ(line.lastMessage, c.message) << c.source;
      EXPECT_TRUE(line.bytes.empty()) << c.source;
    } else {
      EXPECT_EQ(hex(line.bytes), "D9 FF") << "after .387 FCOS is available";
    }
    EXPECT_TRUE(r.passesAgree()) << c.source;
  }
}

// Jumps, calls and memory operands that refer to labels defined later: no phase error, and the
// displacements the final pass emits are those of the labels.
TEST(Statement, ForwardReferencesAssembleWithTheRightDisplacements) {
  StatementRunner r;
  r.run(
      " JMP NEXT\n"           // 100: E9 rel16
      " JMPN FAR_ON\n"        // 103: E9 rel16, the row the label will select
      " CALL SUB1\n"          // 106: E8 rel16
      " JE NEXT\n"            // 109: 74 rel8
      " MOV AX,VALUE\n"       // 10B: A1 moffs
      " MOV BX,[SI+VALUE]\n"  // 10E: 8B 9C disp16
      " MOV CX,TABLE[BX]\n"   // 112: 8B 8F disp16
      " LEA DX,[BP+DI+TABLE]\n"  // 116: 8D 93 disp16
      "NEXT: NOP\n"           // 11A
      "FAR_ON: NOP\n"         // 11B
      "SUB1: RET\n"           // 11C
      "VALUE DW 1234H\n"      // 11D
      "TABLE DB 1,2,3\n");    // 11F
  EXPECT_TRUE(r.passesAgree());
  EXPECT_EQ(hex(r.lines[0].bytes), "E9 17 00");
  EXPECT_EQ(hex(r.lines[1].bytes), "E9 15 00");
  EXPECT_EQ(hex(r.lines[2].bytes), "E8 13 00");
  EXPECT_EQ(hex(r.lines[3].bytes), "74 0F");
  EXPECT_EQ(hex(r.lines[4].bytes), "A1 1D 01");
  EXPECT_EQ(hex(r.lines[5].bytes), "8B 9C 1D 01");
  EXPECT_EQ(hex(r.lines[6].bytes), "8B 8F 1F 01");
  EXPECT_EQ(hex(r.lines[7].bytes), "8D 93 1F 01");
  EXPECT_EQ(r.lines[0].lastMessage, 0x76u) << "a plain JMP that could be short";
  for (std::size_t i = 1; i < r.lines.size(); ++i) EXPECT_EQ(r.lines[i].errors, 0) << "line " << i + 1;
}

// JMP NEAR with a plain name is a jump to that name, for a data label as for a code label and
// whether the name is defined before or after the jump: pass 1 can only read a name defined later
// as a jump target. Brackets make it a jump through memory.
TEST(Statement, NearJumpToAPlainNameIsDirectForDataLabelsToo) {
  StatementRunner r;
  r.run("BACK DW 0\n JMP NEAR AHEAD\n JMPN BACK\n JMP NEAR [AHEAD]\n JMPN [BACK]\nAHEAD DW 0\nAFTER: NOP");
  EXPECT_EQ(hex(r.lines[1].bytes), "E9 0B 00");
  EXPECT_EQ(hex(r.lines[2].bytes), "E9 F8 FF");
  EXPECT_EQ(hex(r.lines[3].bytes), "FF 26 10 01");
  EXPECT_EQ(hex(r.lines[4].bytes), "FF 26 00 01");
  for (const LineRun& line : r.lines) EXPECT_EQ(line.errors, 0);
  EXPECT_TRUE(r.passesAgree());
}

// A repeat or lock prefix may stand in front of its instruction on the same line; a size word
// after the instruction name still belongs to the instruction, and a refused instruction leaves
// no prefix behind.
TEST(Statement, PrefixInFrontOfItsInstruction) {
  const struct {
    const char* source;
    const char* bytes;
  } cases[] = {
      {" REP MOVSB", "F3 A4"},
      {" REPE CMPSW", "F3 A7"},
      {" REPNZ SCASB", "F2 AE"},
      {".386\n REP STOSD", "F3 66 AB"},
      {" LOCK INC WORD [BX]", "F0 FF 07"},
      {" LOCK XCHG ES:[DI],AX", "F0 26 87 05"},
      {" REP RET", "F3 C3"},
      {" ES: LODSB", "26 AC"},
      {" CS: XLAT [BX]", "2E D7"},
      {" REP SS: MOVSB", "F3 36 A4"},
      {".386\n GS: MOV AX,[BX]", "65 8B 07"},
      {" ES:", "26"},
      {" REP", "F3"},
      {" REP 1", "F3"},
  };
  for (const auto& c : cases) expectAssembles(c.source, c.bytes);
  StatementRunner refused;
  refused.run(" REP NOSUCH\nL: NOP");
  EXPECT_EQ(refused.lines[0].lastMessage, 0x22u);
  EXPECT_TRUE(refused.lines[0].bytes.empty());
  EXPECT_EQ(refused.lines[0].finalLoctr, 0x100u);
  EXPECT_TRUE(refused.passesAgree());
}

// OFFSET of a name with constant parts is the constant pass 1 counted, never a memory operand;
// an undefined part is reported and the statement keeps its length.
TEST(Statement, OffsetOfALabelPlusAConstant) {
  StatementRunner r;
  r.run(" MOV SI,OFFSET DATA1+2\n MOV DI,OFFSET NOSUCH+2\n MOV SI,OFFSET [BX+2]\nDATA1 DW 0");
  EXPECT_EQ(hex(r.lines[0].bytes), "BE 0B 01");
  EXPECT_EQ(r.lines[0].errors, 0);
  EXPECT_EQ(r.lines[1].lastMessage, 0x21u);
  EXPECT_EQ(hex(r.lines[1].bytes), "BF 00 00");
  EXPECT_EQ(hex(r.lines[2].bytes), "8B 77 02");
  EXPECT_TRUE(r.passesAgree());
}

}  // namespace
}  // namespace velox::test
