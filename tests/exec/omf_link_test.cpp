// Object modules linked into .EXE files and run: the MZ loader of the emulated DOS machine against
// a hand-made .EXE, and the test linker against objects NASM writes (segments, groups, publics,
// externals, every kind of fixup, several modules). Each program also runs under DOSBox, whose
// own loader is the witness for both the linker's .EXE and the emulated loader.
#include <gtest/gtest.h>

#include "exec/dos_machine.h"
#include "exec/dosbox_runner.h"
#include "exec/exe_runs.h"
#include "exec/exec_support.h"
#include "support/omf_linker.h"

namespace velox::exec {
namespace {

// An .EXE written byte by byte: two relocations (a data paragraph and the stack paragraph), the
// code at IP 20h, the stack in its own paragraphs. It prints Y for each fact that holds (ES is the
// prefix; CS is the prefix plus 10h; SS is the load segment plus the header's SS; SP is the
// header's; the relocated stack word equals SS) and then a string found through the relocated
// data paragraph.
constexpr const char* HAND_MADE_EXE = R"(bits 16
org 0
  db 'MZ'
  dw (file_end - $$) % 512
  dw (file_end - $$ + 511) / 512
  dw 2
  dw (module - $$) / 16
  dw 10h
  dw 0FFFFh
  dw (stack - module) / 16
  dw 80h
  dw 0
  dw start - module
  dw 0
  dw relocs - $$
  dw 0
relocs:
  dw fix_data - module, 0
  dw fix_stack - module, 0
  align 16, db 0
module:
  times 20h db 90h
start:
  mov bx, ds
  mov ax, es
  call fact_equal
  mov ax, cs
  sub ax, bx
  mov dx, 10h
  call fact_ax_dx
  mov ax, ss
  sub ax, bx
  mov dx, 10h + (stack - module) / 16
  call fact_ax_dx
  mov ax, sp
  mov dx, 80h
  call fact_ax_dx
  db 0B8h
fix_stack: dw (stack - module) / 16
  mov dx, ss
  call fact_ax_dx
  db 0B8h
fix_data: dw (data - module) / 16
  mov ds, ax
  mov dx, msg - data
  mov ah, 9
  int 21h
  mov ax, 4C05h
  int 21h
fact_ax_dx: cmp ax, dx
  jmp report
fact_equal: cmp ax, bx
report: mov dl, 'Y'
  je .ok
  mov dl, 'N'
.ok: mov ah, 2
  int 21h
  ret
  align 16, db 0
data:
msg: db ' relocated', 13, 10, '$'
  align 16, db 0
stack:
  times 80h db 0
file_end:
)";

class NasmObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!toolAvailable("nasm")) GTEST_SKIP() << "nasm is not installed";
  }
  static std::vector<std::uint8_t> object(const std::string& source) {
    Assembled assembled = assembleObjectWithNasm(source);
    EXPECT_TRUE(assembled.ok) << assembled.log;
    return assembled.image;
  }
  static std::vector<std::uint8_t> linked(const std::vector<std::vector<std::uint8_t>>& objects) {
    test::LinkedProgram program = test::linkObjects(objects);
    EXPECT_TRUE(program.ok()) << program.error;
    return program.exe;
  }
};

TEST_F(NasmObjects, HandMadeExeLoadsWithRelocationsAndTheHeaderRegisters) {
  Assembled assembled = assembleWithNasm(HAND_MADE_EXE);
  ASSERT_TRUE(assembled.ok) << assembled.log;
  expectExeRuns(assembled.image, "YYYYY relocated\r\n", 5);
}

TEST_F(NasmObjects, LoaderRefusesBrokenHeaders) {
  Assembled assembled = assembleWithNasm(HAND_MADE_EXE);
  ASSERT_TRUE(assembled.ok) << assembled.log;
  struct Damage {
    const char* name;
    std::size_t at;
    std::uint8_t value;
    const char* error;
  } cases[] = {
      {"signature", 0, 'X', "the file does not start with the MZ signature"},
      {"pages beyond the file", 4, 9, "the header gives a file size beyond the end of the file"},
      {"header larger than the file", 8, 0x40, "the header size is not valid"},
      {"relocation outside the module", 0x1E, 0x30, "relocation 1 lies outside the load module"},
      {"more memory than there is", 0x0B, 0xF0, "the program needs more memory than DOS has"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> exe = assembled.image;
    exe[c.at] = c.value;
    DosRunResult run = runExeImage(exe);
    EXPECT_EQ(run.error, std::string("the .EXE cannot be loaded: ") + c.error);
    EXPECT_FALSE(run.terminated);
  }
}

constexpr const char* ONE_MODULE = R"(
segment _TEXT class=CODE public align=16
segment _DATA class=DATA public align=16
segment STACK class=STACK stack align=16
group DGROUP _DATA STACK
segment _TEXT
..start:
  mov ax, DGROUP
  mov ds, ax
  mov dx, message
  mov ah, 9
  int 21h
  mov ax, ss              ; SS:SP is the top of the stack segment, seen from DGROUP
  mov bx, ds
  sub ax, bx
  mov cl, 4
  shl ax, cl
  add ax, sp
  cmp ax, stack_top
  jne wrong
  mov ax, 4C2Ah
  int 21h
wrong:
  mov ax, 4C01h
  int 21h
segment _DATA
message db 'One module, data in DGROUP', 13, 10, '$'
segment STACK
  resb 256
stack_top:
)";

