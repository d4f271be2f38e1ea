#include <gtest/gtest.h>

#include "structures_test_support.h"

namespace velox {
namespace {

using test::StructureTest;
using test::MemberSpec;
using Bytes = std::vector<std::uint8_t>;

class StructureInstance : public ::testing::Test, public StructureTest {
 protected:
  StructureInstance() {
    addStructure("POINT", {{"X", 2}, {"Y", 2}});
    addStructure("S", {{"A", 1}, {"B", 2, true}, {"M", 4, true}, {"D", 1}});
    addStructure("REC", {{"D", 4}, {"W", 2}, {"B", 1}});
    addStructure("BUF", {{"DATA", 12}});
  }

  // Runs the ST statement in both passes from the same location; returns the final-pass bytes.
  // Each instance gets a label of its own, P1, P2, ...
  Bytes instance(std::initializer_list<std::string_view> operands, std::uint32_t at = 0x200) {
    label = std::string("P").append(std::to_string(++instances));
    ctx.driver.pass = PASS_FIRST;
    ctx.currentLoctr() = at;
    statement(label, "ST", operands);
    defineLabel(ctx);
    instantiateStructure(ctx);
    firstPassEnd = ctx.currentLoctr();
    ctx.driver.pass = PASS_FINAL;
    ctx.currentLoctr() = at;
    statement(label, "ST", operands);
    instantiateStructure(ctx);
    return takeBytes();
  }
  std::uint32_t firstPassEnd = 0;
  std::string label;
  int instances = 0;
};

TEST_F(StructureInstance, MembersBecomeLabels) {
  ctx.currentLoctr() = 0x200;
  statement("P", "ST", {"POINT"});
  defineLabel(ctx);
  instantiateStructure(ctx);
  EXPECT_EQ(ctx.currentLoctr(), 0x204u);
  EXPECT_EQ(symbolValue("P.X"), 0x200u);
  EXPECT_EQ(symbolValue("P.Y"), 0x202u);
  EXPECT_EQ(symbolClass("P.X"), 0x80u);
  EXPECT_EQ(symbolClass("P.Y"), 0x80u);
  EXPECT_EQ(errors(), 0);
}

TEST_F(StructureInstance, UnionRunAdvancesByItsLargestMember) {
  ctx.currentLoctr() = 0x100;
  statement("U", "ST", {"S"});
  instantiateStructure(ctx);
  EXPECT_EQ(ctx.currentLoctr(), 0x106u);
  EXPECT_EQ(symbolValue("U.A"), 0x100u);
  EXPECT_EQ(symbolValue("U.B"), 0x101u);
  EXPECT_EQ(symbolValue("U.M"), 0x101u);
  EXPECT_EQ(symbolValue("U.D"), 0x105u);
}

TEST_F(StructureInstance, UndeclaredStructure) {
  ctx.currentLoctr() = 0x100;
  statement("P", "ST", {"NOTHING"});
  instantiateStructure(ctx);
  EXPECT_EQ(lastMessage(), 0x59u);
  EXPECT_EQ(ctx.currentLoctr(), 0x100u);
}

TEST_F(StructureInstance, WithoutValuesEmitsZeros) {
  EXPECT_EQ(instance({"POINT"}), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(firstPassEnd, 0x204u);
  EXPECT_EQ(ctx.currentLoctr(), 0x204u);
  EXPECT_EQ(instance({"S"}), Bytes(6, 0));
  EXPECT_EQ(errors(), 0);
}

TEST_F(StructureInstance, ValuesAfterUses) {
  EXPECT_EQ(instance({"POINT", "USES", "1", "2"}), (Bytes{1, 0, 2, 0}));
  EXPECT_EQ(instance({"REC", "USES", "12345678H", "0ABCDH", "7"}), (Bytes{0x78, 0x56, 0x34, 0x12, 0xCD, 0xAB, 7}));
  // Values running out give zeros.
  EXPECT_EQ(instance({"REC", "USES", "1"}), (Bytes{1, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(errors(), 0);
}

TEST_F(StructureInstance, StringsAndCharacterConstants) {
  EXPECT_EQ(instance({"REC", "USES", "\"AB\"", "'AB'", "'C'"}), (Bytes{0x41, 0x42, 0, 0, 0x42, 0x41, 0x43}));
  // A long string is cut to the member, a short one padded, beyond the field's text too.
  EXPECT_EQ(instance({"POINT", "USES", "\"ABCDEF\"", "\"Z\""}), (Bytes{'A', 'B', 'Z', 0}));
  EXPECT_EQ(instance({"BUF", "USES", "\"HELLO\""}), (Bytes{'H', 'E', 'L', 'L', 'O', 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(errors(), 0);
}

TEST_F(StructureInstance, ValuesThatDoNotFit) {
  EXPECT_EQ(instance({"POINT", "USES", "-1", "2"}), (Bytes{0xFF, 0xFF, 2, 0}));
  EXPECT_EQ(lastMessage(), 0x59u);
  ctx.diag = DiagState{};
  EXPECT_EQ(instance({"POINT", "USES", "12345H", "2"}), (Bytes{0x45, 0x23, 2, 0}));
  EXPECT_EQ(lastMessage(), 0x59u);
}

// A union run with values emits exactly what the location counter advances: one value for the
// run, in the size of its largest member. 56h is still reported.
TEST_F(StructureInstance, UnionRunWithValuesMatchesTheLocation) {
  Bytes bytes = instance({"S", "USES", "1", "2", "3"});
  EXPECT_EQ(bytes, (Bytes{1, 2, 0, 0, 0, 3}));
  EXPECT_EQ(bytes.size(), firstPassEnd - 0x200);
  EXPECT_EQ(ctx.currentLoctr(), firstPassEnd);
  EXPECT_EQ(lastMessage(), 0x56u);
  EXPECT_EQ(errors(), 1);
}

// Values for the members before the union only: nothing is declared to the union, so nothing
// is reported, and the run and the rest are zeros.
TEST_F(StructureInstance, ValuesEndingBeforeTheUnionAreAccepted) {
  EXPECT_EQ(instance({"S", "USES", "7"}), (Bytes{7, 0, 0, 0, 0, 0}));
  EXPECT_EQ(errors(), 0);
}

TEST_F(StructureInstance, ConsecutiveUnionRunsStayApart) {
  // Two runs, one after the other: offsets 0 (B, W) and 2 (C, Q), size 2 + 8.
  addStructure("TWO", {{"B", 1, true}, {"W", 2, true}});
  StructRow& head = ctx.structs.rows[ctx.structs.rowCount - 3];
  ASSERT_EQ(head.nameView(), "TWO");
  std::uint32_t next = ctx.structs.rowCount;
  const MemberSpec second[] = {{"C", 1, true}, {"Q", 8, true}};
  for (const MemberSpec& m : second) {
    StructRow& r = ctx.structs.rows[next++];
    std::memcpy(r.name.data(), m.name, 1);
    r.size = m.size;
    r.flags = STRUCT_UNION_MEMBER;
    r.countOrOffset = 2;
    ++head.countOrOffset;
  }
  head.size = 10;
  ctx.structs.rowCount = next;
  Bytes bytes = instance({"TWO"});
  EXPECT_EQ(bytes.size(), 10u);
  EXPECT_EQ(firstPassEnd, 0x20Au);
  EXPECT_EQ(symbolValue(label + ".C"), 0x202u);
  EXPECT_EQ(symbolValue(label + ".Q"), 0x202u);
}

TEST_F(StructureInstance, InstanceWithoutALabelDefinesNoMembers) {
  std::uint16_t before = ctx.symbols.symbolCount;
  ctx.currentLoctr() = 0x100;
  statement("", "ST", {"POINT"});
  instantiateStructure(ctx);
  EXPECT_EQ(ctx.symbols.symbolCount, before);
  EXPECT_EQ(ctx.currentLoctr(), 0x104u);
}

}  // namespace
}  // namespace velox
