// The opcode search through the statement fields and operand slots, and the operand-size rule.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "encode/opcode_table.h"
#include "support/fake_platform.h"

namespace velox {
namespace {

// Operand classes as the evaluator delivers them.
constexpr OperandClass AX = OP_ACC | OP_WORD | OP_MODRM;
constexpr OperandClass EAX = AX | OP_32BIT;
constexpr OperandClass BX = OP_WORD | OP_MODRM;
constexpr OperandClass EBX = BX | OP_32BIT;
constexpr OperandClass AL = OP_AL | OP_BYTE | OP_MODRM;
constexpr OperandClass CL = OP_CL | OP_BYTE | OP_MODRM;
constexpr OperandClass DS = OP_SREG;
constexpr OperandClass AT_BX = OP_MODRM;               // [BX]
constexpr OperandClass AT_EBX = OP_MODRM | OP_32BIT;   // [EBX]
constexpr OperandClass LABEL = OP_MEM;                 // a direct address
constexpr OperandClass ABSENT = OP_NONE;
constexpr OperandClass ONE = OP_IMM | OP_IMM8 | OP_SIMM8 | OP_NONE;  // the constant 1
constexpr OperandClass SMALL = OP_IMM | OP_IMM8 | OP_SIMM8;          // 5
constexpr OperandClass WORD_CONST = OP_IMM;                          // 300

class OpcodeSearch : public ::testing::Test {
 protected:
  test::FakePlatform platform;
  std::unique_ptr<AssemblyContext> ctx = std::make_unique<AssemblyContext>(platform);

