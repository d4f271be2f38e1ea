// DB, DW, DD, DF, DQ, DT: the bytes of constants, strings, addresses and reals, the range rules,
// label typing; DUP with fill and reservation.
#include <gtest/gtest.h>

#include "directives/handlers.h"
#include "listing/code_buffer.h"
#include "symbols/symbol_table.h"
#include "unit/directives/directive_test_support.h"

namespace velox::test {
namespace {

using Handler = void (*)(AssemblyContext&);

// One call of a data handler with the bytes, counter movement and message it should produce. The
// counter movement is relative to the start address 100h that run sets.
struct DataCase {
  const char* name;
  Handler handler;
  std::vector<std::string_view> operands;
  Bytes bytes;
  std::uint32_t size;   // how far the location counter moves
  unsigned message;     // 0 when nothing is reported
};

class DataDefinition : public ::testing::Test, public DirectiveTest {
 protected:
  void run(const DataCase& c) {
    // The mnemonic stays DB for all cases, because the handler is called directly and determines
    // the element size itself.
    statement("", "DB", {});
    int index = FIELD_OPERAND1;
    for (std::string_view operand : c.operands) ctx.fields().set(index++, operand);
    // Bytes are stored in the final pass only; in the first pass takeBytes would return nothing.
    finalPass();
    setLoctr(0x100);
    c.handler(ctx);
  }
};

const Bytes FF8(8, 0xFF);

// An integer out of range stops the line but keeps what was already stored: DB 1, 256, 2 leaves
// the byte 01. Each character of a string fills an element of its own, so DW 'AB' gives 41 00 42
// 00. DD cuts 123456789H down to 23456789h without a message, whereas DF refuses 1000000H although
// its slot has six bytes. DF extends -1 with its sign.
TEST_F(DataDefinition, DefinesConstantsStringsAndChecksRanges) {
  const DataCase cases[] = {
      {"DB string and zero", defineBytes, {"'AB'", "0"}, {0x41, 0x42, 0x00}, 3, 0},
      {"DB double-quoted string", defineBytes, {"\"Hi!\""}, {'H', 'i', '!'}, 3, 0},
      {"DB 255 and -128", defineBytes, {"255", "-128"}, {0xFF, 0x80}, 2, 0},
      {"DB 256 stops the line", defineBytes, {"1", "256", "2"}, {0x01}, 1, 0x17},
      {"DB -129 is out of range", defineBytes, {"-129"}, {}, 0, 0x17},
      {"DB ? is a zero byte", defineBytes, {"?"}, {0x00}, 1, 0},
      {"DW string", defineWords, {"'AB'"}, {0x41, 0x00, 0x42, 0x00}, 4, 0},
      {"DW -1", defineWords, {"-1"}, {0xFF, 0xFF}, 2, 0},
      {"DW 1234h", defineWords, {"1234H"}, {0x34, 0x12}, 2, 0},
      {"DW 10000h", defineWords, {"10000H"}, {}, 0, 0x17},
      {"DW -8001h", defineWords, {"-8001H"}, {}, 0, 0x17},
      {"DD character", defineDwords, {"'A'"}, {0x41, 0, 0, 0}, 4, 0},
      {"DD 12345678h", defineDwords, {"12345678H"}, {0x78, 0x56, 0x34, 0x12}, 4, 0},
      {"DD keeps the low 32 bits", defineDwords, {"123456789H"}, {0x89, 0x67, 0x45, 0x23}, 4, 0},
      {"DF 1000000h", defineFwords, {"1000000H"}, {}, 0, 0x17},
      {"DF -1", defineFwords, {"-1"}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 6, 0},
      {"DF 123456h", defineFwords, {"123456H"}, {0x56, 0x34, 0x12, 0, 0, 0}, 6, 0},
      {"DF string", defineFwords, {"'A'"}, {0x41, 0, 0, 0, 0, 0}, 6, 0},
      {"DQ -1", defineQwords, {"-1"}, FF8, 8, 0},
      {"DQ 64-bit value", defineQwords, {"1122334455667788H"}, {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}, 8, 0},
      {"DQ string", defineQwords, {"'A'"}, {0x41, 0, 0, 0, 0, 0, 0, 0}, 8, 0},
      {"DT 64-bit value", defineTbytes, {"1122334455667788H"},
       {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0, 0}, 10, 0},
      {"DT string", defineTbytes, {"'A'"}, {0x41, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 10, 0},
  };
  for (const DataCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The last message would otherwise survive into the cases that expect none.
    ctx.diag = DiagState{};
    run(c);
    EXPECT_EQ(takeBytes(), c.bytes);
    EXPECT_EQ(loctr(), 0x100 + c.size);
    EXPECT_EQ(lastMessage(), c.message);
  }
}

// A real narrower than its slot goes into the low bytes, with zeros above it. A wider one is
// refused with 17h, but its slot is filled with zeros and the line continues, unlike an integer
// out of range: DD #1.5, 1 still stores the 1 at offset 4. DB and DW report nothing for a real; DB
// stores no byte and DW a zero word.
TEST_F(DataDefinition, RealsFillTheirSlotOrAreRefused) {
  // 1.5: single 3FC00000h, double 3FF8000000000000h.
  const Bytes single = {0x00, 0x00, 0xC0, 0x3F};
  const Bytes dbl = {0, 0, 0, 0, 0, 0, 0xF8, 0x3F};
  const DataCase cases[] = {
      {"DB takes no reals", defineBytes, {"!1.5"}, {}, 0, 0},
      {"DW stores a zero word", defineWords, {"!1.5"}, {0, 0}, 2, 0},
      {"DD single", defineDwords, {"!1.5"}, single, 4, 0},
      {"DD refuses a double but keeps its slot", defineDwords, {"#1.5", "1"}, {0, 0, 0, 0, 1, 0, 0, 0}, 8, 0x17},
      {"DF single and a zero word", defineFwords, {"!1.5"}, {0x00, 0x00, 0xC0, 0x3F, 0, 0}, 6, 0},
      {"DQ single and a zero dword", defineQwords, {"!1.5"}, {0x00, 0x00, 0xC0, 0x3F, 0, 0, 0, 0}, 8, 0},
      {"DQ double", defineQwords, {"#1.5"}, dbl, 8, 0},
      {"DQ refuses an extended real", defineQwords, {"@1.5"}, Bytes(8, 0), 8, 0x17},
      {"DT double and a zero word", defineTbytes, {"#1.5"}, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F, 0, 0}, 10, 0},
      {"DT extended", defineTbytes, {"@1.5"}, {0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x3F}, 10, 0},
  };
  for (const DataCase& c : cases) {
    SCOPED_TRACE(c.name);
    ctx.diag = DiagState{};
    run(c);
    EXPECT_EQ(takeBytes(), c.bytes);
    EXPECT_EQ(loctr(), 0x100 + c.size);
    EXPECT_EQ(lastMessage(), c.message);
  }
}

TEST_F(DataDefinition, MissingAndUnusableOperands) {
  statement("", "DB", {});
  finalPass();
  defineBytes(ctx);
  EXPECT_EQ(lastMessage(), 0x2Eu);
  EXPECT_EQ(takeBytes(), Bytes{});

  // An operand no reading accepts is skipped; the others are still defined.
  ctx.diag = DiagState{};
  // The unknown name in the middle costs only its own element. The 2 after it follows directly on
  // the 1, with no gap, and the message remains for the caller to see.
  statement("", "DB", {"1", "NOSUCH", "2"});
  defineBytes(ctx);
  EXPECT_EQ(takeBytes(), (Bytes{1, 2}));
  EXPECT_EQ(lastMessage(), 0x23u);
}

TEST_F(DataDefinition, OperandListEndsAtTheFirstEmptyText) {
  statement("", "DB", {});
  // Operand i has the value i, so the last byte being 125 proves that no operand was lost or moved
  // on the way.
  for (int i = 0; i < 126; ++i) ctx.fields().set(FIELD_OPERAND1 + i, std::to_string(i));
  finalPass();
  setLoctr(0x100);
  defineBytes(ctx);
  Bytes all = takeBytes();
  ASSERT_EQ(all.size(), 126u);
  EXPECT_EQ(all[125], 125);
  EXPECT_EQ(loctr(), 0x100u + 126);

  // The empty text ends the list, so the 3 behind it is not read.
  statement("", "DB", {"1", "", "3"});
  defineBytes(ctx);
  EXPECT_EQ(takeBytes(), Bytes{1});
}

TEST_F(DataDefinition, AddressOperands) {
  defineSymbol(ctx, "LOWADDR", 0x80);
  defineSymbol(ctx, "HIGHADDR", 0x1234);
  finalPass();
  for (const char* name : {"LOWADDR", "HIGHADDR"}) {
    ASSERT_TRUE(lookupSymbol(ctx, name));
    // The class is set by hand to make both symbols addresses in memory. The index is valid only
    // after the successful lookup above.
    ctx.symbols.records[ctx.symbols.lastFoundSymbol].classBits = OP_NEAR | OP_MEM;
  }
  setLoctr(0x100);
  // An address that would fit in a byte is passed over silently: no byte, no counter movement, no
  // message. One above the byte range, 1234h, is reported as 17h instead, and DW stores it as 34
  // 12.
  statement("", "DB", {"LOWADDR"});
  defineBytes(ctx);
  EXPECT_EQ(takeBytes(), Bytes{});
  EXPECT_EQ(loctr(), 0x100u);
  EXPECT_EQ(lastMessage(), 0u);

  statement("", "DB", {"HIGHADDR"});
  defineBytes(ctx);
  EXPECT_EQ(lastMessage(), 0x17u);

  statement("", "DW", {"HIGHADDR"});
  ctx.diag = DiagState{};
  defineWords(ctx);
  EXPECT_EQ(takeBytes(), (Bytes{0x34, 0x12}));
  EXPECT_EQ(lastMessage(), 0u);
}

// The kind must be the same whether the label stands before stored bytes or before a DUP that only
// reserves space.
TEST_F(DataDefinition, LabelsTakeTheKindOfTheirSegment) {
  struct SegmentCase {
    std::uint8_t flags;
    OperandClass kind;
  } cases[] = {{SEG_DATA_CURRENT, 0x40000080}, {SEG_CODE_CURRENT, 0x80000080}};
  int n = 0;
  for (const auto& c : cases) {
    // The symbol table is kept between the two cases, so each needs a label name of its own.
    std::string label = "TABLE" + std::to_string(n++);
    defineSymbol(ctx, label, 0x100);
    ctx.segments.segmentFlags = c.flags;
    statement(label, "DB", {"1"});
    defineBytes(ctx);
    ASSERT_TRUE(lookupSymbol(ctx, label));
    EXPECT_EQ(ctx.symbols.records[ctx.symbols.lastFoundSymbol].classBits, c.kind) << label;

    std::string reserved = label + "R";
    defineSymbol(ctx, reserved, 0x101);
    statement(reserved, "DUP", {"4", "?"});
    // DUP works on operands that are already evaluated, so the test supplies class and value
    // besides the text in the fields.
    operand1(OP_IMM | OP_IMM8, 4);
    operand2(OP_IMM | OP_IMM8, 0);
    defineDup(ctx);
    ASSERT_TRUE(lookupSymbol(ctx, reserved));
    EXPECT_EQ(ctx.symbols.records[ctx.symbols.lastFoundSymbol].classBits, c.kind) << reserved;
  }
}

// Size and bytes are separate because a reservation moves the counter without storing anything:
// DUP 3, ? has size 3 and no bytes.
struct DupCase {
  const char* name;
  std::int64_t count;
  OperandClass fillClass;
  std::int64_t fill;
  const char* fillText;
  Bytes bytes;
  std::uint32_t size;
  unsigned message;
};

TEST_F(DataDefinition, DupRepeatsOrReserves) {
  // The flags mark the constant as one that fits in a byte. The case with fill 300 carries OP_IMM
  // alone and is refused.
  const OperandClass byteConstant = OP_IMM | OP_IMM8 | OP_SIMM8;
  const DupCase cases[] = {
      {"three fill bytes", 3, OP_IMM | OP_IMM8, 0xAA, "0AAH", {0xAA, 0xAA, 0xAA}, 3, 0},
      {"negative fill", 2, byteConstant, -1, "-1", {0xFF, 0xFF}, 2, 0},
      {"reservation stores nothing", 3, 0x8300, 0, "?", {}, 3, 0},
      {"count zero", 0, byteConstant, 5, "5", {}, 0, 0x51},
      {"no fill value", 5, OP_NONE, 0, "", {}, 0, 0x55},
      {"fill out of range", 5, OP_IMM, 300, "300", {}, 0, 0x55},
      {"count above the limit", 2097153, byteConstant, 0, "0", {}, 0, 0x55},
  };
  finalPass();
  for (const DupCase& c : cases) {
    SCOPED_TRACE(c.name);
    ctx.diag = DiagState{};
    setLoctr(0x100);
    statement("", "DUP", {std::to_string(c.count), c.fillText});
    operand1(OP_IMM, c.count);
    operand2(c.fillClass, c.fill);
    defineDup(ctx);
    EXPECT_EQ(takeBytes(), c.bytes);
    EXPECT_EQ(loctr(), 0x100 + c.size);
    EXPECT_EQ(lastMessage(), c.message);
  }
}

TEST_F(DataDefinition, DupFillsTheWholeLimit) {
  finalPass();
  ctx.segments.outputKind = OUTPUT_OBJ;  // a .COM image holds only 64 KB
  setLoctr(0);
  statement("", "DUP", {"2097152", "7"});
  // 200000h is 2097152, the limit itself, which is still accepted.
  operand1(OP_IMM, 0x200000);
  operand2(OP_IMM | OP_IMM8, 7);
  defineDup(ctx);
  EXPECT_EQ(loctr(), 0x200000u);
  EXPECT_EQ(lastMessage(), 0u);
}

TEST_F(DataDefinition, DupPastTheEndOfTheOutputIsRefused) {
  struct DupCase {
    const char* name;
    std::uint8_t kind;
    std::uint32_t at;
    std::int64_t count;
    const char* fill;
    unsigned message;
  } cases[] = {
      {"up to 64 KB in a .COM image", OUTPUT_COM, 0xFF00, 0x100, "1", 0},
      {"one byte more", OUTPUT_COM, 0xFF00, 0x101, "1", 0x1A},
      {"reserved space counts too", OUTPUT_COM, 0x100, 0x200000, "?", 0x1A},
      {"the counter may not wrap", OUTPUT_OBJ, 0xFFFFFF00, 0x101, "1", 0x17},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    finalPass();
    ctx.diag = DiagState{};
    ctx.segments.outputKind = c.kind;
    ctx.listing.reservedPending = 0;
    setLoctr(c.at);
    // The count's text is a mere placeholder; the number comes from operand1 below.
    statement("", "DUP", {"N", c.fill});
    operand1(OP_IMM, c.count);
    operand2(OP_IMM | OP_IMM8, 1);
    defineDup(ctx);
    EXPECT_EQ(lastMessage(), c.message);
    bool refused = c.message != 0;
    EXPECT_EQ(loctr(), refused ? c.at : c.at + static_cast<std::uint32_t>(c.count));
    EXPECT_EQ(takeBytes().size(), refused ? 0u : static_cast<std::size_t>(c.count));
    // A refused reservation must not stay pending, or its zeros would be written in front of the
    // next stored bytes.
    EXPECT_EQ(ctx.listing.reservedPending, 0u);
  }
}

TEST_F(DataDefinition, FirstPassAdvancesAlikeAndStoresNothing) {
  statement("", "DW", {"1", "'AB'", "-1"});
  setLoctr(0x100);
  defineWords(ctx);
  // 1 takes two bytes, 'AB' four and -1 two, which makes 8. If the passes moved the counter
  // differently, addresses fixed in the first pass would be wrong in the final one.
  EXPECT_EQ(loctr(), 0x100u + 8);
  EXPECT_EQ(takeBytes(), Bytes{});
}

TEST_F(DataDefinition, ReservedSpaceIsWrittenOnlyWhenBytesFollow) {
  ctx.driver.targetFile = t.platform.create("prog.com");
  finalPass();
  setLoctr(0x100);
  statement("", "DUP", {"3", "?"});
  operand1(OP_IMM, 3);
  operand2(0x8300, 0);
  defineDup(ctx);
  // Each flush stands for the end of a source line. A reservation must survive it as a pending
  // count until a later statement stores bytes.
  flushStatement(ctx);
  EXPECT_EQ(t.platform.files["prog.com"], "") << "nothing is written for the reservation itself";

  statement("", "DB", {"7"});
  defineBytes(ctx);
  flushStatement(ctx);
  // The three reserved bytes appear as zeros just before the 07, which keeps file offsets in step
  // with addresses.
  EXPECT_EQ(t.platform.files["prog.com"], std::string("\0\0\0\x07", 4));

  statement("", "DUP", {"2", "?"});
  operand1(OP_IMM, 2);
  defineDup(ctx);
  flushStatement(ctx);
  EXPECT_EQ(t.platform.files["prog.com"].size(), 4u) << "a reservation at the end stays out of the file";
  // 100h + 3 + 1 + 2 is 106h: the counter includes the last reservation although the file ends
  // after four bytes.
  EXPECT_EQ(loctr(), 0x106u);
}

}  // namespace
}  // namespace velox::test
