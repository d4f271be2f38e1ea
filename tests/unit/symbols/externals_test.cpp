// .EXTERNAL, .PUBLIC and .ENUM: the symbols they make, the name tables and their messages.
#include <gtest/gtest.h>

#include <string>

#include "symbols/externals.h"
#include "symbols/symbol_table.h"
#include "unit/directives/directive_test_support.h"

namespace velox::test {
namespace {

// Shared helpers over DirectiveTest. They sit in a plain struct, apart from the gtest fixture, so
// a test can also build further independent contexts as local objects.
struct Declarations : DirectiveTest {
  // Sets the state the declarations look at: the output kind and the model flag. The flag is OR-ed
  // in, so a second call changes only the output kind.
  void model(std::uint8_t kind) {
    ctx.segments.outputKind = kind;
    ctx.segments.segmentFlags |= SEG_MODEL;
  }
  // Returns the record inside the table, not a copy, or null when the name has no symbol. Tests
  // that dereference the result directly rely on the symbol existing.
  const SymbolEntry* symbol(const std::string& name) {
    int index = findSymbolIndex(ctx.symbols, name);
    return index < 0 ? nullptr : &ctx.symbols.records[static_cast<std::size_t>(index)];
  }
  std::string equateText(const std::string& name) {
    const SymbolEntry* entry = symbol(name);
    if (entry == nullptr || !(entry->attributes & SYM_TEXT_EQUATE)) return "<none>";
    return ctx.symbols.textOf(*entry);
  }
  // Numbers each name by the current count (N0, N1, ...), so the names are distinct. The loop
  // relies on add() raising the count until full() reports true.
  void fillTable(DeclaredNames& table) {
    while (!table.full()) table.add("N" + std::to_string(table.count));
  }
  // Puts a comma after each name, the last one included: two names give "A,B," and an empty table
  // gives an empty string.
  std::string names(const DeclaredNames& table) {
    std::string all;
    for (std::size_t i = 0; i < table.count; ++i) all += std::string(table.at(i)) + ",";
    return all;
  }
};

class Externals : public ::testing::Test, public Declarations {};

TEST_F(Externals, ExternalNamesBecomeExternalSymbolsAndFillTheTableInObjectOutput) {
  model(OUTPUT_OBJ);
  // Two names on one line: both must become symbols, and the table must keep them in the order
  // written.
  statement("", ".EXTERNAL", {"PRINTX", "GETKEY"});
  EXPECT_TRUE(declareExternals(ctx));
  for (const char* name : {"PRINTX", "GETKEY"}) {
    const SymbolEntry* entry = symbol(name);
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_EQ(entry->value, 0u);
    EXPECT_EQ(entry->classBits, 0x1080u);
    EXPECT_EQ(entry->attributes, SYM_EXTERNAL);
  }
  EXPECT_EQ(names(ctx.externs.externNames), "PRINTX,GETKEY,");
  EXPECT_TRUE(ctx.driver.libraryNeeded);
  EXPECT_EQ(errors(), 0);

  // The final pass only lists the line: nothing is declared twice.
  finalPass();
  // The statement from the first pass is still loaded, so this call sees the same two names again.
  // A count of 2 rather than 4 shows that the table is left alone.
  EXPECT_TRUE(declareExternals(ctx));
  EXPECT_EQ(ctx.externs.externNames.count, 2);
  EXPECT_EQ(errors(), 0);

  // The return value tells whether the line was a declaration. An external name among the operands
  // does not make it one.
  statement("", "MOV", {"AX", "PRINTX"});
  EXPECT_FALSE(declareExternals(ctx));
}

TEST_F(Externals, ComOutputMakesTheSymbolsButNoTable) {
  model(OUTPUT_COM);
  statement("", ".EXTERNAL", {"PRINTX"});
  EXPECT_TRUE(declareExternals(ctx));
  ASSERT_NE(symbol("PRINTX"), nullptr);
  EXPECT_EQ(symbol("PRINTX")->attributes, SYM_EXTERNAL);
  EXPECT_EQ(ctx.externs.externNames.count, 0);
  EXPECT_TRUE(ctx.driver.libraryNeeded);
}

// Without a model the line is still taken as a declaration (true), but makes no symbol in either
// pass. The first pass stays silent and only the final pass reports 7Ch.
TEST_F(Externals, ExternalBeforeModelIsRefusedInTheFinalPass) {
  statement("", ".EXTERNAL", {"PRINTX"});
  EXPECT_TRUE(declareExternals(ctx));
  EXPECT_EQ(errors(), 0);
  EXPECT_EQ(symbol("PRINTX"), nullptr);
  EXPECT_FALSE(ctx.driver.libraryNeeded);
  finalPass();
  EXPECT_TRUE(declareExternals(ctx));
  EXPECT_EQ(lastMessage(), 0x7Cu);
  EXPECT_EQ(symbol("PRINTX"), nullptr);
}

TEST_F(Externals, AnExistingNameIsRedefinedAndMarkedExternal) {
  model(OUTPUT_OBJ);
  // A nonzero location tells the two outcomes apart: a new external has the value 0, while HERE
  // must keep its 12h and change only its attributes.
  ctx.currentLoctr() = 0x12;
  statement("HERE", "NOP");
  defineLabel(ctx);
  statement("", ".EXTERNAL", {"HERE", "AX"});
  EXPECT_TRUE(declareExternals(ctx));
  EXPECT_EQ(lastMessage(), 0x1Eu);
  EXPECT_EQ(symbol("HERE")->attributes, SYM_EXTERNAL);
  EXPECT_EQ(symbol("HERE")->value, 0x12u);
  EXPECT_EQ(symbol("AX")->attributes, 0u);  // a register stays a register
}

// The table and the symbols are checked separately: a name that finds no place in the table ends
// the storing for the whole line, yet it and the names after it still become external symbols.
TEST_F(Externals, TableLimitsEndTheLineButTheNamesStayExternal) {
  struct Case {
    const char* what;
    bool fill;
    std::string first;
    unsigned message;
    std::uint16_t stored;  // names taken from this line
  };
  // The two lengths stand on either side of the limit: 64 characters are stored, 65 are refused.
  const std::string name64(64, 'A');
  const std::string name65(65, 'B');
  const Case cases[] = {
      {"64 characters fit", false, name64, 0, 2},
      {"65 characters", false, name65, 0x6F, 0},
      {"table full", true, "FIRST", 0x6E, 0},
  };
  for (const Case& c : cases) {
    // Each case needs its own context. Symbols, table entries or messages left from the case
    // before would change the result.
    Declarations fresh;
    fresh.model(OUTPUT_OBJ);
    if (c.fill) fresh.fillTable(fresh.ctx.externs.externNames);
    // The filled table does not start at zero, so the names stored are counted as a difference. In
    // the 65-character case this is 0 although SECOND would have fitted, because storing stopped
    // at the first name.
    std::uint16_t before = fresh.ctx.externs.externNames.count;
    fresh.statement("", ".EXTERNAL", {c.first, "SECOND"});
    EXPECT_TRUE(declareExternals(fresh.ctx));
    EXPECT_EQ(fresh.lastMessage(), c.message) << c.what;
    EXPECT_EQ(fresh.ctx.externs.externNames.count - before, c.stored) << c.what;
    ASSERT_NE(fresh.symbol(c.first), nullptr) << c.what;
    EXPECT_EQ(fresh.symbol(c.first)->attributes, SYM_EXTERNAL) << c.what;
    EXPECT_EQ(fresh.symbol("SECOND")->attributes, SYM_EXTERNAL) << c.what;
    if (c.stored) {
      EXPECT_EQ(fresh.ctx.externs.externNames.at(0), name64);
    }
  }
}

TEST_F(Externals, DeclarationsWithoutNamesAreMissingAnOperandInPassOne) {
  model(OUTPUT_OBJ);
  statement("", ".EXTERNAL");
  EXPECT_TRUE(declareExternals(ctx));
  EXPECT_EQ(lastMessage(), 0x65u);
  // Clears the first message, so the second 65h can only come from .PUBLIC.
  ctx.diag = DiagState{};
  statement("", ".PUBLIC");
  declarePublics(ctx);
  EXPECT_EQ(lastMessage(), 0x65u);
}

TEST_F(Externals, PublicNamesAreCollectedForObjectsOnly) {
  model(OUTPUT_COM);
  statement("", ".PUBLIC", {"MAIN"});
  declarePublics(ctx);
  EXPECT_EQ(lastMessage(), 0x54u);
  EXPECT_EQ(ctx.externs.publicNames.count, 0);

  ctx.diag = DiagState{};
  model(OUTPUT_OBJ);
  // The third name is one character too long and ends the line: the two before it stay in the
  // table, and AFTER is never reached.
  statement("", ".PUBLIC", {"MAIN", "NEVER_DEFINED", std::string(65, 'X'), "AFTER"});
  declarePublics(ctx);
  EXPECT_EQ(lastMessage(), 0x6Fu);
  EXPECT_EQ(names(ctx.externs.publicNames), "MAIN,NEVER_DEFINED,");
  EXPECT_EQ(symbol("MAIN"), nullptr);  // nothing here defines or checks the names

  ctx.diag = DiagState{};
  // The same line is run again with its overlong name. The final pass neither stores nor reports
  // anything, so the count stays 2 and there are no errors.
  finalPass();
  declarePublics(ctx);
  EXPECT_EQ(ctx.externs.publicNames.count, 2);
  EXPECT_EQ(errors(), 0);

  // A separate context, so that filling the table starts from an empty one and 6Eh is its only
  // message.
  Declarations full;
  full.model(OUTPUT_OBJ);
  full.fillTable(full.ctx.externs.publicNames);
  full.statement("", ".PUBLIC", {"ONE"});
  declarePublics(full.ctx);
  EXPECT_EQ(full.lastMessage(), 0x6Eu);
}

TEST_F(Externals, EnumNamesAreTextEquatesOfConsecutiveNumbers) {
  statement("", "MOV", {"AL", "RED"});
  EXPECT_FALSE(declareEnum(ctx));

  // TAKEN is made an ordinary label first, so that the enumeration meets a name already in use
  // between two free ones.
  ctx.currentLoctr() = 4;
  statement("TAKEN", "NOP");
  defineLabel(ctx);
  statement("", ".ENUM", {"RED", "TAKEN", "BLUE"});
  EXPECT_TRUE(declareEnum(ctx));
  EXPECT_EQ(lastMessage(), 0x1Eu);
  EXPECT_EQ(equateText("RED"), "0");
  EXPECT_EQ(equateText("TAKEN"), "<none>");  // refused, but its number 1 is used up
  EXPECT_EQ(equateText("BLUE"), "2");
  EXPECT_FALSE(lookupSymbol(ctx, "RED"));  // text equates are expanded, not looked up

  ctx.diag = DiagState{};
  // In the final pass the line is still recognised (true), but GREEN gets no symbol, as equates
  // are made in the first pass.
  finalPass();
  statement("", ".ENUM", {"GREEN"});
  EXPECT_TRUE(declareEnum(ctx));
  EXPECT_EQ(symbol("GREEN"), nullptr);
}

// A name that already is an equate reaches the line as its text (the scanner substituted it):
// made a symbol, "0" would take over the number 0 wherever it is written.
TEST_F(Externals, ANameTheScannerReplacedByANumberIsARedefinition) {
  model(OUTPUT_OBJ);
  // The refused "0" still uses up the number 0, so YELLOW becomes 1.
  statement("", ".ENUM", {"0", "YELLOW"});
  EXPECT_TRUE(declareEnum(ctx));
  EXPECT_EQ(lastMessage(), 0x1Eu);
  EXPECT_EQ(symbol("0"), nullptr);
  EXPECT_EQ(equateText("YELLOW"), "1");

  ctx.diag = DiagState{};
  // A refused name does not end the line here, unlike an overlong one: "1" is left out of both the
  // symbols and the table, and PRINTX is still stored.
  statement("", ".EXTERNAL", {"1", "PRINTX"});
  EXPECT_TRUE(declareExternals(ctx));
  EXPECT_EQ(lastMessage(), 0x1Eu);
  EXPECT_EQ(symbol("1"), nullptr);
  EXPECT_EQ(names(ctx.externs.externNames), "PRINTX,");
}

}  // namespace
}  // namespace velox::test
