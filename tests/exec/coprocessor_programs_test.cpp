// Coprocessor programs assembled by VELOX and run in the emulated DOS machine: reals of every
// size and integers are loaded from memory, computed with, stored and loaded again, and the
// results printed as numbers, so the memory forms, the register forms and the status and control
// words must mean what the processor does.
#include <gtest/gtest.h>

#include "exec/dos_machine.h"
#include "exec/exec_support.h"

namespace velox::exec {
namespace {

// The stages share data, so their order matters. The square root stage leaves 1414 in big, which
// the packed BCD stage loads again, and FNSTCW must fill cword before FLDCW loads trunc, because
// cword is what brings the old rounding back. In the stage for 25 the stack holds 8, 100, 1000
// from the top; FDIVP turns the 1000 into 125 and FSUBP leaves 125 - 100. BCD digits are nibbles,
// so the word 1414h goes through printhex; print would show it as 5140. Each stage pops what it
// pushed, since the coprocessor has only eight stack registers.
constexpr const char* PROGRAM = R"(        .MODEL TINY
        .386
        .387
        jmp short start
radius  dw 10
two     dd !2.0
half    dd !1.5
factor  dq #2.5
hundred dw 100
thousand dw 1000
product dq #0
wide    dt @3.25
copy    dt @0
result  dw 0
big     dd 0
packed  dt @0
count   dq 0
cword   dw 0
trunc   dw 0F7Fh
status  dw 0
seventh dq #2.7
start:  finit
        fldpi                       ; pi * r * r
        fild word [radius]
        fmul st,st(0)
        fmulp st(1),st
        fistp word [result]
        mov ax,[result]
        call print                  ; 314
        fld dword [two]             ; sqrt(2) * 1000
        fsqrt
        fimul word [thousand]
        fistp dword [big]
        mov ax,word [big]
        call print                  ; 1414
        fld dword [half]            ; 1.5 * 2.5, stored as a 64-bit real and loaded again
        fmul qword [factor]
        fstp qword [product]
        fld qword [product]
        fimul word [hundred]
        fistp word [result]
        mov ax,[result]
        call print                  ; 375
        fld tbyte [wide]            ; 80-bit copy, then 3.25 * 4 - 1
        fstp tbyte [copy]
        fld tbyte [copy]
        fld1
        fld1
        faddp
        fld st(0)
        fmulp st(1),st
        fmulp
        fld1
        fsubp
        fistp word [result]
        mov ax,[result]
        call print                  ; 12
        fild word [thousand]        ; 1000 / 8 - 100 = 25, subtraction and division popping
        fild word [hundred]
        fld1
        fld1
        faddp
        fld st(0)
        fmul st,st(1)
        fmulp                       ; 2*2*2 = 8 -> st: 8, 100, 1000
        fdivp st(2),st              ; st: 100, 125
        fsubp st(1),st              ; 125 - 100
        fistp word [result]
        mov ax,[result]
        call print                  ; 25
        fild word [hundred]         ; reversed subtraction: 1000 - 100 = 900
        fild word [thousand]
        fsubrp st(1),st             ; st(1) = st - st(1) = 1000 - 100
        fistp word [result]
        mov ax,[result]
        call print                  ; 900
        fild word [radius]          ; compare 10 with 100 through the status word
        ficom word [hundred]
        fstsw ax
        sahf
        fstp st(0)
        mov ax,1
        jb less
        mov ax,2
less:   call print                  ; 1
        fnstcw [cword]              ; rounding: nearest gives 3, truncation 2
        fld qword [seventh]
        fistp word [result]
        mov ax,[result]
        call print                  ; 3
        fldcw [trunc]
        fld qword [seventh]
        fistp word [result]
        fldcw [cword]
        mov ax,[result]
        call print                  ; 2
        fild dword [big]            ; packed BCD of 1414, read back
        fbstp tbyte [packed]
        mov ax,word [packed]
        call printhex               ; 1414
        fbld [packed]
        fild word [hundred]
        fxch
        fsub st,st(1)
        fistp qword [count]
        fstp st(0)
        mov ax,word [count]
        call print                  ; 1314
        mov ax,4C00h
        int 21h
; Prints AX in decimal and a line end.
print   PROC NEAR USES AX, BX, CX, DX
        mov bx,10
        xor cx,cx
divide: xor dx,dx
        div bx
        push dx
        inc cx
        or ax,ax
        jnz divide
show:   pop dx
        add dl,'0'
        mov ah,2
        int 21h
        loop show
        mov ah,2
        mov dl,13
        int 21h
        mov dl,10
        int 21h
        ret
print   ENDP
; Prints AX as four hexadecimal digits and a line end.
printhex PROC NEAR USES AX, CX, DX
        mov cx,4
hexdig: rol ax,4
        mov dl,al
        and dl,0Fh
        add dl,'0'
        cmp dl,'9'
        jbe hexout
        add dl,7
hexout: push ax
        mov ah,2
        int 21h
        pop ax
        loop hexdig
        mov ah,2
        mov dl,13
        int 21h
        mov dl,10
        int 21h
        ret
printhex ENDP
        .END
)";

// One run covers all the stages, and each prints its own line, so the first line that differs
// points to the stage that broke. In the comparison stage, 10 below 100 sets C0, which FSTSW AX
// and SAHF carry into the carry flag; the MOV before JB leaves flags alone, so AX is still 1 at
// the print. The print procedure divides by 10 and pushes each remainder, then pops them, which
// puts the highest digit first; 314 is pushed as 4, 1, 3.
TEST(CoprocessorPrograms, RealsAndIntegersLoadComputeAndStore) {
  Assembled assembled = assembleTextWithVelox(PROGRAM);
  // This must stop the test, because without an image there is nothing to run; the assembler's log
  // is shown as the reason.
  ASSERT_TRUE(assembled.ok) << assembled.log;
  DosRunResult run = runComImage(assembled.image);
  // Comparing the text itself, before the output, makes a failed run show its reason, such as a
  // CPU fault with its address, next to the shortened output.
  EXPECT_EQ(run.error, "");
  EXPECT_TRUE(run.terminated);
  // pi*10*10; sqrt(2)*1000; 1.5*2.5 through a 64-bit real, *100; 3.25 through an 80-bit copy,
  // *4-1; 1000/8-100; 1000-100 reversed; 10 below 100 by FICOM/FSTSW AX; 2.7 rounded to nearest
  // and truncated under a control word; 1414 as packed BCD and loaded back minus 100.
  EXPECT_EQ(run.output, "314\r\n1414\r\n375\r\n12\r\n25\r\n900\r\n1\r\n3\r\n2\r\n1414\r\n1314\r\n");
}

}  // namespace
}  // namespace velox::exec
