// VELOX objects linked by the test linker and run: the second module of a program finds its own
// code and data only through the fixups of label offsets and externals, and a program of one
// module links to the same .EXE with and without those fixups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exec/dos_machine.h"
#include "exec/exec_support.h"
#include "support/omf_linker.h"

namespace velox::exec {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes assembleObject(const std::string& source) {
  TempFolder folder;
  writeFileText(folder.path() / "prog.asm", source);
  CommandResult run = runCommand("cd '" + folder.path().string() + "' && '" VELOX_BINARY "' prog.asm");
  EXPECT_EQ(run.exitStatus, 0) << run.output;
  return readFileBytes(folder.path() / "prog.obj").value_or(Bytes{});
}

Bytes link(const std::vector<Bytes>& objects) {
  test::LinkedProgram program = test::linkObjects(objects);
  EXPECT_TRUE(program.ok()) << program.error;
  return program.exe;
}

void expectRun(const Bytes& exe, const std::string& output, int status) {
  ASSERT_FALSE(exe.empty());
  DosRunResult run = runExeImage(exe);
  EXPECT_EQ(run.error, "");
  EXPECT_TRUE(run.terminated);
  EXPECT_EQ(run.output, output);
  EXPECT_EQ(run.exitStatus, status);
}

// The object without its offset fixups (label offsets and externals): only the segment-base
// fixups of %DATA, %CODE and %STACK stay.
Bytes withoutOffsetFixups(const Bytes& object) {
  Bytes out;
  for (std::size_t i = 0; i + 3 <= object.size();) {
    const std::size_t length = object[i + 1] | object[i + 2] << 8;
    const std::size_t end = i + 3 + length;
    if (object[i] != 0x9C) {
      out.insert(out.end(), object.begin() + static_cast<long>(i), object.begin() + static_cast<long>(end));
      i = end;
      continue;
    }
    Bytes kept;
    for (std::size_t k = i + 3; k < end - 1;) {
      const std::size_t start = k;
      const std::uint8_t locat = object[k];
      const std::uint8_t fixData = object[k + 2];
      k += 3;
      if (((fixData >> 4) & 7) < 4) k += object[k] & 0x80 ? 2 : 1;
      k += object[k] & 0x80 ? 2 : 1;
      if ((locat & 0x3C) == 0x08) kept.insert(kept.end(), object.begin() + static_cast<long>(start), object.begin() + static_cast<long>(k));
    }
    if (!kept.empty()) {
      Bytes record = {0x9C, static_cast<std::uint8_t>(kept.size() + 1), static_cast<std::uint8_t>((kept.size() + 1) >> 8)};
      record.insert(record.end(), kept.begin(), kept.end());
      unsigned sum = 0;
      for (std::uint8_t b : record) sum += b;
      record.push_back(static_cast<std::uint8_t>(-sum));
      out.insert(out.end(), record.begin(), record.end());
    }
    i = end;
  }
  return out;
}

constexpr const char* MAIN_MODULE = R"(        .MODEL SMALL
        .STACK 200h
        .EXTERNAL PRINTIT, COUNTER
        .DATA
msg     DB 'A:$'
        .CODE
start:  mov ax, %DATA
        mov ds, ax
        mov dx, OFFSET msg
        mov ah, 9
        int 21h
        call PRINTIT
        mov ax, [COUNTER]
        mov ah, 4Ch
        int 21h
        .END start
)";

// Every absolute offset here moves when the module is linked behind another one.
constexpr const char* ROUTINE_MODULE = R"(        .MODEL SMALL
        .PUBLIC PRINTIT, COUNTER
        .DATA
hello   DB 'Hello from B$'
COUNTER DW 7
jumps   DW bang
        .CODE
PRINTIT: mov dx, OFFSET hello
        mov ah, 9
        int 21h
        mov bx, [jumps]
        call bx
        mov si, OFFSET table
        mov bx, CS:[si]
        jmp bx
bang:   mov dl, '!'
        mov ah, 2
        int 21h
        ret
done:   ret
table   DW done
        .END
)";

constexpr const char* SINGLE_MODULE = R"(        .MODEL SMALL
        .STACK
        .DATA
text    DB 'one module$'
words   DW here, text
        .CODE
start:  mov ax, %DATA
        mov ds, ax
        mov dx, [words+2]
        mov ah, 9
        int 21h
        mov bx, OFFSET words
        call [bx]
        mov ax, 4C03h
        int 21h
here:   mov dl, '.'
        mov ah, 2
        int 21h
        ret
        .END start
)";

TEST(VeloxObjects, TwoModulesCallAndReadEachOther) {
  Bytes main = assembleObject(MAIN_MODULE);
  Bytes routine = assembleObject(ROUTINE_MODULE);
  ASSERT_FALSE(main.empty());
  ASSERT_FALSE(routine.empty());
  expectRun(link({main, routine}), "A:Hello from B!", 7);
  // Without the fixups the second module's offsets would be those of a module linked first.
  DosRunResult broken = runExeImage(link({withoutOffsetFixups(main), withoutOffsetFixups(routine)}));
  EXPECT_NE(broken.output, "A:Hello from B!");
}

TEST(VeloxObjects, OneModuleLinksToTheSameExeWithAndWithoutOffsetFixups) {
  Bytes object = assembleObject(SINGLE_MODULE);
  ASSERT_FALSE(object.empty());
  Bytes stripped = withoutOffsetFixups(object);
  EXPECT_LT(stripped.size(), object.size());
  Bytes exe = link({object});
  EXPECT_EQ(exe, link({stripped}));
  expectRun(exe, "one module.", 3);
}

}  // namespace
}  // namespace velox::exec
