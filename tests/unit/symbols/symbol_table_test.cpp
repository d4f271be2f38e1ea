/*
 * Checks the assembler's symbol table through its public calls: the builtin rows, definitions,
 * lookups, text equates, cross references, phase checks and the limits of both stores. Tests put a
 * label, mnemonic and operands into the statement fields, or call defineSymbol directly, and then
 * compare table rows, the last exit status, the error count and the console text. A successful
 * lookupSymbol leaves its row number in lastFoundSymbol, which found() reads afterwards. Row
 * numbers 77 and 78 recur because the 77 builtins come first and user symbols are appended after
 * them.
 */
#include <gtest/gtest.h>

#include <string>

#include "diag/report.h"
#include "core/run_end.h"
#include "support/test_context.h"
#include "symbols/builtin_symbols.h"
#include "symbols/symbol_table.h"

namespace velox {
namespace {

// GoogleTest builds a new fixture for each test, so a test starts with just the builtins and its
// first new symbol lands in row 77.
class SymbolTableTest : public ::testing::Test {
 protected:
  SymbolState& symbols() { return t.ctx.symbols; }
  // Meaningful only straight after a lookup that returned true; a refused lookup does not move
  // lastFoundSymbol to the refused row.
  const SymbolEntry& found() { return symbols().records[symbols().lastFoundSymbol]; }
  std::string name(std::uint32_t index) { return symbols().nameOf(symbols().records[index]); }
  // Plays one EQU statement in two steps: defineLabel enters the label as an ordinary symbol, then
  // defineTextEquate turns that row into a text equate. The second step runs even when the first
  // was refused, which the tests on existing names rely on.
  void equate(const std::string& label, std::initializer_list<const char*> operands) {
    t.ctx.fields().clear();
    t.ctx.fields().set(FIELD_LABEL, label);
    t.ctx.fields().set(FIELD_MNEMONIC, "EQU");
    int f = FIELD_OPERAND1;
    for (const char* op : operands) t.ctx.fields().set(f++, op);
    defineLabel(t.ctx);
    defineTextEquate(t.ctx);
  }
  test::TestContext t;
};

TEST_F(SymbolTableTest, BuiltinsInTheirOrderWithTheirNamesFirstInTheNameSpace) {
  ASSERT_EQ(builtinSymbols.size(), 77u);
  EXPECT_EQ(symbols().symbolCount, 77);
  // Starts one past the last builtin, so no builtin looks as if it had just been found.
  EXPECT_EQ(symbols().lastFoundSymbol, 77);
  const char* order[] = {"AX", "EAX", "CX", "ECX", "DX", "EDX", "BX", "EBX", "SP", "ESP", "BP", "EBP", "SI", "ESI",
                         "DI", "EDI", "AL", "CL", "DL", "BL", "AH", "CH", "DH", "BH", "CR0", "CR2", "CR3", "CR4",
                         "DR0", "DR1", "DR2", "DR3", "DR4", "DR5", "DR6", "DR7", "[SI]", "[ESI]", "[DI]", "[EDI]",
                         "[BX]", "[EBX]", "[EAX]", "[ECX]", "[EDX]", "[BP]", "[EBP]", "[ESP]", "ES", "CS", "SS",
                         "DS", "FS", "GS", "NEAR", "FAR", "TINY", "SMALL", "USES", "%VER", "ST", "ST(0)", "ST(1)",
                         "ST(2)", "ST(3)", "ST(4)", "ST(5)", "ST(6)", "ST(7)", "%LINE", "%YEAR", "%MONTH", "%DAY",
                         "%CODE", "%DATA", "%STACK", "%PASS"};
  // Names lie back to back, each with one terminating byte: AX at 0, EAX at 3, CX at 7. The
  // running sum must end at nameSpaceNext, which proves there are no gaps.
  std::uint32_t offset = 0;
  for (std::uint32_t i = 0; i < 77; ++i) {
    EXPECT_EQ(name(i), order[i]) << i;
    EXPECT_EQ(symbols().records[i].name, offset);
    offset += static_cast<std::uint32_t>(std::string(order[i]).size()) + 1;
  }
  EXPECT_EQ(symbols().nameSpaceNext, offset);
  // These constants are row numbers, so inserting or reordering builtins without adjusting them
  // would make them point at other rows.
  EXPECT_EQ(name(SYMBOL_LINE), "%LINE");
  EXPECT_EQ(name(SYMBOL_YEAR), "%YEAR");
  EXPECT_EQ(name(SYMBOL_DAY), "%DAY");
  EXPECT_EQ(name(SYMBOL_PASS), "%PASS");
}

TEST_F(SymbolTableTest, BuiltinRowsCarryTheirValues) {
  struct Row {
    const char* name;
    std::uint32_t value, regField, classBits, attributes;
  };
  // Register rows hold ready-made ModRM parts: value is 0xC0 plus the register number, regField
  // the number shifted left by three. DI is number 7, giving 0xC7 and 0x38. Control and debug
  // registers keep value at 0xC0 and carry the number in regField alone; DR4 is expected with 6
  // there (0x30), not 4.
  const Row rows[] = {
      {"AX", 0xC0, 0, 0x1A, 0},         {"EAX", 0xC0, 0, 0x81A, 0x10},   {"DI", 0xC7, 0x38, 0x18, 0},
      {"AL", 0xC0, 0, 0x15, 0},         {"CL", 0xC1, 8, 0x4014, 0},      {"BH", 0xC7, 0x38, 0x14, 0},
      {"CR2", 0xC0, 0x10, 0x10000, 0x20}, {"DR4", 0xC0, 0x30, 0x20000, 0x20}, {"DR7", 0xC0, 0x38, 0x20000, 0x20},
      {"[BX]", 7, 0, 0x10, 0},          {"[BP]", 6, 0, 0x10, 0},         {"[ESP]", 4, 0, 0x810, 0x10},
      {"[EDI]", 7, 0, 0x810, 0x10},     {"CS", 0, 8, 0x20, 0},           {"GS", 0, 0x28, 0x840, 0x10},
      {"SMALL", 1, 0, 4, 0},            {"USES", 8, 0, 0x1000, 0},       {"%VER", 0x2644, 0, 0x200, 0},
      {"ST(0)", 0xC0, 0, 0x100000, 0},  {"ST(7)", 0xC7, 0x38, 0x40000, 0}, {"%STACK", 0, 0, 0x200, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Searches by name without the processor check; lookupSymbol would refuse rows such as EAX
    // under the default mask.
    int index = findSymbolIndex(symbols(), row.name);
    ASSERT_GE(index, 0);
    const SymbolEntry& e = symbols().records[static_cast<std::size_t>(index)];
    EXPECT_EQ(e.value, row.value);
    EXPECT_EQ(e.regField, row.regField);
    EXPECT_EQ(e.classBits, row.classBits);
    EXPECT_EQ(e.attributes, row.attributes);
  }
}

TEST_F(SymbolTableTest, DefinesLabelsAndRefusesRedefinitionWith1Eh) {
  t.ctx.currentLoctr() = 0x123;
  t.ctx.fields().set(FIELD_LABEL, "START");
  defineLabel(t.ctx);
  ASSERT_TRUE(lookupSymbol(t.ctx, "START"));
  EXPECT_EQ(symbols().lastFoundSymbol, 77);
  EXPECT_EQ(found().value, 0x123u);
  EXPECT_EQ(found().classBits, OP_NEAR | OP_MEM);
  EXPECT_EQ(t.ctx.diag.errorCount, 0);

  // A refused definition adds no row and leaves the old one unchanged, hence 78 symbols and AX
  // still at 0xC0 after three attempts.
  defineSymbol(t.ctx, "START", 5);
  EXPECT_EQ(t.ctx.diag.exitStatus, 0x1E);
  startStatementReports(t.ctx);  // each definition is a statement of its own
  defineSymbol(t.ctx, "AX", 5);  // a builtin's name
  startStatementReports(t.ctx);
  defineSymbol(t.ctx, "ST", 5);
  EXPECT_EQ(t.ctx.diag.errorCount, 3);
  EXPECT_EQ(symbols().symbolCount, 78);
  EXPECT_EQ(symbols().records[0].value, 0xC0u);
  EXPECT_FALSE(lookupSymbol(t.ctx, "start"));  // names are compared byte for byte
}

TEST_F(SymbolTableTest, FarProcLabelsAreFar) {
  t.ctx.fields().set(FIELD_LABEL, "MAIN");
  t.ctx.fields().set(FIELD_MNEMONIC, "PROC");
  t.ctx.fields().set(FIELD_OPERAND1, "FAR");
  defineLabel(t.ctx);
  ASSERT_TRUE(lookupSymbol(t.ctx, "MAIN"));
  EXPECT_EQ(found().classBits, OP_FAR | OP_MEM);
}

TEST_F(SymbolTableTest, CrossReferencesAreKeptOnlyForAListing) {
  defineSymbol(t.ctx, "X", 0);
  lookupSymbol(t.ctx, "X");
  EXPECT_TRUE(symbols().crossReferences.empty());
}

TEST_F(SymbolTableTest, CrossReferencesHoldFiftyDistinctLines) {
  keepCrossReferences(t.ctx);
  defineSymbol(t.ctx, "X", 0);
  for (int line = 1; line <= 60; ++line) {
    t.ctx.source.frames[0].lineNumber = line;
    for (int use = 0; use < 3; ++use) lookupSymbol(t.ctx, "X");
  }
  std::vector<std::uint32_t> x = crossReferencesOf(symbols(), 77);
  ASSERT_EQ(x.size(), 50u);
  EXPECT_EQ(x[0], 1u);
  EXPECT_EQ(x[49], 50u);
  // An include file's line 12 and the main file's line 12 are the same cross reference.
  defineSymbol(t.ctx, "Y", 0);
  t.ctx.source.frames[0].lineNumber = 12;
  lookupSymbol(t.ctx, "Y");
  // The include depth selects the frame whose line number is recorded, so frame 1 counts only from
  // here on.
  t.ctx.source.includeDepth = 1;
  t.ctx.source.frames[1].lineNumber = 12;
  lookupSymbol(t.ctx, "Y");
  EXPECT_EQ(crossReferencesOf(symbols(), 78), std::vector<std::uint32_t>{12});
  // Lines of different symbols interleave in one store; each symbol keeps its own order.
  t.ctx.source.includeDepth = 0;
  // The second 20 arrives after 5 and is still dropped: duplicates are sought in the symbol's
  // whole list, not just its last entry. First use sets the order, without sorting.
  for (std::uint32_t line : {20u, 5u, 20u, 9u}) {
    t.ctx.source.frames[0].lineNumber = static_cast<std::int32_t>(line);
    lookupSymbol(t.ctx, "Y");
    lookupSymbol(t.ctx, "X");
  }
  EXPECT_EQ(crossReferencesOf(symbols(), 78), (std::vector<std::uint32_t>{12, 20, 5, 9}));
  EXPECT_EQ(crossReferencesOf(symbols(), 77).size(), 50u);
}

TEST_F(SymbolTableTest, BuiltinsNeedTheirProcessor) {
  keepCrossReferences(t.ctx);
  t.ctx.driver.pass = PASS_FINAL;
  t.ctx.source.frames[0].lineNumber = 4;
  EXPECT_FALSE(lookupSymbol(t.ctx, "EAX"));
  EXPECT_EQ(t.ctx.diag.exitStatus, 0x80);
  EXPECT_EQ(crossReferencesOf(symbols(), 1), std::vector<std::uint32_t>{4});  // recorded although refused
  EXPECT_EQ(symbols().lastFoundSymbol, 77);
  // This mask admits EAX but not CR0, which is refused with its own message, 81h instead of 80h;
  // one more bit admits CR0 too.
  t.ctx.cpu.cpuMask = 0x1F;  // up to the 386
  EXPECT_TRUE(lookupSymbol(t.ctx, "EAX"));
  EXPECT_EQ(symbols().lastFoundSymbol, 1);
  EXPECT_FALSE(lookupSymbol(t.ctx, "CR0"));
  EXPECT_EQ(t.ctx.diag.exitStatus, 0x81);
  t.ctx.cpu.cpuMask = 0x3F;
  EXPECT_TRUE(lookupSymbol(t.ctx, "CR0"));
}

TEST_F(SymbolTableTest, TextEquatesJoinTheirOperandsAndStayInvisible) {
  // Operands are joined with a single space. The result is found by findSymbolIndex but not by
  // lookupSymbol, yet the name stays taken, so defining it again gives 1Eh.
  equate("X", {"1", "+", "2"});
  int x = findSymbolIndex(symbols(), "X");
  ASSERT_GE(x, 0);
  const SymbolEntry& entry = symbols().records[static_cast<std::size_t>(x)];
  EXPECT_TRUE(entry.attributes & SYM_TEXT_EQUATE);
  EXPECT_STREQ(symbols().textOf(entry), "1 + 2");
  EXPECT_FALSE(lookupSymbol(t.ctx, "X"));
  defineSymbol(t.ctx, "X", 0);
  EXPECT_EQ(t.ctx.diag.exitStatus, 0x1E);

  // With no operands the text becomes "0" rather than an empty string.
  equate("EMPTY", {});
  EXPECT_STREQ(symbols().textOf(symbols().records[static_cast<std::size_t>(findSymbolIndex(symbols(), "EMPTY"))]),
               "0");
}

TEST_F(SymbolTableTest, EquateOnAnExistingLabelTurnsThatLabel) {
  defineSymbol(t.ctx, "L", 0x200);
  // No second row appears: row 77, until now a label at 0x200, receives the flag and the text.
  equate("L", {"7"});  // the driver's definition is refused with 1Eh
  EXPECT_EQ(t.ctx.diag.exitStatus, 0x1E);
  EXPECT_EQ(symbols().symbolCount, 78);
  EXPECT_TRUE(symbols().records[77].attributes & SYM_TEXT_EQUATE);
  EXPECT_STREQ(symbols().textOf(symbols().records[77]), "7");
}

TEST_F(SymbolTableTest, EquateNamedLikeABuiltinLeavesTheBuiltinAlone) {
  equate("AX", {"5"});
  EXPECT_EQ(t.ctx.diag.exitStatus, 0x1E);
  EXPECT_EQ(symbols().records[0].attributes, 0);
  EXPECT_TRUE(lookupSymbol(t.ctx, "AX"));
}

TEST_F(SymbolTableTest, PhaseErrorOncePerRunWithTheSignedDifference) {
  t.ctx.driver.pass = PASS_FINAL;
  defineSymbol(t.ctx, "A", 0x110);
  defineSymbol(t.ctx, "B", 0x300);
  t.ctx.fields().set(FIELD_LABEL, "A");
  t.ctx.currentLoctr() = 0x110;
  checkPhase(t.ctx);
  EXPECT_EQ(t.ctx.diag.errorCount, 0);
  // The label was defined at 0x110, so the reported difference is 0x114 - 0x110 = 4.
  t.ctx.currentLoctr() = 0x114;
  checkPhase(t.ctx);
  EXPECT_EQ(t.ctx.diag.exitStatus, 0x20);
  EXPECT_NE(t.platform.console.find("4)"), std::string::npos);
  // Empties the console so that the last check sees only what B's mismatch prints, which must be
  // nothing although 0x114 is far from 0x300.
  t.takeConsole();
  t.ctx.fields().set(FIELD_LABEL, "B");
  checkPhase(t.ctx);
  EXPECT_EQ(t.ctx.diag.errorCount, 1);
  EXPECT_EQ(t.platform.console, "");
}

TEST_F(SymbolTableTest, PhaseDifferenceMayBeNegativeAndSkipsEquAndStruct) {
  t.ctx.driver.pass = PASS_FINAL;
  // Only the low 16 bits, 0x118, take part: 0x110 - 0x118 = -8. The mismatch exists from the
  // start, so the silence for EQU and STRUCT comes from the mnemonic alone.
  defineSymbol(t.ctx, "A", 0x10118);
  t.ctx.fields().set(FIELD_LABEL, "A");
  t.ctx.fields().set(FIELD_MNEMONIC, "EQU");
  t.ctx.currentLoctr() = 0x110;
  checkPhase(t.ctx);
  t.ctx.fields().set(FIELD_MNEMONIC, "STRUCT");
  checkPhase(t.ctx);
  EXPECT_EQ(t.ctx.diag.errorCount, 0);
  t.ctx.fields().set(FIELD_MNEMONIC, "DB");
  checkPhase(t.ctx);
  EXPECT_EQ(t.ctx.diag.exitStatus, 0x20);
  EXPECT_NE(t.platform.console.find("-8)"), std::string::npos);  // against the low 16 bits
}

TEST_F(SymbolTableTest, FullTableReports73h) {
  // Counting from 77 makes row number, name suffix and value agree, so S8191 must hold 8191.
  for (std::uint32_t i = 77; i < SYMBOL_CAPACITY; ++i) defineSymbol(t.ctx, std::string("S").append(std::to_string(i)), i);
  EXPECT_EQ(t.ctx.diag.errorCount, 0);
  EXPECT_EQ(freeSymbolRecords(t.ctx), 0);
  // A full record table is reported and the call returns, whereas a full name space ends the run
  // by throwing RunEnd.
  defineSymbol(t.ctx, "ONE_MORE", 0);
  EXPECT_EQ(t.ctx.diag.exitStatus, 0x73);
  EXPECT_EQ(symbols().symbolCount, SYMBOL_CAPACITY);
  EXPECT_TRUE(lookupSymbol(t.ctx, "S8191"));
  EXPECT_EQ(found().value, 8191u);
  EXPECT_FALSE(lookupSymbol(t.ctx, "ONE_MORE"));
}

TEST_F(SymbolTableTest, FullNameSpaceReports10hAndEndsTheRun) {
  int before = freeNameSpace(t.ctx);
  defineSymbol(t.ctx, "ABC", 0);
  EXPECT_EQ(freeNameSpace(t.ctx), before - 4);
  // Four bytes remain, but WXYZ needs five with its terminator.
  symbols().nameSpaceNext = symbols().nameSpaceEnd - 4;
  try {
    defineSymbol(t.ctx, "WXYZ", 0);
    FAIL() << "the run goes on";
  } catch (const RunEnd& end) {
    EXPECT_EQ(end.exitStatus, 0x10) << "a run ended by a full table is no success";
  }
  EXPECT_EQ(t.ctx.diag.exitStatus, 0x10);
  EXPECT_EQ(t.platform.console.find("1111111"), std::string::npos) << "no stray text";
  // An equate text that does not fit ends the run the same way.
  symbols().nameSpaceNext = symbols().nameSpaceEnd - 4;
  // XYZ and its terminator exactly fill the four bytes left, so this definition succeeds and the
  // equate text is what finds no room.
  defineSymbol(t.ctx, "XYZ", 0);
  t.ctx.fields().set(FIELD_LABEL, "XYZ");
  t.ctx.fields().set(FIELD_OPERAND1, "12345");
  EXPECT_THROW(defineTextEquate(t.ctx), RunEnd);
}

TEST_F(SymbolTableTest, WithdrawnRecordGivesBackItsNameAndSlot) {
  defineSymbol(t.ctx, "POINT", 0);
  // Taken between the two definitions, this is the position the name space must return to once
  // RECT is withdrawn.
  std::uint32_t next = symbols().nameSpaceNext;
  defineSymbol(t.ctx, "RECT", 0);
  withdrawLastSymbol(t.ctx);
  EXPECT_EQ(symbols().symbolCount, 78);
  EXPECT_EQ(symbols().nameSpaceNext, next);
  EXPECT_FALSE(lookupSymbol(t.ctx, "RECT"));
  // OTHER reuses the freed row and name bytes; RECT must stay unknown even so, and must then be
  // definable again without 1Eh.
  defineSymbol(t.ctx, "OTHER", 1);
  EXPECT_FALSE(lookupSymbol(t.ctx, "RECT"));
  EXPECT_TRUE(lookupSymbol(t.ctx, "OTHER"));
  defineSymbol(t.ctx, "RECT", 2);
  EXPECT_EQ(t.ctx.diag.errorCount, 0);
  EXPECT_TRUE(lookupSymbol(t.ctx, "RECT"));
  EXPECT_EQ(found().value, 2u);
}

}  // namespace
}  // namespace velox
