// .MODEL, .CODE, .DATA, .STACK, alignment, ORG/ORGNF, .START and .EXIT.
#include <gtest/gtest.h>

#include "directives/handlers.h"
#include "unit/directives/directive_test_support.h"

namespace velox::test {
namespace {

// The handlers share the flags and the counters in ctx.segments, and currentLoctr() answers
// whichever counter is in use. The order of calls therefore matters: .MODEL comes before .CODE or
// .DATA, and these before ORG.
class Segments : public ::testing::Test, public DirectiveTest {
 protected:
  // The kind goes into the operand slot as statement processing would leave it; the name is only
  // the matching text.
  void model(std::int64_t kind) {
    statement("", ".MODEL", {kind == 0 ? "TINY" : "SMALL"});
    operand1(OP_IMM, kind);
    setModel(ctx);
  }
  // Also serves as a restart within a test: .MODEL TINY sets the code counter back to 100h and
  // .CODE makes it current. It leaves 0 in the first operand slot.
  void tinyWithCode() {
    model(0);
    statement("", ".CODE");
    selectCodeSegment(ctx);
  }
};

TEST_F(Segments, ModelChoosesOutputAndCounters) {
  finalPass();
  model(1);
  EXPECT_EQ(ctx.segments.outputKind, OUTPUT_OBJ);
  // An object starts at 0; a .COM program starts at 100h, where DOS loads it behind the program
  // segment prefix.
  EXPECT_EQ(ctx.segments.codeLoctr, 0u);
  EXPECT_EQ(ctx.segments.segmentFlags & SEG_MODEL, SEG_MODEL);
  model(0);
  EXPECT_EQ(ctx.segments.outputKind, OUTPUT_COM);
  EXPECT_EQ(ctx.segments.codeLoctr, 0x100u);

  // The models accepted above have set the model flag. It is cleared so that the last check can
  // tell whether the refused one sets it.
  ctx.segments.segmentFlags = 0;
  statement("", ".MODEL", {"HUGE"});
  operand1(OP_IMM, 5);
  setModel(ctx);
  EXPECT_EQ(lastMessage(), 0x8Eu);
  // The refused value is stored all the same; the model flag staying clear is what marks the
  // failure.
  EXPECT_EQ(ctx.segments.outputKind, 5);
  EXPECT_EQ(ctx.segments.segmentFlags & SEG_MODEL, 0);
}

TEST_F(Segments, CodeAndDataSwitchTheCounter) {
  finalPass();
  statement("", ".CODE");
  selectCodeSegment(ctx);
  EXPECT_EQ(lastMessage(), 0x7Cu);
  // .CODE without a model is reported and marks no segment as used or current.
  EXPECT_EQ(ctx.segments.segmentFlags, 0);

  ctx.diag = DiagState{};
  model(1);
  selectCodeSegment(ctx);
  // A value only the code counter holds. The data counter is set to 6 later, and 20h must come
  // back when .CODE is selected again.
  ctx.currentLoctr() = 0x20;
  statement("", ".DATA");
  selectDataSegment(ctx);
  EXPECT_EQ(lastMessage(), 0u);
  // Compares addresses, not values: the call answers a reference, so writing through it changes
  // the counter of the current segment.
  EXPECT_EQ(&ctx.currentLoctr(), &ctx.segments.dataLoctr);
  // Only one segment is current at a time, while the marks for used segments add up.
  EXPECT_EQ(ctx.segments.segmentFlags, SEG_MODEL | SEG_CODE_USED | SEG_DATA_USED | SEG_DATA_CURRENT);
  ctx.currentLoctr() = 6;
  selectCodeSegment(ctx);
  EXPECT_EQ(ctx.currentLoctr(), 0x20u);
  EXPECT_EQ(ctx.segments.segmentFlags, SEG_MODEL | SEG_CODE_USED | SEG_DATA_USED | SEG_CODE_CURRENT);
}

// finalPass() is not called, so the error comes in the first pass. The switch takes place
// regardless, and what follows is counted in the data segment.
TEST_F(Segments, DataInAComProgramIsReportedInPassOneAndStillSwitches) {
  model(0);
  statement("", ".DATA");
  selectDataSegment(ctx);
  EXPECT_EQ(lastMessage(), 0x7Au);
  EXPECT_EQ(&ctx.currentLoctr(), &ctx.segments.dataLoctr);
}

TEST_F(Segments, StackSizes) {
  struct StackCase {
    const char* text;
    std::uint16_t size;
    unsigned message;
  } cases[] = {{"", 256, 0}, {"100", 100, 0}, {"65", 68, 0}, {"64", 64, 0}, {"63", 512, 0x79},
               {"0FFFCH", 0xFFFC, 0}, {"0FFFEH", 0xFFFC, 0}, {"0FFFFH", 512, 0x79}};
  finalPass();
  model(0);
  // 512 is in no accepted case, so finding it afterwards shows that a refused size left the old
  // one alone.
  ctx.segments.stackSize = 512;
  // Sizes are rounded up to a multiple of four, so 65 becomes 68. 0FFFEH would round to 10000h,
  // which 16 bits cannot hold, and ends at FFFCh. 64 is the smallest size accepted, and no operand
  // means 256.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ctx.diag = DiagState{};
    statement("", ".STACK", {c.text});
    declareStack(ctx);
    EXPECT_EQ(ctx.segments.stackSize, c.size);
    EXPECT_EQ(lastMessage(), c.message);
    EXPECT_NE(ctx.segments.segmentFlags & SEG_STACK, 0);
    // A refused size has left 512 in place, so only an accepted one needs undoing.
    if (c.message == 0) ctx.segments.stackSize = 512;
  }
}

TEST_F(Segments, AlignmentPadsWithNops) {
  struct AlignCase {
    const char* name;
    std::uint32_t alignment;
    std::uint32_t at;
    std::uint32_t pad;
    unsigned message;
  } cases[] = {{".EVEN at 101h", 2, 0x101, 1, 0},   {".PARA at 100h", 16, 0x100, 0, 0},
               {".PAGE at 102h", 512, 0x102, 254, 0}, {".ALIGN 8192", 8192, 0x101, 0, 0x15},
               {".ALIGN 1", 1, 0x101, 0, 0x15},      {".ALIGN 3 at 102h", 3, 0x102, 1, 0},
               {".ALIGN 3 at 101h", 3, 0x101, 0, 0}};
  finalPass();
  // For .PAGE at 102h the next multiple of 512 is 200h, which takes 254 bytes. Alignments of 1 and
  // 8192 are refused with 15h, and the counter stays.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ctx.diag = DiagState{};
    setLoctr(c.at);
    alignLocation(ctx, c.alignment);
    EXPECT_EQ(loctr(), c.at + c.pad);
    // The round brackets matter: they ask for c.pad bytes of 90h, while braces would make a list
    // of two bytes.
    EXPECT_EQ(takeBytes(), Bytes(c.pad, 0x90));
    EXPECT_EQ(lastMessage(), c.message);
  }
}