TEST_F(NasmObjects, OneModuleWithCodeDataAndStackRuns) {
  std::vector<std::uint8_t> exe = linked({object(ONE_MODULE)});
  expectExeRuns(exe, "One module, data in DGROUP\r\n", 42);
}

// Module A calls a routine of module B (self-relative fixup to an external), reads B's data word
// and a word B initialised with the offset of its own table (offset fixups relative to DGROUP,
// with B's parts placed behind A's), and calls a far routine of module C in a segment of its own
// (far pointer fixup, then a segment base of an external).
constexpr const char* MODULE_A = R"(
segment _TEXT class=CODE public align=16
segment _DATA class=DATA public align=16
segment STACK class=STACK stack align=16
group DGROUP _DATA STACK
extern print_line, counter, table_ptr, far_routine
segment _TEXT
..start:
  mov ax, DGROUP
  mov ds, ax
  mov dx, greeting
  call print_line
  mov dl, [counter]
  add dl, '0'
  mov ah, 2
  int 21h
  call far far_routine
  mov dx, [table_ptr]
  call print_line
  mov ax, seg far_routine
  mov bx, cs
  cmp ax, bx
  je wrong
  mov ax, 4C03h
  int 21h
wrong:
  mov ax, 4C09h
  int 21h
segment _DATA
greeting db 'Module A$'
segment STACK
  resb 256
)";

constexpr const char* MODULE_B = R"(
segment _TEXT class=CODE public align=1
segment _DATA class=DATA public align=2
group DGROUP _DATA
global print_line, counter, table_ptr
segment _TEXT
print_line:
  mov ah, 9
  int 21h
  mov dx, crlf
  int 21h
  ret
segment _DATA
  db 'x'
counter dw 7
crlf db 13, 10, '$'
table_ptr dw table
table db 'Table in module B$'
)";

constexpr const char* MODULE_C = R"(
segment FAR_TEXT class=CODE public align=16
global far_routine
far_routine:
  push ds
  push cs
  pop ds
  mov dx, text
  mov ah, 9
  int 21h
  pop ds
  retf
text db 'Far routine', 13, 10, '$'
)";

TEST_F(NasmObjects, ThreeModulesResolvePublicsExternalsAndTheirOffsets) {
  std::vector<std::uint8_t> a = object(MODULE_A), b = object(MODULE_B), c = object(MODULE_C);
  const std::string output = "Module A\r\n7Far routine\r\nTable in module B\r\n";
  expectExeRuns(linked({a, b, c}), output, 3);
  // The order of the modules moves the parts, not the meaning.
  DosRunResult reordered = runExeImage(linked({c, b, a}));
  EXPECT_EQ(reordered.error, "");
  EXPECT_EQ(reordered.output, output);
  EXPECT_EQ(reordered.exitStatus, 3);
}

TEST_F(NasmObjects, LinkerRefusesWhatItCannotResolve) {
  std::vector<std::uint8_t> a = object(MODULE_A), b = object(MODULE_B), c = object(MODULE_C);
  std::vector<std::uint8_t> damaged = b;
  damaged[3] ^= 0x01;  // inside the title of the first record: its checksum no longer balances
  struct Refusal {
    const char* name;
    std::vector<std::vector<std::uint8_t>> objects;
    const char* error;
  } cases[] = {
      {"an external nobody defines", {a, b}, "module 1 (\"prog.asm\"): unresolved external far_routine"},
      {"a public defined twice", {a, b, c, b},
       "public print_line is defined in module 2 (\"prog.asm\") and in module 4 (\"prog.asm\")"},
      {"no start address", {b, c}, "no module gives a start address"},
      {"a faulty object", {a, damaged, c}, "module 2 is faulty: THEADR at 0000h: checksum"},
  };
  for (const auto& refusal : cases) {
    SCOPED_TRACE(refusal.name);
    test::LinkedProgram program = test::linkObjects(refusal.objects);
    EXPECT_FALSE(program.ok());
    EXPECT_EQ(program.error.rfind(refusal.error, 0), 0u) << program.error;
    EXPECT_TRUE(program.exe.empty());
  }
}

}  // namespace
}  // namespace velox::exec
