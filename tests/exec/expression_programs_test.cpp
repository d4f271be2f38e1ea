// Small programs whose result depends on how operands are read: transfers through memory, scaled
// indexes beside constant products, lengths computed by equates, byte selection in data and the
// grouping of the calculator. Each prints what it computed, so a wrong reading shows as wrong
// output (or as a run that goes astray).
#include <gtest/gtest.h>

#include <cctype>

#include "exec/dos_machine.h"
#include "exec/exec_support.h"

namespace velox::exec {
namespace {

// One table row: the name becomes the test's name, and output must match everything the program
// prints, with no line end added.
struct ExpressionProgram {
  const char* name;
  const char* source;
  const char* output;
};

// Expected characters are worked out from the operands. In the second program, 1*4+1*4 = 8 picks
// 'i', 3*4 = 12 picks 'm' and 2*4+1 = 9 picks 'j'. MSGLEN is 12, and 12+53 = 65 prints 'A'. HIGH
// 4400h is stored as the word 0044h, whose low byte comes first and prints 'D'. In the calculator,
// 1000%7*3 is 6*3 = 18, giving 'S'; grouped from the right it would be 1000%21 = 13, giving 'N'.
const ExpressionProgram PROGRAMS[] = {
    {"CALL and JMP through a word in memory",
     R"(        .MODEL TINY
        .CODE
        call [hook]
        mov bx,OFFSET table
        call [bx+2]
        jmp [resume]
        mov dl,'n'
        mov ah,2
        int 21h
back:   mov ax,4C00h
        int 21h
sayA:   mov dl,'A'
        jmp cs:[show]
sayB:   mov dl,'B'
        jmp [show]
print:  mov ah,2
        int 21h
        ret
hook    dw sayA
table   dw 0, sayB
resume  dw back
show    dw print
        .END
)",
     "AB"},
    {"Scaled index and constant products in one address",
     R"(        .MODEL TINY
        .386
        .CODE
COLS    EQU 2
        xor ebx,ebx
        mov bx,OFFSET row0
        mov ecx,1
        mov dl,[ebx+ecx*4+(1)*4]
        call print
        mov dl,[ebx+3*4]
        call print
        mov dl,[ebx+COLS*4+1]
        call print
        mov ax,4C00h
        int 21h
print:  mov ah,2
        int 21h
        ret
row0    db 'abcd'
        db 'efgh'
        db 'ijkl'
        db 'mnop'
        .END
)",
     "imj"},
    {"Equate with $ gives the length of the string before it",
     R"(        .MODEL TINY
        .CODE
        jmp short start
msg     db 'Hello, world'
MSGLEN  EQU $-msg
start:  mov ah,40h
        mov bx,1
        mov cx,MSGLEN
        mov dx,OFFSET msg
        int 21h
        mov dl,MSGLEN+53
        mov ah,2
        int 21h
        mov ax,4C00h
        int 21h
        .END
)",
     "Hello, worldA"},
    {"LOW and HIGH in data definitions",
     R"(        .MODEL TINY
        .CODE
        mov si,OFFSET bytes
        mov cx,4
next:   mov dl,[si]
        mov ah,2
        int 21h
        inc si
        loop next
        mov ax,4C00h
        int 21h
bytes   db HIGH 4142h, LOW 4142h, LOWB 43444546h
        dw HIGH 4400h
        .END
)",
     "ABFD"},
    {"Calculator groups from the left",
     R"(        .MODEL TINY
        .CODE
        mov dl,(80/2*2)
        mov ah,2
        int 21h
        mov dl,('A'+100/10/5)
        int 21h
        mov dl,('A'+1000%7*3)
        int 21h
        mov ax,4C00h
        int 21h
        .END
)",
     "PCS"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's namespace;
// failures then show the name instead of raw bytes.
void PrintTo(const ExpressionProgram& program, std::ostream* out) { *out << program.name; }

class ExpressionPrograms : public ::testing::TestWithParam<ExpressionProgram> {};

TEST_P(ExpressionPrograms, RunAsExpected) {
  Assembled assembled = assembleTextWithVelox(GetParam().source);
  // Stops here on failure, since there would be no usable image to run and the log tells more.
  ASSERT_TRUE(assembled.ok) << assembled.log;
  DosRunResult run = runComImage(assembled.image);
  EXPECT_EQ(run.error, "");
  EXPECT_TRUE(run.terminated);
  EXPECT_EQ(run.output, GetParam().output);
}

std::string programName(const ::testing::TestParamInfo<ExpressionProgram>& info) {
  std::string name;
  // GoogleTest accepts only letters, digits and underscores here, so "Equate with $ gives" becomes
  // "Equate_with___gives". Names differing only in punctuation would collide, and duplicates are
  // refused. The cast is needed because isalnum is undefined for negative char values.
  for (const char* p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Programs, ExpressionPrograms, ::testing::ValuesIn(PROGRAMS), programName);

}  // namespace
}  // namespace velox::exec