TEST_F(Segments, OrgAndOrgnf) {
  finalPass();
  statement("", "ORG", {"200H"});
  operand1(OP_IMM, 0x200);
  setOrigin(ctx, true);
  EXPECT_EQ(lastMessage(), 0x52u) << "before any segment";
  EXPECT_EQ(ctx.segments.codeLoctr, 0x100u);

  ctx.diag = DiagState{};
  tinyWithCode();
  operand1(OP_IMM, 0x200);  // .MODEL left its own operand there
  setOrigin(ctx, true);
  // ORG fills the gap: from 100h to 200h it takes 100h NOPs.
  EXPECT_EQ(takeBytes(), Bytes(0x100, 0x90));
  EXPECT_EQ(ctx.segments.codeLoctr, 0x200u);

  tinyWithCode();
  operand1(OP_IMM, 0x200);
  // False selects ORGNF, which moves the counter and stores nothing.
  setOrigin(ctx, false);
  EXPECT_EQ(takeBytes(), Bytes{});
  EXPECT_EQ(ctx.segments.codeLoctr, 0x200u);

  tinyWithCode();
  // Zero is below the starting 100h, but it is taken as the origin of the image and nothing is
  // filled.
  operand1(OP_IMM, 0);
  setOrigin(ctx, true);
  EXPECT_EQ(ctx.segments.codeLoctr, 0u) << "an image for offset 0";
  EXPECT_EQ(takeBytes(), Bytes{});

  tinyWithCode();
  setLoctr(0x180);
  operand1(OP_IMM, 0x150);
  setOrigin(ctx, true);
  // Going back is reported, yet the counter still moves to 150h. There is no gap to fill, so no
  // bytes appear.
  EXPECT_EQ(lastMessage(), 0x62u);
  EXPECT_EQ(ctx.segments.codeLoctr, 0x150u);
  EXPECT_EQ(takeBytes(), Bytes{});

  ctx.diag = DiagState{};
  tinyWithCode();
  operand1(OP_IMM, 0x10000);
  setOrigin(ctx, false);
  EXPECT_EQ(lastMessage(), 0x91u);
  // In 16-bit mode the counter cannot take 10000h, so the statement leaves it where it was.
  EXPECT_EQ(ctx.segments.codeLoctr, 0x100u);
  ctx.diag = DiagState{};
  ctx.cpu.mode32 = true;
  // The operand slot still holds 10000h; only the mode has changed, so the limit lifted is the
  // 16-bit one.
  setOrigin(ctx, false);
  EXPECT_EQ(lastMessage(), 0u);
  EXPECT_EQ(ctx.segments.codeLoctr, 0x10000u);
}