  // Finds the row for a statement; returns the row's position among its mnemonic's rows, or -1.
  int find(const char* mnemonic, OperandClass operand1, OperandClass operand2, const char* third = "") {
    ctx->fields().clear();
    ctx->fields().set(FIELD_MNEMONIC, mnemonic);
    ctx->fields().set(FIELD_OPERAND3, third);
    ctx->encode.operand1Class = operand1;
    ctx->encode.operand2Class = operand2;
    ctx->encode.currentEncodeFlags = 0xDEADBEEF;
    if (!findOpcode(*ctx)) return -1;
    const OpcodeEntry& row = opcodeRow(ctx->encode.currentRow);
    EXPECT_EQ(row.name, mnemonic);
    EXPECT_EQ(ctx->encode.currentEncodeFlags, row.encodeFlags);
    std::size_t first = ctx->encode.currentRow;
    while (first > 0 && opcodeRow(first - 1).name == row.name) --first;
    return static_cast<int>(ctx->encode.currentRow - first);
  }
  const OpcodeEntry& current() { return opcodeRow(ctx->encode.currentRow); }
};

TEST_F(OpcodeSearch, UnknownMnemonicsFindNothing) {
  EXPECT_EQ(find("MOVQ", AX, BX), -1);  // sorts between two names
  EXPECT_EQ(find("ZZZ", ABSENT, ABSENT), -1);  // beyond every name: ends at the terminator
  EXPECT_EQ(find("A", ABSENT, ABSENT), -1);    // before AAA
  EXPECT_EQ(find("", ABSENT, ABSENT), -1);
  EXPECT_EQ(find("CLCX", ABSENT, ABSENT), -1);
}

TEST_F(OpcodeSearch, ConstantOneFitsRowsWithoutOperand) {
  EXPECT_EQ(find("CLC", ONE, ABSENT), 0);
  EXPECT_EQ(find("CLC", SMALL, ABSENT), -1);
  // SHL AX,1 and SHL AX choose the shift-by-one row, SHL AX,CL the same row (D0h + 2 by CL),
  // SHL AX,4 the 186 immediate row.
  EXPECT_EQ(find("SHL", AX, ONE), 0);
  EXPECT_EQ(current().code, 0xD0);
  EXPECT_EQ(find("SHL", AX, ABSENT), 0);
  EXPECT_EQ(find("SHL", AX, CL), 0);
  EXPECT_EQ(find("SHL", AX, SMALL), 1);
  EXPECT_EQ(current().code, 0xC0);
  EXPECT_EQ(find("SHL", EAX, SMALL), 3);
}

TEST_F(OpcodeSearch, ImmediateFormsFollowTheValueClasses) {
  // ADC BX,5 passes over the AL, AX and 32-bit AX rows to the sign-extended byte form.
  EXPECT_EQ(find("ADC", BX, SMALL), 3);
  EXPECT_EQ(current().code, 0x83);
  EXPECT_EQ(current().encodeFlags & ENC_MODRM_TEMPLATE, 2u << 3);
  // ADC BX,300 lacks OP_SIMM8: the 80h row, with the word increment giving 81h /2.
  EXPECT_EQ(find("ADC", BX, WORD_CONST), 6);
  EXPECT_EQ(current().code, 0x80);
  EXPECT_NE(current().encodeFlags & ENC_WORD_INC, 0u);
  EXPECT_EQ(find("ADC", AX, SMALL), 1);  // accumulator row first
  EXPECT_EQ(find("ADC", AL, SMALL), 0);
  EXPECT_EQ(find("ADC", EBX, SMALL), 4);
  // MOV EAX,5 does not fit the plain word row: OP_32BIT differs.
  EXPECT_EQ(find("MOV", EAX, SMALL), 20);
  EXPECT_EQ(current().code, 0xB8);
  EXPECT_EQ(current().cpuFlags, REQ_386);
  EXPECT_EQ(find("MOV", BX, SMALL), 4);
}

TEST_F(OpcodeSearch, SizedFormsAreNeededForMemoryDestinations) {
  EXPECT_EQ(find("SUB", AT_BX, SMALL), -1);
  EXPECT_EQ(find("SUB", LABEL, SMALL), -1);
  EXPECT_EQ(find("SUBB", AT_BX, SMALL), 0);
  EXPECT_EQ(find("SUBW", AT_BX, SMALL), 0);
  EXPECT_EQ(find("SUBW", AT_BX, WORD_CONST), 1);
  // ADDD [BX],5 in 16-bit code skips the sign-extended row, which wants a 32-bit address.
  EXPECT_EQ(find("ADDD", AT_BX, SMALL), 1);
  EXPECT_EQ(current().code, 0x81);
  EXPECT_EQ(find("ADDD", AT_EBX, SMALL), 0);
  EXPECT_EQ(current().code, 0x83);
}

TEST_F(OpcodeSearch, ThirtyTwoBitAddressesInSixteenBitForms) {
  EXPECT_EQ(find("OR", AL, AT_EBX), 9);  // the extra OR row
  EXPECT_EQ(current().code, 0x0A);
  EXPECT_EQ(find("ADD", AL, AT_EBX), -1);
  EXPECT_EQ(find("CMP", AL, AT_EBX), 11);
  EXPECT_EQ(current().code, 0x3A);
}

TEST_F(OpcodeSearch, ThirdOperandKinds) {
  // IMUL AX,BX,5: the rows without a third-operand kind refuse the third operand.
  EXPECT_EQ(find("IMUL", AX, BX, "5"), 8);
  EXPECT_EQ(current().code, 0x6B);
  EXPECT_EQ(find("IMUL", AX, BX, "300"), 8);  // the encoder widens 6Bh to 69h
  EXPECT_EQ(find("IMUL", AX, BX, "0FFH"), 8);
  EXPECT_EQ(find("IMUL", AX, BX, "COUNT"), -1);   // a named constant is not a number in digits
  EXPECT_EQ(find("IMUL", AX, BX, "(2+3)"), -1);
  EXPECT_EQ(find("IMUL", AX, BX, "FFH"), -1);
  EXPECT_EQ(find("IMUL", AX, BX), 3);  // without a third operand: IMUL r16,r16 (0Fh AFh)
  EXPECT_EQ(find("IMUL", EAX, EBX, "5"), 9);

  EXPECT_EQ(find("SHLD", AX, BX, "CL"), 5);
  EXPECT_EQ(current().code, 0xA5);
  EXPECT_EQ(find("SHLD", AX, BX, "4"), 4);
  EXPECT_EQ(current().code, 0xA4);
  EXPECT_EQ(find("SHRD", EAX, EBX, "CL"), 9);
  EXPECT_EQ(current().code, 0xAD);
  EXPECT_EQ(find("SHLD", AX, BX, "DL"), -1);
  // SHLD [BX],4: the doubleword shift of memory.
  EXPECT_EQ(find("SHLD", AT_BX, SMALL), 1);
  EXPECT_EQ(current().code, 0xC1);
  EXPECT_NE(current().cpuFlags & DWORD_FORM, 0u);
  // Rows that all have kind 0 refuse any third operand; directive rows ignore it.
  EXPECT_EQ(find("ADD", AX, BX, "5"), -1);
  EXPECT_EQ(find("ADD", AX, BX), 7);
  EXPECT_EQ(find("DB", SMALL, SMALL, "7"), 0);
}

TEST_F(OpcodeSearch, DirectiveRowsAmongInstructionRows) {
  // CALLF with two constants (segment and offset) reaches the directive row; a memory operand the
  // indirect row; a far label the direct row.
  EXPECT_EQ(find("CALLF", SMALL, WORD_CONST), 2);
  EXPECT_FALSE(current().isInstruction());
  EXPECT_EQ(current().code, 0x2C);
  EXPECT_EQ(find("CALLF", AT_BX, ABSENT), 0);
  EXPECT_EQ(find("CALLF", OP_FAR, ABSENT), 3);
  EXPECT_EQ(find("JMPF", WORD_CONST, WORD_CONST), 2);
  EXPECT_EQ(current().code, 0x2A);
  EXPECT_EQ(find(".MODEL", LABEL, ABSENT), 0);
  EXPECT_EQ(find("CS:", ABSENT, ABSENT), 0);
  EXPECT_EQ(find("ST", LABEL, ABSENT), 0);
}

TEST_F(OpcodeSearch, RegistersAndSegmentRegisters) {
  EXPECT_EQ(find("MOV", DS, AX), 6);   // 8Eh
  EXPECT_EQ(find("MOV", AX, DS), 8);   // 8Ch
  EXPECT_EQ(find("PUSH", DS, ABSENT), 3);
  EXPECT_EQ(find("PUSH", DS | OP_32BIT, ABSENT), 0);  // FS, GS
  EXPECT_EQ(find("XCHG", AX, BX), 1);
  EXPECT_EQ(find("XCHG", BX, AX), 0);
  EXPECT_EQ(find("FADD", OP_ST0, OP_STI), 0);
  EXPECT_EQ(find("FADD", OP_STI, OP_ST0), -1);
}

TEST_F(OpcodeSearch, OperandSizeRule) {
  struct Case {
    const char* mnemonic;
    OperandClass operand1, operand2;
    bool word;
  };
  const Case cases[] = {
      {"MOVSW", ABSENT, ABSENT, true},    {"MOVSB", ABSENT, ABSENT, false},
      {"CMPSD", ABSENT, ABSENT, true},    {"ADD", AT_BX, AX, true},
      {"ADD", AT_BX, AL, false},          {"ADDW", AT_BX, SMALL, true},
      {"ADDB", AT_BX, SMALL, false},      {"ADDD", AT_BX, SMALL, true},
      {"INC", AT_BX, ABSENT, false},      {"MOV", AT_BX, DS, true},
      {"PUSH", OP_CS, ABSENT, true},      {"MOV", AL, AX, true},  // a word register wins
      {"SHL", AX, CL, true},              {"SHLB", AT_BX, CL, false},
  };
  for (const Case& c : cases) {
    ctx->fields().set(FIELD_MNEMONIC, c.mnemonic);
    ctx->encode.operand1Class = c.operand1;
    ctx->encode.operand2Class = c.operand2;
    EXPECT_EQ(isWordOperation(*ctx), c.word) << c.mnemonic;
  }
}

}  // namespace
}  // namespace velox
