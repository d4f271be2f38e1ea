// Programs of 32-bit instructions, addressing forms and forward jumps, assembled by VELOX and run
// in the emulated DOS machine: the bytes must not only look right, the program must compute.
#include <gtest/gtest.h>

#include "exec/dos_machine.h"
#include "exec/exec_support.h"

namespace velox::exec {
namespace {

// USES CX, DX matters to the caller: ECX is loaded with 3 once and still serves the [ebx+ecx*4-4]
// load after a call of printhex. EAX is pushed around int 21h because the DOS call changes AL, and
// eight rotations by 4 bring it back to its starting value. xor ebx,ebx clears the upper half,
// which mov bx alone would leave in the 32-bit address.
constexpr const char* PROGRAM = R"(        .MODEL TINY
        .386
        jmp short start
table   dd 10h,20h,30h,40h
start:  mov ebx,12345678h
        imul eax,ebx,3
        call printhex
        mov eax,11223344h
        mov ebx,55667788h
        shld eax,ebx,8
        call printhex
        mov esi,2
        mov eax,[table+esi*4]
        call printhex
        mov bx,offset table
        mov si,4
        mov eax,[bx+si]
        call printhex
        mov ecx,3
        mov eax,table[ecx*4]
        call printhex
        xor ebx,ebx
        mov bx,offset table
        mov eax,[ebx+ecx*4-4]
        call printhex
        mov di,offset table
        mov eax,[di+12]
        add eax,[di]
        call printhex
        mov ax,4C00h
        int 21h
; Prints EAX as eight hexadecimal digits and a line end.
printhex PROC NEAR USES CX, DX
        mov cx,8
digit:  rol eax,4
        mov dl,al
        and dl,0Fh
        add dl,'0'
        cmp dl,'9'
        jbe show
        add dl,7
show:   push eax
        mov ah,2
        int 21h
        pop eax
        loop digit
        mov ah,2
        mov dl,13
        int 21h
        mov dl,10
        int 21h
        ret
printhex ENDP
        .END
)";

TEST(EncodedPrograms, ThirtyTwoBitArithmeticAndAddressingRun) {
  Assembled assembled = assembleTextWithVelox(PROGRAM);
  ASSERT_TRUE(assembled.ok) << assembled.log;
  DosRunResult run = runComImage(assembled.image);
  EXPECT_EQ(run.error, "");
  EXPECT_TRUE(run.terminated);
  // The first line is 12345678h * 3; the second has 55h from the top of EBX shifted into
  // 11223344h; the last adds the table entries 40h and 10h.
  EXPECT_EQ(run.output, "369D0368\r\n22334455\r\n00000030\r\n00000020\r\n00000040\r\n00000030\r\n00000050\r\n");
}

}  // namespace
}  // namespace velox::exec