// Nothing may move the counter past what the output holds: 64 KB in a .COM image, FFFFFFFFh in
// any output. Such a statement is an error and generates nothing.
TEST_F(Segments, OriginAndAlignmentStayWithinTheOutput) {
  struct OriginCase {
    const char* name;
    int model;
    bool fill;
    std::int64_t origin;
    std::uint32_t loctrAfter;
    unsigned message;
  } cases[] = {
      {"ORG 10000h ends a .COM image", 0, true, 0x10000, 0x10000, 0},
      {"ORG 10001h is past it", 0, true, 0x10001, 0x100, 0x1A},
      {"ORGNF 100000h is past it", 0, false, 0x100000, 0x100, 0x1A},
      {"ORG 100000000h in an object", 1, true, 0x100000000, 0, 0x17},
      {"ORG FFFFFFFFh in an object", 1, false, 0xFFFFFFFF, 0xFFFFFFFF, 0},
      {"ORGNF -1", 1, false, -1, 0, 0x17},
  };
  // A refused origin leaves the counter at the start of its model, 100h or 0. FFFFFFFFh is
  // accepted in an object, but -1 is refused: the operand is judged as a signed 64-bit value
  // before it is cut to 32 bits.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both passes must leave the same counter, for refused statements too, or labels would move
    // between them.
    for (std::uint8_t pass : {PASS_FIRST, PASS_FINAL}) {
      ctx.driver.pass = pass;
      ctx.diag = DiagState{};
      model(c.model);
      statement("", ".CODE");
      selectCodeSegment(ctx);
      ctx.cpu.mode32 = true;  // .PMODE: no 16-bit limit
      statement("", c.fill ? "ORG" : "ORGNF", {"X"});
      operand1(OP_IMM, c.origin);
      setOrigin(ctx, c.fill);
      EXPECT_EQ(ctx.segments.codeLoctr, c.loctrAfter);
      if (pass == PASS_FINAL) {
        EXPECT_EQ(lastMessage(), c.message);
        std::size_t filled = ctx.listing.codeLength;
        // An accepted ORG fills from the start of the model: up to 10000h in a .COM image that is
        // FF00h bytes. ORGNF and refused statements store none.
        EXPECT_EQ(filled, c.message == 0 && c.fill ? c.loctrAfter - (c.model == 0 ? 0x100u : 0u) : 0u);
      } else {
        EXPECT_EQ(ctx.listing.codeLength, 0u) << "pass 1 stores nothing";
      }
      // Empties the buffer, so that the length read in the next round counts only that round's
      // bytes.
      takeBytes();
    }
  }
  ctx.cpu.mode32 = false;
}

TEST_F(Segments, AlignmentPastTheEndOfTheOutputIsRefused) {
  finalPass();
  tinyWithCode();
  // FFF1h needs 15 bytes to reach 10000h. That is exactly the end of the image, which is still
  // allowed.
  setLoctr(0xFFF1);
  alignLocation(ctx, 16);
  EXPECT_EQ(loctr(), 0x10000u) << "the last paragraph of a .COM image";
  EXPECT_EQ(takeBytes(), Bytes(15, 0x90));
  // One past the end already, and the next multiple of 4096 would be 11000h.
  setLoctr(0x10001);
  alignLocation(ctx, 4096);
  EXPECT_EQ(lastMessage(), 0x1Au);
  EXPECT_EQ(loctr(), 0x10001u);
  EXPECT_EQ(takeBytes(), Bytes{});
  ctx.diag = DiagState{};
  model(1);
  statement("", ".CODE");
  selectCodeSegment(ctx);
  // The next multiple of 16 would be 100000000h, which a 32-bit counter would show as 0.
  setLoctr(0xFFFFFFF1);
  alignLocation(ctx, 16);
  EXPECT_EQ(lastMessage(), 0x17u) << "the counter would wrap";
  EXPECT_EQ(loctr(), 0xFFFFFFF1u);
  EXPECT_EQ(takeBytes(), Bytes{});
}

