// The optimizer must not change what a program does: every sample program, the coprocessor
// program and a program written for the rewrites are assembled with /o and without, and both
// images run in the emulated DOS machine with the same output and exit status.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "exec/dos_machine.h"
#include "exec/exec_support.h"

namespace velox::exec {
namespace {

// Every rewrite the optimizer makes, where the program depends on the result: MOV reg,0, CMP
// reg,0, ADD and SUB of 1 with and without a size, and INT 20h at the end of a COM program
// without .START (the stack holds the word 0, so RET reaches the INT 20h at offset 0).
constexpr const char* REWRITES = R"(        .MODEL TINY
        .386
        mov cx,5
        mov ax,0
        mov ebx,0
again:  add ax,1
        addw [total],1
        add bx,cx
        sub cx,1
        cmp cx,0
        jnz again
        subb [count],1
        mov dl,[count]
        add dl,'0'
        mov ah,2
        int 21h
        mov ax,[total]
        add al,'0'
        mov dl,al
        mov ah,2
        int 21h
        mov dx,bx
        add dl,38
        mov ah,2
        int 21h
        int 20h
total   dw 0
count   db 8
        .END
)";

Assembled assemble(const std::string& source, bool optimize) {
  TempFolder folder;
  writeFileText(folder.path() / "prog.asm", source);
  Assembled result;
  const CommandResult run = runCommand("cd '" + folder.path().string() + "' && '" VELOX_BINARY "' prog.asm prog.com" +
                                       (optimize ? " /o" : ""));
  result.log = run.output;
  if (run.exitStatus != 0) return result;
  if (auto bytes = readFileBytes(folder.path() / "prog.com")) {
    result.image = *bytes;
    result.ok = !result.image.empty();
  }
  return result;
}

std::string fileText(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs both images; returns whether the optimizer changed the bytes.
bool expectSameRun(const std::string& name, const std::string& source) {
  SCOPED_TRACE(name);
  const Assembled plain = assemble(source, false);
  const Assembled optimized = assemble(source, true);
  EXPECT_TRUE(plain.ok) << plain.log;
  EXPECT_TRUE(optimized.ok) << optimized.log;
  if (!plain.ok || !optimized.ok) return false;
  const DosRunResult a = runComImage(plain.image);
  const DosRunResult b = runComImage(optimized.image);
  EXPECT_EQ(a.error, "");
  EXPECT_EQ(b.error, "");
  EXPECT_TRUE(a.terminated);
  EXPECT_TRUE(b.terminated);
  EXPECT_EQ(a.output, b.output);
  EXPECT_EQ(a.exitStatus, b.exitStatus);
  return plain.image != optimized.image;
}

TEST(OptimizedPrograms, SampleProgramsRunAlikeWithAndWithoutTheOptimizer) {
  // The samples are written with the short forms already, so /o leaves most of them as they
  // are; the rewrites themselves are run below.
  for (const char* file : {"hello.asm", "count.asm", "exitcode.asm", "regs32.asm", "colours.asm", "reverse.asm", "stock.asm",
                           "roots.asm", "caesar.asm"}) {
    expectSameRun(file, fileText(examplesFolder() / file));
  }
}

TEST(OptimizedPrograms, EveryRewriteKeepsTheProgramsOutput) {
  EXPECT_TRUE(expectSameRun("rewrites", REWRITES));
  const DosRunResult run = runComImage(assemble(REWRITES, true).image);
  EXPECT_EQ(run.output, "755");  // the count 8 - 1, five iterations, 5+4+3+2+1 + 38
}

}  // namespace
}  // namespace velox::exec
