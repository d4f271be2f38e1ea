// Processor switches, mode flags and the fixed-form directives, reached through statement
// processing and the dispatcher as a source would reach them.
#include <gtest/gtest.h>

#include "diag/report.h"
#include "directives/dispatch.h"
#include "unit/encode/statement_runner.h"

namespace velox::test {
namespace {

// A new runner for each source keeps the mask of one case out of the next. The result is the mask
// left after the last line.
std::uint16_t maskAfter(const char* source) {
  StatementRunner r;
  r.run(source);
  return r.ctx.cpu.cpuMask;
}

// Coprocessor switches add to the mask: .286 gives 0007h and .287 makes it 0707h. A refused switch
// changes nothing, as .MMX under .486 shows, and going from .586 down to .486 drops the MMX bit
// again.
TEST(Processor, MaskDirectives) {
  const struct {
    const char* source;
    std::uint16_t mask;
  } cases[] = {
      {".186", 0x0003},          {".286", 0x0007},          {".286P", 0x000F},          {".386", 0x0017},
      {".386P", 0x003F},         {".486", 0x007F},          {".586", 0x00FF},           {".87", 0x0101},
      {".186\n.187", 0x0303},    {".286\n.287", 0x0707},    {".386\n.387", 0x0F17},     {".X86\n.8086", 0x0F01},
      {".586\n.MMX", 0x10FF},    {".586\n.MMX\n.486", 0x007F}, {".387", 0x0001},        {".486\n.MMX", 0x007F},
      {".387\n.386\n.87", 0x0117},
  };
  for (const auto& c : cases) EXPECT_EQ(maskAfter(c.source), c.mask) << c.source;
}

// The message number depends on the processor that is needed: 7Dh for the 186, 7Eh for the 286,
// 80h for the 386. ENTER, an instruction, reports the same 7Dh as .187.
TEST(Processor, RefusedSwitchesReportTheLevelTheyNeed) {
  const struct {
    const char* source;
    unsigned message;
  } cases[] = {{".8086\n.387", 0x80}, {".486\n.MMX", 0x83}, {".187", 0x7D}, {".287", 0x7E}, {".ADSIZE", 0x80}, {" ENTER 4,0", 0x7D}};
  for (const auto& c : cases) {
    StatementRunner r;
    r.run(c.source);
    EXPECT_EQ(r.last().lastMessage, c.message) << c.source;
    EXPECT_TRUE(r.last().bytes.empty()) << c.source;
  }
}

TEST(Processor, ModeFlags) {
  StatementRunner r;
  r.run(".OPTON\n.JUMPS\n.ALPHA\n.PMODE");
  EXPECT_TRUE(r.ctx.cpu.optimizeEnabled);
  EXPECT_TRUE(r.ctx.cpu.jumpsEnabled);
  EXPECT_TRUE(r.ctx.cpu.alphaOrder);
  EXPECT_TRUE(r.ctx.cpu.mode32);
  // .PMODE is given again in this source so that .RMODE has a set flag to clear.
  r.run(".OPTOFF\n.PMODE\n.RMODE");
  EXPECT_FALSE(r.ctx.cpu.optimizeEnabled);
  EXPECT_FALSE(r.ctx.cpu.mode32);
}

// Without an operand the fix is turned on but reported with 88h. Both 0 and -1 turn it off. 300 is
// refused with 22h, and the fix that was on stays on.
TEST(Processor, PopadBug) {
  const struct {
    const char* source;
    bool fix;
    unsigned message;
  } cases[] = {
      {".POPADBUG", true, 0x88}, {".POPADBUG 1", true, 0}, {".POPADBUG 1\n.POPADBUG 0", false, 0},
      {".POPADBUG 1\n.POPADBUG -1", false, 0}, {".POPADBUG 1\n.POPADBUG 300", true, 0x22},
  };
  for (const auto& c : cases) {
    StatementRunner r;
    r.run(c.source);
    EXPECT_EQ(r.ctx.cpu.popadFix, c.fix) << c.source;
    EXPECT_EQ(r.last().lastMessage, c.message) << c.source;
  }
}

TEST(Processor, ListSwitch) {
  StatementRunner r;
  r.run(".LIST 1");
  EXPECT_FALSE(r.ctx.cpu.listingActive) << "no listing was requested";
  // The switch acts only when a listing was asked for, so the same source now has an effect.
  r.ctx.options.listingRequested = true;
  r.run(".LIST 1");
  EXPECT_TRUE(r.ctx.cpu.listingActive);
  r.run(".LIST 1\n.LIST 0");
  EXPECT_FALSE(r.ctx.cpu.listingActive);
  // An operand that is no plain number, here %VER, ends with the listing off, as 0 does.
  r.run(".LIST 1\n.LIST %VER");
  EXPECT_FALSE(r.ctx.cpu.listingActive);
}

TEST(Processor, FixedFormDirectives) {
  const struct {
    const char* source;
    const char* bytes;
    unsigned message;
  } cases[] = {
      {" JMPF 1234H,5678H", "EA 34 12 78 56", 0},
      {".386\n.PMODE\n JMPF 1234H,5678H", "EA 34 12 00 00 78 56", 0},
      {" JMPF 12345H,0", "EA 45 23 00 00", 0x78},
      {" CALLF 10H,2000H", "9A 10 00 00 20", 0},
      {".186\n ENTER 8,1", "C8 08 00 01", 0},
      {".286\n LOADALL", "0F 05", 0},
      {".286P\n LOADALL", "0F 05", 0},
      {".386P\n LOADALL", "0F 07", 0},
      {".386\n LOADALL", "", 0x70},
      {".486\n LOADALL", "", 0x70},
      {".386\n.ADSIZE", "67", 0},
      {".386\n.OPSIZE", "66", 0},
  };
  for (const auto& c : cases) {
    StatementRunner r;
    r.run(c.source);
    EXPECT_EQ(hex(r.last().bytes), c.bytes) << c.source;
    EXPECT_EQ(r.last().lastMessage, c.message) << c.source;
    EXPECT_TRUE(r.passesAgree()) << c.source;
    // The size of the last line is its end address less that of the line before, or less 100h when
    // it is the only line. It must equal the bytes emitted, or later addresses would be off.
    EXPECT_EQ(r.last().finalLoctr - (r.lines.size() > 1 ? r.lines[r.lines.size() - 2].finalLoctr : 0x100), r.last().bytes.size())
        << c.source;
  }
}

// Neither id belongs to a directive, so each reports 99h. The statement boundary between the two
// calls lets the second be counted as an error of its own.
TEST(Dispatch, UnknownIdIsAnInternalError) {
  TestContext t;
  t.ctx.driver.pass = PASS_FINAL;
  dispatchDirective(t.ctx, 0x01);
  EXPECT_EQ(t.ctx.diag.exitStatus, 0x99u);
  startStatementReports(t.ctx);  // the next statement
  dispatchDirective(t.ctx, 0xFF);
  EXPECT_EQ(t.ctx.diag.errorCount, 2);
}

}  // namespace
}  // namespace velox::test