TEST_F(Segments, StartEmitsTheStubAt100hWithTheProgramSize) {
  finalPass();
  // The program size is the code size of the first pass plus the stack: 11Ah + 200h = 31Ah.
  ctx.driver.firstPassCodeSize = 0x11A;
  ctx.segments.stackSize = 0x200;
  model(0);
  statement("", ".START");
  emitStartCode(ctx);
  Bytes expected(START_STUB.begin(), START_STUB.end());
  // The stub holds the size in two places, low byte first, so 31Ah is written as 1A 03 at offsets
  // 6 and 19.
  expected[6] = expected[19] = 0x1A;
  expected[7] = expected[20] = 0x03;
  EXPECT_EQ(takeBytes(), expected) << "the listing shows what the image holds";
  // The stub is 21 bytes long, 15h, so the counter goes from 100h to 115h.
  EXPECT_EQ(ctx.segments.codeLoctr, 0x115u);
  EXPECT_NE(ctx.segments.segmentFlags & SEG_START, 0);

  // Not at 100h: reported, nothing emitted.
  emitStartCode(ctx);
  EXPECT_EQ(lastMessage(), 0x5Au);
  EXPECT_EQ(takeBytes(), Bytes{});
  EXPECT_EQ(ctx.segments.codeLoctr, 0x115u);

  // With /s the image keeps zero immediates.
  ctx.options.syntaxOnly = true;
  // The counter must be put back first, since the stub is emitted only at 100h.
  ctx.segments.codeLoctr = 0x100;
  emitStartCode(ctx);
  EXPECT_EQ(takeBytes(), Bytes(START_STUB.begin(), START_STUB.end()));
}

TEST_F(Segments, StartAfterBytesThatModelSetBackIsNotAtTheStart) {
  for (std::uint8_t pass : {PASS_FIRST, PASS_FINAL}) {
    SCOPED_TRACE(int{pass});
    ctx.driver.pass = pass;
    // New segment state in each round, so that the final pass does not inherit what .MODEL and
    // .START left in pass 1.
    ctx.segments = SegmentState{};
    ctx.diag = DiagState{};
    setLoctr(0x103);  // DB 1,2,3 before .MODEL
    model(0);
    // The counter alone looks right for .START here, so the refusal has to rest on the bytes that
    // came before .MODEL.
    EXPECT_EQ(ctx.segments.codeLoctr, 0x100u);
    statement("", ".START");
    emitStartCode(ctx);
    EXPECT_EQ(lastMessage(), 0x5Au);
    EXPECT_EQ(ctx.diag.errorCount, 1) << "reported in both passes";
    EXPECT_EQ(takeBytes(), Bytes{});
    EXPECT_EQ(ctx.segments.codeLoctr, 0x100u);
  }
}

TEST_F(Segments, ExitWithAndWithoutCode) {
  finalPass();
  setLoctr(0x115);
  statement("", ".EXIT");
  emitExitCode(ctx);
  // MOV AH,4Ch and INT 21h, the DOS call that ends a program; without an exit code AL is left as
  // it is.
  EXPECT_EQ(takeBytes(), (Bytes{0xB4, 0x4C, 0xCD, 0x21}));
  EXPECT_EQ(loctr(), 0x119u);

  statement("", ".EXIT", {"3"});
  emitExitCode(ctx);
  // With a code the first instruction becomes MOV AX,4C03h, stored low byte first, so the code
  // comes before 4C and the statement is one byte longer.
  EXPECT_EQ(takeBytes(), (Bytes{0xB8, 0x03, 0x4C, 0xCD, 0x21}));
  EXPECT_EQ(loctr(), 0x11Eu);

  statement("", ".EXIT", {"-1"});
  emitExitCode(ctx);
  // The exit code is one byte, so -1 becomes FF.
  EXPECT_EQ(takeBytes(), (Bytes{0xB8, 0xFF, 0x4C, 0xCD, 0x21}));
}

}  // namespace
}  // namespace velox::test
