// The emulated DOS machine itself, checked with programs assembled by NASM: the loader layout,
// each DOS service, and the ways a run can go wrong.
#include <gtest/gtest.h>

#include "exec/dos_machine.h"
#include "exec/exec_support.h"

namespace velox::exec {
namespace {

// The origin of 100h makes the labels match the offset where the loader puts the image. EXPECT is
// used because ASSERT needs a function that returns void; if assembling fails, the caller gets a
// default result with terminated false.
DosRunResult runNasm(const std::string& body, const DosRunOptions& options = {}) {
  Assembled assembled = assembleWithNasm("bits 16\norg 100h\n" + body);
  EXPECT_TRUE(assembled.ok) << assembled.log;
  if (!assembled.ok) return {};
  return runComImage(assembled.image, options);
}

class DosMachineTest : public ::testing::Test {
 protected:
  // A skip in SetUp keeps the test body from running, so the tests of this fixture are reported as
  // skipped rather than failed where NASM is absent.
  void SetUp() override {
    if (!toolAvailable("nasm")) GTEST_SKIP() << "nasm is not installed";
  }
};

struct ServiceCase {
  const char* name;
  const char* program;
  const char* output;
  int exitStatus;
};

// Programs can report a flag through the exit status: MOV leaves carry alone, so "mov al,0" and
// "adc al,0" put it into AL, and the write to handle 9 ends with status 1.
TEST_F(DosMachineTest, ServicesPrintAndEnd) {
  const ServiceCase cases[] = {
      {"string output and exit code", "mov dx,m\nmov ah,9\nint 21h\nmov ax,4C07h\nint 21h\nm db 'Hi there',13,10,'$'",
       "Hi there\r\n", 7},
      {"character output", "mov dl,'A'\nmov ah,2\nint 21h\nmov dl,'z'\nint 21h\nmov ax,4C00h\nint 21h", "Az", 0},
      {"handle write returns the count",
       "mov bx,1\nmov cx,3\nmov dx,m\nmov ah,40h\nint 21h\njc bad\ncmp ax,3\njne bad\nmov ax,4C00h\nint 21h\n"
       "bad: mov ax,4C01h\nint 21h\nm db 'abcdef'",
       "abc", 0},
      {"write to an unknown handle sets carry",
       "mov bx,9\nmov cx,1\nmov dx,m\nmov ah,40h\nint 21h\nmov al,0\nadc al,0\nmov ah,4Ch\nint 21h\nm db 'x'", "", 1},
      {"INT 20h ends with status 0", "mov dl,'q'\nmov ah,2\nint 21h\nint 20h", "q", 0},
      {"function 00h ends the program", "mov ah,0\nint 21h", "", 0},
      {"a near RET goes back to the INT 20h of the prefix", "mov dl,'r'\nmov ah,2\nint 21h\nret", "r", 0},
      {"exit status 255", "mov ax,4CFFh\nint 21h", "", 255},
  };
  for (const auto& c : cases) {
    // Adds the case name to each failure, since all cases share the same lines.
    SCOPED_TRACE(c.name);
    DosRunResult run = runNasm(c.program);
    EXPECT_TRUE(run.terminated) << run.error;
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.exitStatus, c.exitStatus);
  }
}

// SP is copied to BP before the first CALL, because each CALL moves it. The prefix is compared
// with 20CDh because the bytes CDh, 20h read as a word have the low byte first.
TEST_F(DosMachineTest, LoadsBehindAProgramSegmentPrefix) {
  // Prints 'Y' for each fact that holds: the image starts at 100h, the prefix begins with
  // INT 20h, the command tail is empty, all segment registers are equal, SP starts at FFFEh
  // with a zero word on the stack.
  DosRunResult run = runNasm(R"(
    mov bp,sp
    call here
here: pop ax
    cmp ax,here
    call check
    cmp word [0],20CDh
    call check
    cmp byte [80h],0
    call check
    mov ax,cs
    mov bx,ds
    cmp ax,bx
    call check
    mov ax,cs
    mov bx,ss
    cmp ax,bx
    call check
    cmp bp,0FFFEh
    call check
    cmp word [bp],0
    call check
    mov ax,4C00h
    int 21h
check: mov dl,'Y'
    je ok
    mov dl,'n'
ok: mov ah,2
    int 21h
    ret
)");
  EXPECT_EQ(run.error, "");
  EXPECT_EQ(run.output, "YYYYYYY");
}

TEST_F(DosMachineTest, ResizeMemoryBlockAcceptsTheProgramBlockOnly) {
  // 1000h paragraphs are below the 9000h available, so carry stays clear and the exit status is 0.
  DosRunResult fits = runNasm("mov bx,1000h\nmov ah,4Ah\nint 21h\nmov al,0\nadc al,0\nmov ah,4Ch\nint 21h");
  EXPECT_EQ(fits.error, "");
  EXPECT_EQ(fits.exitStatus, 0);
  EXPECT_EQ(fits.resizedParagraphs, 0x1000);

  // F000h is more than the block can grow to, so carry is set and becomes exit status 1.
  DosRunResult tooBig = runNasm("mov bx,0F000h\nmov ah,4Ah\nint 21h\nmov al,0\nadc al,0\nmov ah,4Ch\nint 21h");
  EXPECT_EQ(tooBig.exitStatus, 1);
}

TEST_F(DosMachineTest, UnknownServicesEndTheRunWithAnError) {
  DosRunResult service = runNasm("mov ah,3Dh\nint 21h\nmov ax,4C00h\nint 21h");
  EXPECT_FALSE(service.terminated);
  // The address is that of the INT itself: "mov ah,3Dh" takes two bytes at 0100h, so the INT
  // stands at 0102h.
  EXPECT_EQ(service.error, "unsupported DOS service: INT 21h function 3Dh at 1000:0102");

  DosRunResult interrupt = runNasm("int 10h\nint 20h");
  EXPECT_FALSE(interrupt.terminated);
  EXPECT_EQ(interrupt.error, "unsupported interrupt 10h at 1000:0100");
}

TEST_F(DosMachineTest, RunawayProgramStopsAtTheInstructionLimit) {
  DosRunOptions options;
  // A small limit keeps the endless loop short, and its value must appear in the error text.
  options.instructionLimit = 10000;
  DosRunResult run = runNasm("spin: jmp spin", options);
  EXPECT_FALSE(run.terminated);
  EXPECT_NE(run.error.find("runaway program"), std::string::npos) << run.error;
  EXPECT_NE(run.error.find("10000"), std::string::npos) << run.error;
}

TEST_F(DosMachineTest, StringWithoutDollarIsAnError) {
  // Memory after the image is zero, so the search runs through the whole segment.
  DosRunResult run = runNasm("mov dx,m\nmov ah,9\nint 21h\nint 20h\nm db 'no end'");
  EXPECT_FALSE(run.terminated);
  EXPECT_NE(run.error.find("'$'"), std::string::npos) << run.error;
}

// Needs no assembler, because the size check refuses both images before the emulator is opened. It
// therefore stands outside the fixture and also runs without NASM.
TEST(DosMachine, RejectsImagesThatCannotBeComPrograms) {
  EXPECT_NE(runComImage({}).error, "");
  // 65536 bytes exceed the limit of 65278, which leaves room for the prefix and the stack word.
  EXPECT_NE(runComImage(std::vector<std::uint8_t>(0x10000, 0x90)).error, "");
}

}  // namespace
}  // namespace velox::exec
