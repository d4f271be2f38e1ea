/*
 * Checks how STRUCT blocks in source text become rows of the structure table. A structure takes
 * one header row followed by one row for each member, and its errors show in the messages and in
 * the row count. The label in front of STRUCT is defined as a symbol before declareStructure runs,
 * so tests that go on to a second block call defineLabel first. nextMnemonic then shows which line
 * is read next, and so how much of the block was consumed.
 */
#include <gtest/gtest.h>

#include "core/run_end.h"
#include "structures_test_support.h"

namespace velox {
namespace {

using test::StructureTest;

class StructureDeclaration : public ::testing::Test, public StructureTest {};

TEST_F(StructureDeclaration, PointWithTwoWords) {
  std::uint16_t symbolsBefore = ctx.symbols.symbolCount;
  std::uint32_t nameSpaceBefore = ctx.symbols.nameSpaceNext;
  declare("POINT STRUCT\nX WORD\nY WORD\nPOINT ENDS\n NOP\n");
  EXPECT_EQ(errors(), 0);
  ASSERT_EQ(ctx.structs.rowCount, 3u);
  EXPECT_EQ(row(0).nameView(), "POINT");
  EXPECT_EQ(row(0).size, 4);
  // In a header row this field is the number of members; in a member row it is the offset.
  EXPECT_EQ(row(0).countOrOffset, 2);
  EXPECT_EQ(row(1).nameView(), "X");
  EXPECT_EQ(row(1).countOrOffset, 0);
  EXPECT_EQ(row(2).nameView(), "Y");
  EXPECT_EQ(row(2).size, 2);
  EXPECT_EQ(row(2).countOrOffset, 2);
  // The structure name is not a symbol: the label the driver defined is given back.
  EXPECT_EQ(ctx.symbols.symbolCount, symbolsBefore);
  EXPECT_EQ(ctx.symbols.nameSpaceNext, nameSpaceBefore);
  EXPECT_FALSE(lookupSymbol(ctx, "POINT"));
  EXPECT_EQ(nextMnemonic(), "NOP");
}

TEST_F(StructureDeclaration, UnionMembersShareTheirOffset) {
  declare("S STRUCT\nA BYTE\n UNION\nB WORD\nM DWORD\n ENDU\nD BYTE\n ENDS\n");
  EXPECT_EQ(errors(), 0);
  ASSERT_EQ(ctx.structs.rowCount, 5u);
  // A takes 1 byte and the union as much as its largest member, M with 4. D therefore lies at 1 +
  // 4 = 5 and the size is 6.
  EXPECT_EQ(row(0).size, 6);
  const std::pair<const char*, int> offsets[] = {{"A", 0}, {"B", 1}, {"M", 1}, {"D", 5}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(row(i + 1).nameView(), offsets[i].first);
    EXPECT_EQ(row(i + 1).countOrOffset, offsets[i].second) << offsets[i].first;
  }
  EXPECT_FALSE(row(1).isUnionMember());
  EXPECT_TRUE(row(2).isUnionMember());
  EXPECT_TRUE(row(3).isUnionMember());
  EXPECT_FALSE(row(4).isUnionMember());
}

TEST_F(StructureDeclaration, IndentedMembersSizesAndDup) {
  declare("REC STRUCT\n  X WORD\n  F FWORD\n  Q QWORD\n  BUF DUP 10\n  D DWORD\n  ENDS\n");
  EXPECT_EQ(errors(), 0);
  ASSERT_EQ(ctx.structs.rowCount, 6u);
  EXPECT_EQ(row(0).size, 2 + 6 + 8 + 10 + 4);
  EXPECT_EQ(row(1).nameView(), "X");
  EXPECT_EQ(row(4).nameView(), "BUF");
  EXPECT_EQ(row(4).size, 10);
  // D follows X, F, Q and BUF: 2 + 6 + 8 + 10 = 26. DUP 10 counts as ten bytes.
  EXPECT_EQ(row(5).countOrOffset, 26);
}

// UNION, ENDU and ENDS stand here where a member name would, and must still act as keywords. The
// size is 1 + 2 = 3, because C shares its offset with the larger B.
TEST_F(StructureDeclaration, KeywordsAloneInTheFirstColumn) {
  declare("S STRUCT\nA BYTE\nUNION\nB WORD\nC BYTE\nENDU\nENDS\n NOP\n");
  EXPECT_EQ(errors(), 0);
  EXPECT_EQ(row(0).size, 3);
  EXPECT_EQ(nextMnemonic(), "NOP");
}

TEST_F(StructureDeclaration, TwoStructuresFollowEachOther) {
  declare("A STRUCT\nX BYTE\n ENDS\nB STRUCT\nY WORD\nZ WORD\n ENDS\n");
  // Reading the mnemonic also loads the second STRUCT line, so this must come before defineLabel
  // and declareStructure. A fills rows 0 and 1, which puts the header of B in row 2.
  EXPECT_EQ(nextMnemonic(), "STRUCT");
  defineLabel(ctx);
  declareStructure(ctx);
  EXPECT_EQ(errors(), 0);
  ASSERT_EQ(ctx.structs.rowCount, 5u);
  EXPECT_EQ(row(2).nameView(), "B");
  EXPECT_EQ(row(2).size, 4);
}

// One bad member drops the whole structure, the valid A included. The rest of the block is still
// consumed up to ENDS, so C WORD causes no second error and NOP comes next.
TEST_F(StructureDeclaration, UnknownTypeDiscardsTheStructure) {
  declare("S STRUCT\nA BYTE\nB LONG\nC WORD\n ENDS\n NOP\n");
  EXPECT_EQ(lastMessage(), 0x1Du);
  EXPECT_EQ(errors(), 1);
  EXPECT_EQ(ctx.structs.rowCount, 0u);
  EXPECT_EQ(nextMnemonic(), "NOP");
}

TEST_F(StructureDeclaration, DupWithoutAConstantIsAnUnknownType) {
  declare("S STRUCT\nA DUP AX\n ENDS\n");
  EXPECT_EQ(lastMessage(), 0x1Du);
  EXPECT_EQ(ctx.structs.rowCount, 0u);
}

// Unlike an unknown type, a duplicate name does not consume its block. The first structure keeps
// its two rows.
TEST_F(StructureDeclaration, DuplicateNameLeavesTheLinesToTheDriver) {
  declare("S STRUCT\nA BYTE\n ENDS\nS STRUCT\nB WORD\n ENDS\n");
  EXPECT_EQ(nextMnemonic(), "STRUCT");
  defineLabel(ctx);
  declareStructure(ctx);
  EXPECT_EQ(lastMessage(), 0x26u);
  EXPECT_EQ(ctx.structs.rowCount, 2u);
  EXPECT_EQ(nextMnemonic(), "WORD");  // the member line is an ordinary statement now
}

// ENDS closes the structure despite the missing ENDU. The row of B remains, but its 2 bytes are
// not in the size, because a union is added only when it is closed.
TEST_F(StructureDeclaration, EndsInsideAUnion) {
  declare("S STRUCT\nA BYTE\n UNION\nB WORD\n ENDS\n");
  EXPECT_EQ(lastMessage(), 0x58u);
  ASSERT_EQ(ctx.structs.rowCount, 3u);
  EXPECT_EQ(row(0).size, 1);  // the open union adds nothing
}

TEST_F(StructureDeclaration, EndOfSourceInsideTheDeclaration) {
  declare("S STRUCT\nA BYTE\nB WORD\n");
  EXPECT_EQ(lastMessage(), 0x18u);
  EXPECT_EQ(ctx.structs.rowCount, 0u);
}

TEST_F(StructureDeclaration, NeedsAModelButProceeds) {
  // Takes the model away: this gives a message but does not stop the declaration, so header and
  // member are both stored.
  ctx.segments.segmentFlags = 0;
  declare("S STRUCT\nA BYTE\n ENDS\n");
  EXPECT_EQ(lastMessage(), 0x7Cu);
  EXPECT_EQ(ctx.structs.rowCount, 2u);
}

TEST_F(StructureDeclaration, OverlongNamesAreRefusedNotCut) {
  // 27 characters is the longest name accepted, for structures and members alike; 28 gives 59h and
  // leaves no rows behind.
  const std::string name27(27, 'N');
  declare(name27 + " STRUCT\n" + std::string(27, 'M') + " BYTE\n ENDS\n");
  EXPECT_EQ(errors(), 0);
  ASSERT_EQ(ctx.structs.rowCount, 2u);
  EXPECT_EQ(row(0).nameView(), name27);

  // Separate contexts, so the rows of the accepted structure do not count in the checks for zero
  // rows.
  StructureTest other;
  other.declare(std::string(28, 'L') + " STRUCT\nA BYTE\n ENDS\n NOP\n");
  EXPECT_EQ(other.lastMessage(), 0x59u);
  EXPECT_EQ(other.ctx.structs.rowCount, 0u);
  EXPECT_EQ(other.nextMnemonic(), "NOP");

  StructureTest member;
  member.declare("S STRUCT\n" + std::string(28, 'M') + " BYTE\n ENDS\n");
  EXPECT_EQ(member.lastMessage(), 0x59u);
  EXPECT_EQ(member.ctx.structs.rowCount, 0u);
}

TEST_F(StructureDeclaration, FinalPassSkipsTheBlock) {
  ctx.driver.pass = PASS_FINAL;
  // LONG would be an unknown type in the first pass. No error here shows that the member lines are
  // passed over unread.
  declare("S STRUCT\nA LONG\n ENDS\n NOP\n");
  EXPECT_EQ(errors(), 0);
  EXPECT_EQ(ctx.structs.rowCount, 0u);
  EXPECT_EQ(nextMnemonic(), "NOP");
}

TEST_F(StructureDeclaration, FullTableEndsTheRun) {
  // The header and A take the last two rows, so B is the member that overflows.
  ctx.structs.rowCount = STRUCT_CAPACITY - 2;  // room for a header and one member
  std::string source = "S STRUCT\nA BYTE\nB BYTE\n ENDS\n";
  // Without this flag the test would also pass if nothing were thrown, as the check in the handler
  // would never run.
  bool ended = false;
  try {
    declare(source);
  } catch (const RunEnd& end) {
    ended = true;
    EXPECT_EQ(end.exitStatus, 0x10) << "a run ended by a full table is no success";
  }
  EXPECT_TRUE(ended);
  EXPECT_EQ(lastMessage(), 0x10u);
  EXPECT_EQ(t.platform.console.find("2222222"), std::string::npos) << "no stray text";
}

TEST_F(StructureDeclaration, FullTableBeforeTheHeader) {
  // With no row left, the header itself cannot be stored, and the run ends before any member is
  // read.
  ctx.structs.rowCount = STRUCT_CAPACITY;
  EXPECT_THROW(declare("S STRUCT\nA BYTE\n ENDS\n"), RunEnd);
  EXPECT_EQ(lastMessage(), 0x10u);
}

}  // namespace
}  // namespace velox
