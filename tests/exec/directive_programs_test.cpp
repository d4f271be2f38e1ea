// Small programs that show, by running, that the code the directives generate does its job:
// saved registers come back, conditional blocks choose what is assembled, data lands where its
// labels say.
#include <gtest/gtest.h>

#include <cctype>

#include "exec/dos_machine.h"
#include "exec/exec_support.h"

namespace velox::exec {
namespace {

// One row of the table: a source for VELOX, run as a .COM image, and what the run must leave
// behind. Where a program prints a letter for each check, the position tells which one failed:
// YnYY from the first program would mean that BX did not come back. Its Check procedure saves the
// registers it changes, so that the next comparison still sees the values Clobber returned.
struct DirectiveProgram {
  const char* name;
  const char* source;
  // Compared exactly. The '$' that ends a string for function 09h is not part of it, and a program
  // that reports only through its exit status has an empty string here.
  const char* output;
  // Also a result in its own right: the .NORET program exits with BX, so 5 shows that the saved
  // value came back and 9 would show that it did not. The alignment program loads 4C07h from
  // table+4 and so exits with 7 only if the label is right.
  int exitStatus;
};

// Each program prints Y for a check that holds and n for one that does not.
const DirectiveProgram PROGRAMS[] = {
    {"USES restores 16-bit and segment registers",
     R"(        .MODEL TINY
        .START
        mov ax, 1111h
        mov bx, 2222h
        mov si, 3333h
        push ds
        pop es
        call Clobber
        cmp ax, 1111h
        call Check
        cmp bx, 2222h
        call Check
        cmp si, 3333h
        call Check
        mov ax, es
        mov bx, ds
        cmp ax, bx
        call Check
        .EXIT 0
Clobber PROC NEAR USES AX, BX, SI, ES
        xor ax, ax
        mov bx, ax
        mov si, ax
        mov es, ax
        or ax, ax
        jz early
        ret
early:  ret
Clobber ENDP
Check   PROC NEAR USES AX, DX
        mov dl, 'Y'
        je good
        mov dl, 'n'
good:   mov ah, 2
        int 21h
        ret
Check   ENDP
        .END
)",
     "YYYY", 0},
    {"USES ALL and ALLF after .186",
     R"(        .MODEL TINY
        .186
        .START
        mov cx, 77h
        mov di, 88h
        stc
        call Clobber
        mov dl, 'Y'
        jc carry
        mov dl, 'n'
carry:  mov ah, 2
        int 21h
        cmp cx, 77h
        call Check
        cmp di, 88h
        call Check
        .EXIT 0
Clobber PROC NEAR USES ALLF
        xor cx, cx
        xor di, di
        ret
Clobber ENDP
Check   PROC NEAR USES ALL
        mov dl, 'Y'
        je good
        mov dl, 'n'
good:   mov ah, 2
        int 21h
        ret
Check   ENDP
        .END
)",
     "YYY", 0},
    {"USES with 32-bit registers after .386 keeps the high halves",
     R"(        .MODEL TINY
        .386
        .START
        mov eax, 12345678h
        mov esi, 9ABCDEF0h
        call Clobber
        cmp eax, 12345678h
        call Check
        cmp esi, 9ABCDEF0h
        call Check
        .EXIT 0
Clobber PROC NEAR USES EAX, ESI
        xor eax, eax
        xor esi, esi
        ret
Clobber ENDP
Check   PROC NEAR USES ALLD
        mov dl, 'Y'
        je good
        mov dl, 'n'
good:   mov ah, 2
        int 21h
        ret
Check   ENDP
        .END
)",
     "YY", 0},
    {".NORET restores before a procedure ends the program",
     R"(        .MODEL TINY
        .START
        mov bx, 5
        call Finish
Finish  PROC NEAR USES BX
        mov bx, 9
        .NORET
        mov ax, bx
        mov ah, 4Ch
        int 21h
Finish  ENDP
        .END
)",
     "", 5},
    {"conditional blocks choose the code",
     R"(DEBUG   EQU 1
        .MODEL TINY
        .START
        .IFDEF DEBUG
        mov dl, 'D'
        .ELSE
        mov dl, 'R'
        .ENDIF
        mov ah, 2
        int 21h
        .IFE 2, 3
        mov dl, '='
        .ELSE
        mov dl, '!'
        .ENDIF
        int 21h
        .IF 0
        .EXIT 1
        .ENDIF
        .EXIT 2
        .END
)",
     "D!", 2},
    {"data after alignment and ORG stands where its labels say",
     R"(        .MODEL TINY
        .CODE
        .START
        mov dx, OFFSET second
        mov ah, 9
        int 21h
        mov si, OFFSET table
        mov ax, [si+4]          ; 4C07h: exit with status 7
        int 21h
        .EVEN
first   DB 'a'
        .ALIGN 16
table   DW 1, 2, 4C07h
        ORG 180h
second  DB 'at 180h$'
        .END
)",
     "at 180h", 7},
};

// GoogleTest finds this function through the namespace of the parameter type, so it has to stay
// beside the struct. Without it a failure would show the row as raw bytes.
void PrintTo(const DirectiveProgram& program, std::ostream* out) { *out << program.name; }

class DirectivePrograms : public ::testing::TestWithParam<DirectiveProgram> {};

TEST_P(DirectivePrograms, RunAsExpected) {
  Assembled assembled = assembleTextWithVelox(GetParam().source);
  // A source that does not assemble ends only its own instance of the test; the other rows still
  // run.
  ASSERT_TRUE(assembled.ok) << assembled.log;
  DosRunResult run = runComImage(assembled.image);
  EXPECT_EQ(run.error, "");
  EXPECT_EQ(run.output, GetParam().output);
  EXPECT_EQ(run.exitStatus, GetParam().exitStatus);
}

// GoogleTest accepts only letters, digits and underscores in these names and requires them to be
// unique, so two rows must not differ in punctuation alone. ".NORET restores" becomes
// "_NORET_restores".
std::string programName(const ::testing::TestParamInfo<DirectiveProgram>& info) {
  std::string name;
  // The cast is needed because isalnum is undefined for negative values, which a plain char can
  // hold.
  for (const char* p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

// Each row becomes a test of its own, so a new program needs only a new row in PROGRAMS.
INSTANTIATE_TEST_SUITE_P(Programs, DirectivePrograms, ::testing::ValuesIn(PROGRAMS), programName);

}  // namespace
}  // namespace velox::exec
