// PROC with USES, the restore sequence before each return, ENDP and .NORET.
#include <gtest/gtest.h>

#include "directives/handlers.h"
#include "symbols/symbol_table.h"
#include "unit/directives/directive_test_support.h"

namespace velox::test {
namespace {

// Checks PROC, the restore sequence and ENDP through the state they share in ctx.procs: PROC
// records the pops its USES list needs, each return replays them, and ENDP closes the procedure.
class Procedures : public ::testing::Test, public DirectiveTest {
 protected:
  void SetUp() override {
    finalPass();
    // Puts the context where .MODEL and .CODE would have left it, so that PROC runs inside a code
    // segment without those handlers being called.
    ctx.segments.segmentFlags = SEG_MODEL | SEG_CODE_USED | SEG_CODE_CURRENT;
  }
  // Opens procedure P with the given operands; answers the entry bytes.
  Bytes open(std::initializer_list<std::string_view> operands) {
    statement("P", "PROC", operands);
    beginProc(ctx);
    return takeBytes();
  }
  // Stands for a RET statement, but runs only the restore step, so the bytes hold the pops and no
  // return opcode.
  Bytes ret() {
    emitRestoreSequence(ctx);
    return takeBytes();
  }
};

// One USES list with its expected bytes. Entry follows the order of the items and exit reverses
// it: AX, ES is saved as 50 06 and restored as 07 58.
struct UsesCase {
  const char* name;
  std::uint16_t cpuMask;
  bool mode32;
  bool popadFix;
  std::vector<std::string_view> items;
  Bytes entry;
  Bytes exit;
  // Zero when the whole list is accepted. A nonzero number does not mean that no bytes were
  // emitted: EBX on an 8086 is reported with 80h and still saved.
  unsigned message;
};

TEST_F(Procedures, UsesItemsSaveAndRestore) {
  // A later processor keeps the bits of the earlier ones: 0017h for the 386 contains the 0003h of
  // the 186.
  const std::uint16_t cpu8086 = 0x0001, cpu186 = 0x0003, cpu386 = 0x0017;
  const UsesCase cases[] = {
      {"AX and ES", cpu8086, false, false, {"AX", "ES"}, {0x50, 0x06}, {0x07, 0x58}, 0},
      {"BX CX DX BP SI DI DS", cpu8086, false, false, {"BX", "CX", "DX", "BP", "SI", "DI", "DS"},
       {0x53, 0x51, 0x52, 0x55, 0x56, 0x57, 0x1E}, {0x1F, 0x5F, 0x5E, 0x5D, 0x5A, 0x59, 0x5B}, 0},
      {"EAX in 16-bit mode", cpu386, false, false, {"EAX"}, {0x66, 0x50}, {0x66, 0x58}, 0},
      {"EAX in 32-bit mode", cpu386, true, false, {"EAX"}, {0x50}, {0x58}, 0},
      {"ESP is accepted", cpu386, false, false, {"ESP"}, {0x66, 0x54}, {0x66, 0x5C}, 0},
      {"EBX before .386 is reported and saved", cpu8086, false, false, {"EBX"}, {0x66, 0x53}, {0x66, 0x5B}, 0x80},
      {"FS", cpu386, false, false, {"FS"}, {0x0F, 0xA0}, {0x0F, 0xA1}, 0},
      {"GS", cpu386, false, false, {"GS"}, {0x0F, 0xA8}, {0x0F, 0xA9}, 0},
      {"ALL", cpu186, false, false, {"ALL"}, {0x60}, {0x61}, 0},
      {"ALLF", cpu186, false, false, {"ALLF"}, {0x60, 0x9C}, {0x9D, 0x61}, 0},
      {"ALLD with the POPAD fix", cpu386, false, true, {"ALLD"}, {0x66, 0x60}, {0x66, 0x61, 0x90}, 0},
      {"ALLD in 32-bit mode", cpu386, true, false, {"ALLD"}, {0x60}, {0x61}, 0},
      {"ALLDF", cpu386, false, false, {"ALLDF"}, {0x66, 0x60, 0x66, 0x9C}, {0x66, 0x9D, 0x66, 0x61}, 0},
      // The POPAD fix puts its NOP after every POPAD, this one included.
      {"ALLDF with the POPAD fix", cpu386, false, true, {"ALLDF"}, {0x66, 0x60, 0x66, 0x9C},
       {0x66, 0x9D, 0x66, 0x61, 0x90}, 0},
      {"ALL before .186 is skipped", cpu8086, false, false, {"ALL", "SI"}, {0x56}, {0x5E}, 0x7D},
      {"ALLD before .386 is skipped", cpu186, false, false, {"ALLD", "DI"}, {0x57}, {0x5F}, 0x80},
      {"AL stops the list", cpu8086, false, false, {"AX", "AL", "BX"}, {0x50}, {0x58}, 0x23},
      {"SP stops the list", cpu8086, false, false, {"SP"}, {}, {}, 0x23},
      {"SS stops the list", cpu8086, false, false, {"SS"}, {}, {}, 0x23},
      {"CS stops the list", cpu8086, false, false, {"CS"}, {}, {}, 0x23},
      {"an unknown name stops the list", cpu8086, false, false, {"DX", "NOSUCH", "BX"}, {0x52}, {0x5A}, 0x21},
  };
  // A stopped list keeps the items before the stop: AX, AL, BX saves and restores AX alone. A
  // skipped item lets the rest go on: ALL, SI on an 8086 still saves SI.
  for (const UsesCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Both resets are needed in each round: an old message would be read as this case's result,
    // and a procedure still open would make PROC report 57h.
    ctx.diag = DiagState{};
    ctx.procs.insideProc = false;
    ctx.cpu.cpuMask = c.cpuMask;
    ctx.cpu.mode32 = c.mode32;
    ctx.cpu.popadFix = c.popadFix;
    statement("P", "PROC", {"NEAR", "USES"});
    // NEAR and USES fill the first two operands, so the items start at the third.
    int index = FIELD_OPERAND3;
    for (std::string_view item : c.items) ctx.fields().set(index++, item);
    setLoctr(0x100);
    beginProc(ctx);
    EXPECT_EQ(takeBytes(), c.entry);
    EXPECT_EQ(loctr(), 0x100 + c.entry.size());
    EXPECT_EQ(lastMessage(), c.message);
    // Must follow beginProc of the same case, which builds the sequence that is replayed here.
    EXPECT_EQ(ret(), c.exit);
  }
}

TEST_F(Procedures, UnknownItemIsNamedOnTheConsole) {
  t.takeConsole();
  open({"NEAR", "USES", "FOO"});
  EXPECT_EQ(lastMessage(), 0x21u);
  std::string console = t.takeConsole();
  // Only the last three characters are compared, so the wording before the name may change.
  EXPECT_EQ(console.substr(console.size() - 3), "FOO");
}

TEST_F(Procedures, RestoreSequenceComesBeforeEveryReturn) {
  EXPECT_EQ(open({"NEAR", "USES", "AX", "ES"}), (Bytes{0x50, 0x06}));
  // Moved away from the entry code so that the two restore bytes show on their own: 200h becomes
  // 202h.
  setLoctr(0x200);
  EXPECT_EQ(ret(), (Bytes{0x07, 0x58}));
  EXPECT_EQ(loctr(), 0x202u);
  EXPECT_EQ(ret(), (Bytes{0x07, 0x58})) << "a second RET restores again";
  // ENDP is accepted without a message because a restore sequence has run since PROC; EndpChecks
  // shows the 72h that comes otherwise.
  statement("P", "ENDP");
  endProc(ctx);
  EXPECT_EQ(lastMessage(), 0u);
  EXPECT_EQ(ret(), Bytes{}) << "outside the procedure";

  // A later procedure without USES restores nothing.
  open({"NEAR"});
  EXPECT_EQ(ret(), Bytes{});
}

// Labels after a return are right only if both passes advance alike: three one-byte pops take the
// counter from 300h to 303h in pass 1, although no byte is stored.
TEST_F(Procedures, FirstPassAdvancesByTheSameCount) {
  ctx.driver.pass = PASS_FIRST;
  open({"NEAR", "USES", "AX", "BX", "DS"});
  setLoctr(0x300);
  emitRestoreSequence(ctx);
  EXPECT_EQ(loctr(), 0x303u);
  EXPECT_EQ(takeBytes(), Bytes{});
}

TEST_F(Procedures, UsesListLongerThanTheRestoreSequenceIsRefused) {
  ctx.cpu.cpuMask = 0x0017;
  // Each 32-bit register in 16-bit mode needs two restore bytes: fifteen fit, the sixteenth not.
  statement("P", "PROC", {"NEAR", "USES"});
  const char* registers[] = {"EAX", "EBX", "ECX", "EDX", "ESI", "EDI", "EBP", "ESP"};
  // The eight names are used twice. Item index 14 is 14 % 8 = 6, EBP, the last one to fit; index
  // 15 is ESP, the refused one.
  for (int i = 0; i < 16; ++i) ctx.fields().set(FIELD_OPERAND3 + i, registers[i % 8]);
  setLoctr(0x100);
  beginProc(ctx);
  EXPECT_EQ(lastMessage(), 0x90u);
  // Fifteen items of two bytes each, a 66h prefix and the pop. The count is in bytes, not in
  // registers.
  EXPECT_EQ(ctx.procs.restoreCount, 30);
  Bytes entry = takeBytes();
  EXPECT_EQ(entry.size(), 30u) << "the refused item pushes nothing";
  Bytes exit = ret();
  ASSERT_EQ(exit.size(), 30u);
  EXPECT_EQ(exit[0], 0x66);
  EXPECT_EQ(exit[1], 0x5D) << "the last register saved (EBP) comes back first";
}

TEST_F(Procedures, EndpChecks) {
  open({"NEAR"});
  statement("P", "ENDP");
  endProc(ctx);
  EXPECT_EQ(lastMessage(), 0x72u) << "no RET";
  // A missing return leaves the procedure open. The next step relies on this: its PROC is then one
  // inside a procedure.
  EXPECT_TRUE(ctx.procs.insideProc);

  ctx.diag = DiagState{};
  open({"NEAR"});
  EXPECT_EQ(lastMessage(), 0x57u) << "PROC inside a procedure";

  ctx.diag = DiagState{};
  // Counts as the return, so that 72h does not come up and the wrong name Q is what ENDP reports.
  emitRestoreSequence(ctx);
  statement("Q", "ENDP");
  endProc(ctx);
  EXPECT_EQ(lastMessage(), 0x93u);
  // Unlike a missing return, a wrong name still closes the procedure.
  EXPECT_FALSE(ctx.procs.insideProc);

  ctx.diag = DiagState{};
  // The ENDP before has closed the procedure, so this one has neither a label nor anything to end.
  statement("", "ENDP");
  endProc(ctx);
  EXPECT_EQ(lastMessage(), 0x75u);
}

TEST_F(Procedures, ProcNeedsNearOrFar) {
  open({});
  EXPECT_EQ(lastMessage(), 0x77u);
  // The procedure is opened in spite of the error, so the flag has to be cleared by hand before
  // the next PROC.
  EXPECT_TRUE(ctx.procs.insideProc);
  ctx.procs.insideProc = false;
  ctx.diag = DiagState{};
  EXPECT_EQ(open({"FAR", "AX"}), Bytes{});
  EXPECT_EQ(lastMessage(), 0x23u);
  // A second operand other than USES carries no pass mark: pass 1 reports it too.
  ctx.procs.insideProc = false;
  ctx.diag = DiagState{};
  ctx.driver.pass = PASS_FIRST;
  open({"NEAR", "AX"});
  EXPECT_EQ(lastMessage(), 0x23u);
  EXPECT_EQ(ctx.diag.errorCount, 1);
}

TEST_F(Procedures, NoretRestoresWithoutReturn) {
  open({"NEAR", "USES", "SI", "DI"});
  statement("", ".NORET");
  noRet(ctx);
  // The saved registers come back in reverse, DI as 5F and then SI as 5E, with no return opcode
  // after them.
  EXPECT_EQ(takeBytes(), (Bytes{0x5F, 0x5E}));
  statement("P", "ENDP");
  endProc(ctx);
  // .NORET satisfies the check for a return, so ENDP has nothing to report.
  EXPECT_EQ(lastMessage(), 0u);
  EXPECT_FALSE(ctx.procs.insideProc);
}

TEST_F(Procedures, ProcLabelGetsItsSegmentMark) {
  // The label must be in the table before PROC runs, because PROC adds its mark to an existing
  // record.
  defineSymbol(ctx, "P", 0x100);
  ASSERT_TRUE(lookupSymbol(ctx, "P"));
  ctx.symbols.records[ctx.symbols.lastFoundSymbol].classBits = OP_NEAR | OP_MEM;
  open({"NEAR"});
  // Looked up again because the index of the last symbol found is shared state that beginProc may
  // have moved.
  ASSERT_TRUE(lookupSymbol(ctx, "P"));
  // The code segment bit is added and the near and memory bits stay.
  EXPECT_EQ(ctx.symbols.records[ctx.symbols.lastFoundSymbol].classBits, OP_CODESEG | OP_NEAR | OP_MEM);
}

}  // namespace
}  // namespace velox::test
