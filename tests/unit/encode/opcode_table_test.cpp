// The opcode table: size, order, a golden dump of every row, spot rows of every family.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "encode/opcode_table.h"
#include "unit/encode/opcode_table_dump.h"

namespace velox {
namespace {

// Returns the block of consecutive rows that carry a name, found by a linear scan for the first
// match and then for the first row that differs. It relies on equal names being adjacent, which
// the order test checks. An unknown name leaves both indexes at the table size and gives an empty
// span. The span views the table's own rows, so its data pointer also tells where the block
// starts.
std::span<const OpcodeEntry> rowsNamed(std::string_view name) {
  auto table = opcodeTable();
  std::size_t first = 0;
  while (first < table.size() && table[first].name != name) ++first;
  std::size_t last = first;
  while (last < table.size() && table[last].name == name) ++last;
  return table.subspan(first, last - first);
}

// Pins the totals: 59 directive rows and 985 instruction rows make 1044, and the terminator brings
// the size to 1045. Adding or removing a row means changing these numbers along with the golden
// dump.
TEST(OpcodeTable, CountsAndTerminator) {
  auto table = opcodeTable();
  // An ASSERT, not an EXPECT, because back() on an empty span is undefined; a wrong size ends the
  // test here.
  ASSERT_EQ(table.size(), 1045u);  // 1044 rows and the terminator
  EXPECT_TRUE(table.back().name.empty());
  std::set<std::string_view> names;
  std::size_t directives = 0;
  // The bound leaves out the terminator, whose empty name would otherwise count as one more
  // mnemonic. Adding to i instead of subtracting from the size also avoids unsigned wraparound.
  for (std::size_t i = 0; i + 1 < table.size(); ++i) {
    names.insert(table[i].name);
    if (!table[i].isInstruction()) {
      ++directives;
      // A directive row must carry no encoding bits whatsoever, not merely lack ENC_INSTRUCTION;
      // encodingText prints "directive?" for a row that breaks this.
      EXPECT_EQ(table[i].encodeFlags, 0u) << table[i].name;
    }
  }
  // The set keeps a name once however many rows share it, so this counts mnemonics, not rows.
  EXPECT_EQ(names.size(), 477u);
  EXPECT_EQ(directives, 59u);
  EXPECT_EQ(table.size() - 1 - directives, 985u);
}

// Checking that no name is greater than its successor proves both properties at once: in a sorted
// sequence equal names cannot be separated. Equality has to be allowed because a mnemonic may own
// several rows. The loop stops before the terminator, whose empty name sorts ahead of every other
// and would fail the comparison.
TEST(OpcodeTable, SortedByteWiseWithEachMnemonicContiguous) {
  auto table = opcodeTable();
  for (std::size_t i = 1; i + 1 < table.size(); ++i)
    EXPECT_LE(table[i - 1].name.compare(table[i].name), 0) << i;
  EXPECT_EQ(table.front().name, "%ERROR");
  // The last index belongs to the terminator, so the last named row sits at size minus two.
  EXPECT_EQ(table[table.size() - 2].name, "XORW");
  // '%' < '.' < digits < ':' < letters: CS: after CPUID, ST before STC, .8086 before .87.
  auto indexOf = [&](std::string_view name) { return rowsNamed(name).data() - table.data(); };
  // The index is the distance from the table's start to the first row of a name. Demanding a
  // difference of exactly one therefore also requires that CPUID, and ST in the next check, have a
  // single row each.
  EXPECT_EQ(indexOf("CS:"), indexOf("CPUID") + 1);
  EXPECT_EQ(indexOf("STC"), indexOf("ST") + 1);
  EXPECT_LT(indexOf("%TITLE"), indexOf(".186"));
  EXPECT_LT(indexOf(".8086"), indexOf(".87"));
  EXPECT_LT(indexOf(".X86"), indexOf("AAA"));
}

// A row may name at most one processor level within REQ_LEVEL_MASK; bits outside the mask, such as
// the escape prefixes, can be combined freely as far as this test goes.
TEST(OpcodeTable, NoRowNeedsTwoProcessorLevels) {
  for (const OpcodeEntry& row : opcodeTable()) {
    std::uint32_t level = row.cpuFlags & REQ_LEVEL_MASK;
    // Subtracting one and masking clears the lowest set bit, so the result is zero for no bit or
    // one bit. For example, 100b & 011b is 0 and passes, while 110b & 101b leaves 100b and fails.
    // A level of 0 passes too, since 0 and anything is 0.
    EXPECT_EQ(level & (level - 1), 0u) << row.name;
  }
}

// Every row in the notation of the row tables. A change to the table shows as a one-line diff;
// VELOX_UPDATE_GOLDEN=1 rewrites the file after a deliberate change.
TEST(OpcodeTable, MatchesGoldenDump) {
  auto table = opcodeTable();
  std::ostringstream dump;
  // The index is part of each line, so inserting or removing a row also changes the lines of all
  // rows behind it, whereas editing a row in place changes only its own.
  for (std::size_t i = 0; i + 1 < table.size(); ++i) dump << test::rowText(i, table[i]) << '\n';
  const std::string path = std::string(VELOX_SOURCE_DIR) + "/tests/unit/encode/opcode_table_golden.txt";
  // Only the presence of the variable counts, so an empty value or 0 also rewrites the file. The
  // temporary stream is destroyed at the end of this statement, which flushes and closes it before
  // the file is opened for reading below. The comparison then still runs, against the text just
  // written.
  if (std::getenv("VELOX_UPDATE_GOLDEN") != nullptr) std::ofstream(path) << dump.str();

  std::ifstream golden(path);
  // A file that cannot be opened ends the test with its path, instead of being reported as a
  // length difference on the first line.
  ASSERT_TRUE(golden.good()) << path;
  std::istringstream actual(dump.str());
  std::string expectedLine, actualLine;
  int line = 0;
  while (true) {
    // Both streams are read on every pass and the results stored first, so they advance in step.
    // Joining the two reads with a short-circuit operator could skip the second one and lose the
    // pairing of lines.
    bool moreExpected = static_cast<bool>(std::getline(golden, expectedLine));
    bool moreActual = static_cast<bool>(std::getline(actual, actualLine));
    ++line;
    // Success is the case where both streams run out on the same pass. If just one has ended, the
    // next check fails before the stale text of the finished stream can be compared.
    if (!moreExpected && !moreActual) break;
    ASSERT_EQ(moreExpected, moreActual) << "length differs at line " << line;
    ASSERT_EQ(expectedLine, actualLine) << "line " << line;
  }
}

// Spot rows: the expected values are written with the bit constants, independent of the notation.
struct SpotRow {
  const char* name;
  std::size_t position;  // among the rows of the name
  std::uint8_t code;
  // The complete set of classes the row accepts in this slot. It is compared for equality, so one
  // class too many fails just like a missing one.
  OperandClass operand1;
  OperandClass operand2;
  // The kind of third operand, 0 where the row takes none. In the SHLD rows, for instance, kind 1
  // goes with a count in digits and kind 2 with CL.
  std::uint8_t third;
  std::uint32_t encode;  // without ENC_INSTRUCTION, which every instruction row has
  std::uint32_t cpu;
};

// Puts the ModRM reg digit into bits 3 to 5: digit(2) is ENC_MODRM_DIGIT | 10h. The flag is needed
// to tell /0 from no digit, as 0 shifted sets no bit. The argument must stay within 0 to 7; 8
// would spill into bit 6, which belongs to the mod field.
constexpr std::uint32_t digit(unsigned n) { return ENC_MODRM_DIGIT | (n << 3); }
// Covers both an indirect operand such as [BX] and a direct address, which arrive as different
// classes.
constexpr OperandClass RM_MEM = OP_MODRM | OP_MEM;
// All of the low 16 bits except bit 11; maskText prints this same value as "any".
constexpr OperandClass ANY = 0xF7FF;
// Narrower than ANY: it has no immediate, near or far class. OP_NONE is included, so the operand
// may also be absent.
constexpr OperandClass ANY_OPERAND = OP_ACC | OP_BYTE | OP_WORD | OP_MODRM | OP_CS | OP_SREG | OP_MEM | OP_NONE;

// Positions count from 0 within a mnemonic, so a row inserted ahead of a spot shifts it and the
// entry must follow. The fence rows and PAUSE store a whole ModRM byte instead of using digit():
// E8h in LFENCE is mod 3, reg 5, rm 0. Thus SFENCE with F8h and CLFLUSH with digit(7) share code
// AEh and the reg value 7, and differ in the mod bits and the operand.
const SpotRow INSTRUCTION_SPOTS[] = {
    // plain rows and coprocessor rows without operands
    {"CLC", 0, 0xF8, OP_NONE, OP_NONE, 0, 0, 0},
    {"CPUID", 0, 0xA2, OP_NONE, OP_NONE, 0, 0, REQ_486 | ESC_0F},
    {"CS:", 0, 0x2E, OP_NONE, OP_NONE, 0, 0, 0},
    {"UD0", 0, 0xFF, OP_NONE, OP_NONE, 0, 0, ESC_0F},
    {"EMMS", 0, 0x77, OP_NONE, OP_NONE, 0, 0, REQ_MMX | ESC_0F},
    {"FINIT", 0, 0xE3, OP_NONE, OP_NONE, 0, 0, ESC_9B | ESC_DB},
    {"FNINIT", 0, 0xE3, OP_NONE, OP_NONE, 0, 0, ESC_DB},
    {"FCOS", 0, 0xFF, OP_NONE, OP_NONE, 0, 0, REQ_387},
    {"FYL2XP1", 0, 0xF9, OP_NONE, OP_NONE, 0, 0, REQ_87},
    // condition codes
    {"JNAE", 0, 0x72, OP_MEM | OP_IMM | OP_NEAR, OP_NONE, 0, ENC_REL8, 0},
    {"JNLE", 0, 0x7F, OP_MEM | OP_IMM | OP_NEAR, OP_NONE, 0, ENC_REL8, 0},
    {"SETPE", 0, 0x9A, OP_BYTE | RM_MEM, OP_NONE, 0, digit(0), REQ_386 | ESC_0F},
    {"CMOVNA", 0, 0x46, OP_WORD, OP_WORD | OP_MODRM, 0, ENC_MODRM_REG | ENC_RM_IS_OP2, REQ_586 | ESC_0F},
    {"CMOVO", 2, 0x40, OP_WORD | OP_32BIT, OP_MODRM | OP_32BIT, 0, ENC_MODRM_REG | ENC_RM_IS_OP2, REQ_586 | ESC_0F},
    {"LOOPNZ", 0, 0xE0, OP_MEM | OP_IMM | OP_NEAR, OP_NONE, 0, ENC_REL8, 0},
    {"JCXZ", 0, 0xE3, OP_MEM | OP_IMM | OP_NEAR, OP_NONE, 0, ENC_REL8, 0},
    {"JMPS", 0, 0xEB, OP_MEM | OP_IMM | OP_NEAR, OP_NONE, 0, ENC_REL8, 0},
    {"JMPS", 1, 0xFF, RM_MEM, OP_NONE, 0, digit(4), 0},
    // arithmetic and logic
    {"ADD", 0, 0x04, OP_AL, OP_IMM8, 0, ENC_WORD_INC | ENC_IMM_SIZED, 0},
    {"ADC", 3, 0x83, OP_WORD, OP_SIMM8, 0, digit(2) | ENC_IMM8, 0},
    {"SBB", 5, 0x80, OP_BYTE, OP_IMM8, 0, ENC_WORD_INC | digit(3) | ENC_IMM_SIZED, 0},
    {"SUB", 7, 0x28, RM_MEM, OP_BYTE | OP_WORD, 0, ENC_WORD_INC | ENC_MODRM_REG, 0},
    {"AND", 8, 0x22, OP_BYTE | OP_WORD, RM_MEM, 0, ENC_WORD_INC | ENC_MODRM_REG | ENC_RM_IS_OP2, 0},
    {"XOR", 14, 0x32, OP_WORD, OP_MODRM | OP_32BIT, 0, ENC_WORD_INC | ENC_MODRM_REG | ENC_RM_IS_OP2, REQ_386},
    {"XOR", 16, 0x80, OP_WORD | OP_32BIT, OP_IMM8 | OP_IMM, 0, ENC_WORD_INC | digit(6) | ENC_IMM_SIZED, REQ_386},
    {"OR", 9, 0x0A, OP_BYTE | OP_WORD, RM_MEM | OP_32BIT, 0, ENC_WORD_INC | ENC_MODRM_REG | ENC_RM_IS_OP2, 0},
    {"OR", 10, 0x08, OP_WORD | OP_32BIT, OP_WORD | OP_32BIT, 0, ENC_WORD_INC | ENC_MODRM_REG, REQ_386},
    {"CMP", 6, 0x80, OP_WORD, OP_IMM8 | OP_IMM, 0, ENC_WORD_INC | digit(7) | ENC_IMM_SIZED, 0},
    {"CMP", 8, 0x38, RM_MEM, OP_BYTE | OP_WORD | OP_32BIT, 0, ENC_WORD_INC | ENC_MODRM_REG, 0},
    {"CMP", 11, 0x3A, OP_BYTE | OP_WORD, OP_MODRM | OP_32BIT, 0, ENC_WORD_INC | ENC_MODRM_REG | ENC_RM_IS_OP2, REQ_386},
    {"CMP", 15, 0x80, OP_WORD | OP_32BIT, OP_IMM8 | OP_IMM, 0, ENC_WORD_INC | digit(7) | ENC_IMM_SIZED, REQ_386},
    // sized immediate forms
    {"ADDB", 0, 0x80, RM_MEM, OP_IMM8, 0, digit(0) | ENC_IMM_SIZED, 0},
    {"CMPB", 1, 0x80, OP_MODRM | OP_32BIT, OP_IMM8, 0, digit(7) | ENC_IMM8, REQ_386},
    {"SUBW", 0, 0x83, RM_MEM, OP_SIMM8, 0, digit(5) | ENC_IMM8, 0},
    {"SUBW", 1, 0x81, RM_MEM, OP_IMM8 | OP_IMM, 0, digit(5) | ENC_IMM_SIZED, 0},
    {"ORD", 0, 0x83, RM_MEM | OP_32BIT, OP_SIMM8, 0, digit(1) | ENC_IMM8, REQ_386 | DWORD_FORM},
    {"ORD", 1, 0x81, RM_MEM, OP_IMM8 | OP_IMM, 0, digit(1) | ENC_IMM_SIZED, REQ_386 | DWORD_FORM},
    {"MOVB", 0, 0xC6, RM_MEM, OP_IMM8, 0, digit(0) | ENC_IMM_SIZED, 0},
    {"TESTB", 1, 0xF6, OP_MODRM | OP_32BIT, OP_IMM8, 0, digit(0) | ENC_IMM8, REQ_386},
    {"MOVW", 0, 0xC7, RM_MEM, OP_IMM8 | OP_IMM, 0, digit(0) | ENC_IMM_SIZED, 0},
    {"TESTD", 1, 0xF7, OP_MODRM | OP_32BIT, OP_IMM8 | OP_IMM, 0, digit(0) | ENC_IMM_SIZED, REQ_386 | DWORD_FORM},
    {"TEST", 4, 0xF6, OP_WORD, OP_IMM8 | OP_IMM, 0, ENC_WORD_INC | digit(0) | ENC_IMM_SIZED, 0},
    {"TEST", 13, 0x84, OP_WORD | OP_32BIT, OP_MODRM | OP_32BIT, 0, ENC_WORD_INC | ENC_MODRM_REG | ENC_RM_IS_OP2, REQ_386},
    // shifts and rotates
    {"RCR", 0, 0xD0, OP_BYTE | OP_WORD, OP_NONE | OP_CL, 0, ENC_WORD_INC | digit(3) | ENC_CL_PLUS2, 0},
    {"SAR", 1, 0xC0, OP_BYTE | OP_WORD, OP_IMM8, 0, ENC_WORD_INC | digit(7) | ENC_IMM8, REQ_186},
    {"SALB", 0, 0xD0, RM_MEM, OP_NONE | OP_CL, 0, digit(4) | ENC_CL_PLUS2, 0},
    {"ROLW", 3, 0xC1, OP_MODRM | OP_32BIT, OP_IMM8, 0, digit(0) | ENC_IMM8, REQ_386},
    {"RORD", 0, 0xD1, RM_MEM, OP_NONE | OP_CL, 0, digit(1) | ENC_CL_PLUS2, REQ_386 | DWORD_FORM},
    {"SHLD", 1, 0xC1, RM_MEM, OP_IMM8, 0, digit(4) | ENC_IMM8, REQ_386 | DWORD_FORM},
    {"SHLD", 4, 0xA4, OP_MODRM, OP_WORD, 1, ENC_MODRM_REG, REQ_386 | ESC_0F},
    {"SHLD", 5, 0xA5, OP_MODRM, OP_WORD, 2, ENC_MODRM_REG, REQ_386 | ESC_0F},
    {"SHRD", 2, 0xD1, OP_MODRM | OP_32BIT, OP_NONE | OP_CL, 0, digit(5) | ENC_CL_PLUS2, REQ_386 | DWORD_FORM},
    {"SHRD", 13, 0xAD, RM_MEM | OP_32BIT, OP_WORD | OP_32BIT, 2, ENC_MODRM_REG, REQ_386 | ESC_0F},
    // unary group
    {"NEG", 0, 0xF6, OP_BYTE | OP_WORD, OP_NONE, 0, ENC_WORD_INC | digit(3), 0},
    {"IDIV", 2, 0xF6, OP_WORD | OP_32BIT, OP_NONE, 0, ENC_WORD_INC | digit(7) | ENC_RM_IS_OP2, REQ_386},
    {"MULW", 1, 0xF6, OP_MODRM | OP_32BIT, OP_NONE, 0, ENC_WORD_INC | digit(4), REQ_386},
    {"DIVD", 0, 0xF6, RM_MEM, OP_NONE, 0, ENC_WORD_INC | digit(6), REQ_386 | DWORD_FORM},
    {"IMULW", 0, 0xF6, RM_MEM, OP_NONE, 0, ENC_WORD_INC | digit(5), REQ_BASE},
    {"IMULD", 1, 0xF6, RM_MEM | OP_32BIT, OP_NONE, 0, ENC_WORD_INC | digit(5), REQ_386 | DWORD_FORM},
    {"NOTB", 1, 0xF6, OP_MODRM | OP_32BIT, OP_NONE, 0, digit(2), REQ_386},
    {"NEGW", 0, 0xF7, RM_MEM, OP_NONE, 0, digit(3), 0},
    {"NOTD", 1, 0xF7, OP_MODRM | OP_32BIT, OP_NONE, 0, digit(2), REQ_386 | DWORD_FORM},
    {"INC", 0, 0xFE, OP_BYTE, OP_NONE, 0, digit(0), 0},
    {"DEC", 1, 0x48, OP_WORD, OP_NONE, 0, ENC_PLUS_REG, 0},
    {"INCW", 0, 0xFF, RM_MEM, OP_NONE, 0, digit(0), 0},
    {"DECD", 1, 0xFF, OP_MODRM | OP_32BIT, OP_NONE, 0, digit(1), REQ_386 | DWORD_FORM},
    {"IMUL", 8, 0x6B, OP_WORD, RM_MEM, 1, ENC_MODRM_REG | ENC_RM_IS_OP2, REQ_386},
    {"IMUL", 12, 0x69, OP_WORD, OP_WORD, 3, ENC_MODRM_REG | ENC_RM_IS_OP2, REQ_386},
    {"IMUL", 15, 0x69, OP_WORD | OP_32BIT, OP_MODRM | OP_32BIT, 4, ENC_MODRM_REG | ENC_RM_IS_OP2, REQ_386},
    {"IMUL", 10, 0x69, OP_WORD, OP_IMM, 0, ENC_MODRM_REG | ENC_IMM_SIZED, REQ_386},
    // MOV and other data movement
    {"MOV", 0, 0xA0, OP_AL | OP_ACC, OP_MEM, 0, ENC_WORD_INC | ENC_MOFFS, 0},
    {"MOV", 4, 0xB8, OP_WORD, OP_IMM8 | OP_IMM, 0, ENC_PLUS_REG | ENC_IMM_SIZED, 0},
    {"MOV", 9, 0x8C, RM_MEM, OP_CS | OP_SREG | OP_32BIT, 0, ENC_MODRM_REG, REQ_386},
    {"MOV", 21, 0xB8, OP_WORD | OP_32BIT, OP_IMM | OP_REAL4, 0, ENC_PLUS_REG | ENC_IMM_SIZED, REQ_386},
    {"MOV", 24, 0x21, OP_CREG, OP_WORD | OP_32BIT, 0, ENC_WORD_INC | ENC_MODRM_REG | ENC_RM_IS_OP2, REQ_386 | ESC_0F},
    {"MOV", 25, 0x20, OP_WORD | OP_32BIT, OP_DREG, 0, ENC_WORD_INC | ENC_MODRM_REG, REQ_386 | ESC_0F},
    {"MOVZX", 2, 0xB6, OP_WORD | OP_32BIT, OP_WORD, 0, ENC_WORD_INC | ENC_MODRM_REG | ENC_RM_IS_OP2, REQ_386 | ESC_0F},
    {"MOVSXB", 2, 0xBE, OP_WORD, OP_MODRM | OP_32BIT, 0, ENC_MODRM_REG | ENC_RM_IS_OP2, REQ_386 | ESC_0F},
    {"LEA", 2, 0x8D, OP_WORD | OP_32BIT, RM_MEM | OP_32BIT, 0, ENC_MODRM_REG | ENC_RM_IS_OP2, REQ_386},
    {"LES", 0, 0xC4, OP_WORD, RM_MEM, 0, ENC_MODRM_REG | ENC_RM_IS_OP2, 0},
    {"LSS", 0, 0xB2, OP_WORD, RM_MEM, 0, ENC_MODRM_REG | ENC_RM_IS_OP2, REQ_386 | ESC_0F},
    {"XCHG", 1, 0x90, OP_ACC, OP_WORD, 0, ENC_PLUS_REG | ENC_RM_IS_OP2, 0},
    {"XADD", 3, 0xC0, OP_MODRM | OP_32BIT, OP_WORD | OP_32BIT, 0, ENC_WORD_INC | ENC_MODRM_REG, REQ_486 | ESC_0F},
    {"CMPXCHG", 0, 0xB0, RM_MEM, OP_BYTE | OP_WORD, 0, ENC_WORD_INC | ENC_MODRM_REG, REQ_486 | ESC_0F},
    {"UMOV", 1, 0x10, RM_MEM, OP_BYTE | OP_WORD, 0, ENC_WORD_INC | ENC_MODRM_REG, REQ_386 | ESC_0F},
    {"XLAT", 0, 0xD7, OP_MODRM, OP_NONE, 0, 0, 0},
    {"BSWAP", 0, 0xC8, OP_WORD | OP_32BIT, OP_NONE, 0, ENC_PLUS_REG, REQ_486 | ESC_0F},
    {"BSR", 0, 0xBD, OP_WORD, OP_WORD | RM_MEM, 0, ENC_MODRM_REG | ENC_RM_IS_OP2, REQ_386 | ESC_0F},
    // stack
    {"PUSH", 0, 0x80, OP_SREG | OP_32BIT, OP_NONE, 0, ENC_PLUS_REG, REQ_386 | ESC_0F},
    {"PUSH", 3, 0x06, OP_CS | OP_SREG, OP_NONE, 0, ENC_PLUS_REG, 0},
    {"PUSH", 5, 0x68, OP_IMM, OP_NONE, 0, ENC_IMM_SIZED, REQ_186},
    {"POP", 4, 0x0F, OP_CS, OP_NONE, 0, 0, 0},
    {"PUSHB", 0, 0x6A, OP_IMM8 | OP_SIMM8, OP_NONE, 0, ENC_IMM8, REQ_186},
    {"PUSHD", 0, 0x6A, OP_SIMM8, OP_NONE, 0, digit(0), REQ_386 | DWORD_FORM},
    {"PUSHD", 1, 0x68, OP_IMM, OP_NONE, 0, ENC_IMM_SIZED | ENC_MOFFS, REQ_386 | DWORD_FORM},
    {"POPW", 0, 0x8F, RM_MEM, OP_NONE, 0, digit(0), 0},
    // control transfer
    {"JMP", 1, 0xE9, OP_MEM | OP_IMM | OP_NEAR, OP_NONE, 0, ENC_REL_NEAR, 0},
    {"JMPN", 2, 0xFF, OP_MODRM | OP_32BIT, OP_NONE, 0, digit(4), 0},
    {"JMPF", 1, 0xFF, OP_MODRM | OP_32BIT, OP_NONE, 0, digit(5), 0},
    {"CALL", 4, 0xE8, RM_MEM | OP_NEAR, OP_NONE, 0, ENC_REL_NEAR, 0},
    {"CALLW", 0, 0xFF, RM_MEM, OP_NONE, 0, digit(2), 0},
    {"CALLD", 0, 0xFF, RM_MEM, OP_NONE, 0, digit(3), 0},
    {"CALLF", 1, 0xFF, RM_MEM | OP_32BIT, OP_NONE, 0, digit(3), REQ_386},
    {"CALLF", 3, 0x9A, OP_NEAR | OP_FAR, OP_NONE, 0, ENC_REL_NEAR, OBJ_ONLY},
    {"RETF", 1, 0xCA, OP_IMM, OP_NONE, 0, 0, 0},
    {"INT", 0, 0xCD, OP_IMM8, OP_NONE, 0, ENC_IMM8, 0},
    {"AAM", 1, 0xD4, OP_NONE, OP_NONE, 0, 0, 0},
    // input and output
    {"IN", 2, 0xE4, OP_AL | OP_ACC, OP_IMM8, 0, ENC_WORD_INC | ENC_IMM8, 0},
    {"OUT", 4, 0xEF, OP_WORD, OP_ACC | OP_32BIT, 0, 0, REQ_386},
    // bit tests
    {"BTC", 0, 0xBA, OP_WORD | RM_MEM, OP_WORD, 0, ENC_WORD_INC | ENC_MODRM_REG, REQ_386 | ESC_0F},
    {"BTS", 3, 0xBA, OP_WORD, OP_IMM8, 0, digit(5) | ENC_IMM8, REQ_386 | ESC_0F},
    {"BT", 5, 0xA2, RM_MEM | OP_32BIT, OP_WORD, 0, ENC_WORD_INC | ENC_MODRM_REG, REQ_386 | ESC_0F},
    {"BTRW", 1, 0xBA, RM_MEM | OP_32BIT, OP_IMM8, 0, digit(6) | ENC_IMM8, REQ_386 | ESC_0F},
    // system and processor-specific
    {"STR", 0, 0x00, OP_WORD, OP_NONE, 0, digit(1), REQ_286 | ESC_0F},
    {"VERWW", 1, 0x00, OP_MODRM | OP_32BIT, OP_NONE, 0, digit(5), REQ_286 | ESC_0F},
    {"SGDTF", 0, 0x01, RM_MEM | OP_32BIT, OP_NONE, 0, digit(0), REQ_386P | ESC_0F},
    {"LIDTF", 0, 0x01, RM_MEM, OP_NONE, 0, digit(3), REQ_386 | ESC_0F},
    {"SMSW", 0, 0x01, OP_WORD, OP_NONE, 0, digit(4), REQ_286P | ESC_0F},
    {"LMSW", 1, 0x01, OP_WORD | OP_32BIT, OP_NONE, 0, digit(6), REQ_386P | ESC_0F},
    {"LMSWW", 0, 0x01, RM_MEM, OP_NONE, 0, digit(6) | ENC_CL_PLUS2, REQ_286P | ESC_0F},
    {"CMPX8BQ", 1, 0xC7, RM_MEM | OP_32BIT, OP_NONE, 0, digit(1), REQ_586 | ESC_0F},
    {"FXSAVE", 0, 0xAE, RM_MEM | OP_IMM, OP_NONE, 0, digit(0), REQ_MMX | ESC_0F},
    {"CLFLUSH", 0, 0xAE, RM_MEM | OP_IMM, OP_NONE, 0, digit(7), REQ_MMX | ESC_0F},
    {"LFENCE", 0, 0xAE, OP_NONE, OP_NONE, 0, ENC_MODRM_DIGIT | 0xE8, REQ_386 | ESC_0F},
    {"SFENCE", 0, 0xAE, OP_NONE, OP_NONE, 0, ENC_MODRM_DIGIT | 0xF8, REQ_386 | ESC_0F},
    {"PAUSE", 0, 0xF3, OP_NONE, OP_NONE, 0, ENC_MODRM_DIGIT | 0x90, 0},
    // other rows with operands
    {"ARPL", 1, 0x62, RM_MEM | OP_32BIT, OP_WORD, 0, ENC_WORD_INC | ENC_MODRM_REG, REQ_386},
    {"BOUND", 0, 0x61, OP_WORD, RM_MEM, 0, ENC_WORD_INC | ENC_MODRM_REG | ENC_RM_IS_OP2, REQ_286},
    {"LSL", 1, 0x03, OP_WORD | OP_32BIT, RM_MEM, 0, ENC_MODRM_REG | ENC_RM_IS_OP2, REQ_386 | ESC_0F},
    // coprocessor registers
    {"FADD", 0, 0xD8, OP_ST0, OP_STI | OP_ST0, 0, ENC_MODRM_REG | ENC_RM_IS_OP2, 0},
    {"FMUL", 0, 0xD8, OP_STI | OP_ST0, OP_STI | OP_ST0, 0, digit(1) | ENC_RM_IS_OP2, 0},
    {"FDIVP", 0, 0xDE, OP_STI, OP_ST0, 0, digit(7), 0},
    {"FLD", 0, 0xC0, OP_WORD, OP_NONE, 0, ENC_ADD_ST, REQ_87},
};

// Looks up each spot by name and position and compares all six remaining fields exactly. A
// position outside the block ends the whole test, while a wrong field value is reported and the
// loop goes on.
TEST(OpcodeTable, InstructionSpotRows) {
  for (const SpotRow& spot : INSTRUCTION_SPOTS) {
    auto rows = rowsNamed(spot.name);
    // Must come before the indexing, because a span does not check its bounds. An unknown name
    // gives an empty block, so even position 0 is caught here.
    ASSERT_LT(spot.position, rows.size()) << spot.name;
    const OpcodeEntry& row = rows[spot.position];
    // The field checks below print only values; this adds the mnemonic and position to their
    // failure messages.
    SCOPED_TRACE(std::string(spot.name) + " row " + std::to_string(spot.position));
    EXPECT_EQ(row.code, spot.code);
    EXPECT_EQ(row.operand1Classes, spot.operand1);
    EXPECT_EQ(row.operand2Classes, spot.operand2);
    EXPECT_EQ(row.thirdOperand, spot.third);
    // The spots leave out ENC_INSTRUCTION, so it is added here. Equality then rejects any further
    // flag bit in the row, not just a missing one.
    EXPECT_EQ(row.encodeFlags, spot.encode | ENC_INSTRUCTION);
    EXPECT_EQ(row.cpuFlags, spot.cpu);
  }
}

TEST(OpcodeTable, DirectiveSpotRows) {
  // JMPF and CALLF have their directive row at position 2, in the same block as their instruction
  // rows. The mask of DT is ANY plus bits 25 to 27, the value that maskText calls "any+reals".
  const SpotRow spots[] = {
      {"%OUT", 0, 0x22, OP_IMM8, OP_NONE, 0, 0, 0},
      {".187", 0, 0x17, OP_NONE, OP_NONE, 0, 0, REQ_186},
      {".END", 0, 0x00, OP_NONE, OP_NONE, 0, 0, 0},
      {".POPADBUG", 0, 0x3B, OP_NONE | OP_SIMM8, OP_NONE, 0, 0, 0},
      {".MODEL", 0, 0x09, ANY_OPERAND, OP_NONE, 0, 0, 0},
      {".PUBLIC", 0, 0x35, ANY_OPERAND, ANY_OPERAND, 0, 0, 0},
      {"DT", 0, 0x3A, 0x0E00F7FF, 0x0E00F7FF, 0, 0, 0},
      {"ENTER", 0, 0x2B, OP_IMM, OP_IMM8 | OP_SIMM8, 0, 0, REQ_186},
      {"PROC", 0, 0x05, OP_NONE | OP_NEAR | OP_FAR, OP_NONE | OP_NEAR, 0, 0, 0},
      {"ST", 0, 0x2E, ANY, ANY, 0, 0, 0},
      {"JMPF", 2, 0x2A, OP_IMM, OP_IMM, 0, 0, 0},
      {"CALLF", 2, 0x2C, OP_IMM8 | OP_IMM, OP_IMM8 | OP_IMM, 0, 0, 0},
  };
  // Works like the instruction loop, except that the encoding flags must be zero without
  // ENC_INSTRUCTION being added. The third-operand kind is not compared; the search ignores it for
  // directive rows.
  for (const SpotRow& spot : spots) {
    auto rows = rowsNamed(spot.name);
    ASSERT_LT(spot.position, rows.size()) << spot.name;
    const OpcodeEntry& row = rows[spot.position];
    SCOPED_TRACE(spot.name);
    EXPECT_FALSE(row.isInstruction());
    EXPECT_EQ(row.code, spot.code);
    EXPECT_EQ(row.operand1Classes, spot.operand1);
    EXPECT_EQ(row.operand2Classes, spot.operand2);
    EXPECT_EQ(row.encodeFlags, 0u);
    EXPECT_EQ(row.cpuFlags, spot.cpu);
  }
}

// Fixes the block sizes that the spot positions depend on. OR has 18 rows against 17 for ADD
// because of its extra row at position 9, which takes a 32-bit address with 8-bit and 16-bit
// registers.
TEST(OpcodeTable, RowCountsOfMnemonics) {
  const std::pair<const char*, std::size_t> counts[] = {
      {"ADD", 17}, {"OR", 18},  {"CMP", 16},  {"TEST", 15}, {"SHL", 4},   {"SHLD", 14}, {"SHRD", 14},
      {"IMUL", 18}, {"MOV", 27}, {"XCHG", 10}, {"PUSH", 6},  {"POP", 5},   {"CALL", 5},  {"CALLF", 4},
      {"JMPF", 3},  {"JMPS", 2}, {"CMOVE", 3}, {"ADDD", 3},  {"SHLW", 4},  {"BT", 6},    {"BTW", 2},
      {"IN", 5},    {"INC", 3},  {"MUL", 3},   {"NOT", 2},   {"SMSW", 2},  {"FLD", 1},   {"JE", 1},
  };
  // An unknown name counts as 0 rows. EXPECT lets the loop continue, so one run lists every count
  // that differs.
  for (const auto& [name, count] : counts) EXPECT_EQ(rowsNamed(name).size(), count) << name;
}

// Mnemonics that mean the same must have the same rows in the same order, because the first
// fitting row decides the encoding. A change to the rows of one name, say SHL, therefore has to be
// made for SAL as well.
TEST(OpcodeTable, EqualConditionsAndSynonymsShareTheirRows) {
  auto sameRows = [](std::string_view a, std::string_view b) {
    auto ra = rowsNamed(a), rb = rowsNamed(b);
    // Equal sizes are required before the loop indexes both blocks with one counter. Empty blocks
    // are rejected because two misspelled names would otherwise compare as equal.
    if (ra.size() != rb.size() || ra.empty()) return false;
    for (std::size_t i = 0; i < ra.size(); ++i) {
      // Every field except the name takes part, as the name is the one thing that has to differ.
      if (ra[i].code != rb[i].code || ra[i].operand1Classes != rb[i].operand1Classes ||
          ra[i].operand2Classes != rb[i].operand2Classes || ra[i].encodeFlags != rb[i].encodeFlags ||
          ra[i].cpuFlags != rb[i].cpuFlags || ra[i].thirdOperand != rb[i].thirdOperand)
        return false;
    }
    return true;
  };
  EXPECT_TRUE(sameRows("JZ", "JE"));
  EXPECT_TRUE(sameRows("JC", "JB"));
  EXPECT_TRUE(sameRows("JNAE", "JB"));
  EXPECT_TRUE(sameRows("SETPE", "SETP"));
  EXPECT_TRUE(sameRows("CMOVNA", "CMOVBE"));
  EXPECT_TRUE(sameRows("SAL", "SHL"));
  EXPECT_TRUE(sameRows("SALW", "SHLW"));
  EXPECT_TRUE(sameRows("LOOPZ", "LOOPE"));
  // The counterexample shows that the helper can tell rows apart: both are short conditional jumps
  // with a single operand, but JA is 77h and JAE is 73h.
  EXPECT_FALSE(sameRows("JA", "JAE"));
}

}  // namespace
}  // namespace velox
