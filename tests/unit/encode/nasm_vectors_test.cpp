// Encoding vectors checked against an independent assembler. Each program is written twice, in
// this assembler's syntax and in NASM's; the expected bytes of every line are NASM's. The first
// test holds VELOX's bytes line by line against the vectors (and both passes to the same
// lengths); the second assembles the NASM side and requires the very same image, so the vectors
// cannot drift from the oracle. A last table lists the statements whose bytes differ from NASM's
// on purpose, each with its reason.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "unit/encode/statement_runner.h"

namespace velox::test {
namespace {

// One source line: VELOX text, NASM text, NASM's bytes. A side without text (nullptr) has a
// line only in the other program (processor switches); lines without bytes (DUP fillers) are
// checked through the whole image only.
struct Vector {
  // Source text as the runner reads it, with labels in the first column and statements indented. A
  // nullptr drops the entry from the VELOX program and from the line count kept by the first test,
  // so an entry meant for NASM alone, such as bits 16, does not shift the results behind it. A
  // mode line such as .386 or .PMODE governs the entries below it, so moving an entry across one
  // can change its bytes: rep stosw is F3 AB in 16-bit code and F3 66 AB in 32-bit code.
  const char* velox;
  // The spelling may differ from the VELOX side as long as the bytes come out equal. A size letter
  // ending a VELOX mnemonic becomes a size word here: shrd [ebx],4 with two operands is a plain
  // shift, written shr dword [ebx],4, while shrd [ebx],eax,3 is the double shift on both sides.
  // Where NASM would pick a shorter form, strict holds it to the long one, as in add eax,strict
  // dword 127 for 05 7F 00 00 00.
  const char* nasm;
  // Upper-case pairs with one blank between them, because they are compared as text with the
  // output of hex. Relative jumps depend on the entries around them: in P2, back128 is followed by
  // a one-byte nop, 125 filler bytes and the two-byte jump, so the displacement is -(1 + 125 + 2)
  // = -128, written 80. Adding or removing an entry between a jump and its target therefore
  // changes the expected bytes of that jump.
  const char* bytes;
};

// 16-bit code after .386: every 16-bit addressing form, 32-bit addressing, immediates at the
// size boundaries, sign-extended forms, three-operand IMUL, ENTER and the returns.
constexpr Vector P1[] = {
    {"        .386", nullptr, nullptr},
    {nullptr, "cpu 386", nullptr},
    {nullptr, "bits 16", nullptr},
    {"        mov ax,[bx+si]", "mov ax,[bx+si]", "8B 00"},
    {"        mov ax,[bx+di]", "mov ax,[bx+di]", "8B 01"},
    {"        mov ax,[bp+si]", "mov ax,[bp+si]", "8B 02"},
    {"        mov ax,[bp+di]", "mov ax,[bp+di]", "8B 03"},
    {"        mov ax,[si]", "mov ax,[si]", "8B 04"},
    {"        mov ax,[di]", "mov ax,[di]", "8B 05"},
    {"        mov ax,[bp]", "mov ax,[bp]", "8B 46 00"},
    {"        mov ax,[bx]", "mov ax,[bx]", "8B 07"},
    {"        mov ax,[bx+si+5]", "mov ax,[bx+si+5]", "8B 40 05"},
    {"        mov ax,[bx+di-5]", "mov ax,[bx+di-5]", "8B 41 FB"},
    {"        mov ax,[bp+si+127]", "mov ax,[bp+si+127]", "8B 42 7F"},
    {"        mov ax,[bp+di+128]", "mov ax,[bp+di+128]", "8B 83 80 00"},
    {"        mov ax,[si-128]", "mov ax,[si-128]", "8B 44 80"},
    {"        mov ax,[di-129]", "mov ax,[di-129]", "8B 85 7F FF"},
    {"        mov ax,[bp+1000h]", "mov ax,[bp+1000h]", "8B 86 00 10"},
    {"        mov cl,[si+bx]", "mov cl,[bx+si]", "8A 08"},
    {"        mov [di+bp+2],dl", "mov [bp+di+2],dl", "88 53 02"},
    {"        mov ax,[1234h]", "mov ax,[1234h]", "A1 34 12"},
    {"        mov bx,[1234h]", "mov bx,[1234h]", "8B 1E 34 12"},
    {"        mov [1234h],al", "mov [1234h],al", "A2 34 12"},
    {"        mov [1234h],si", "mov [1234h],si", "89 36 34 12"},
    {"        mov ax,[bx][si]", "mov ax,[bx+si]", "8B 00"},
    {"        mov ax,4[bx]", "mov ax,[bx+4]", "8B 47 04"},
    {"        mov ax,[bx+2+3]", "mov ax,[bx+5]", "8B 47 05"},
    {"        mov ax,[bx+si-2]", "mov ax,[bx+si-2]", "8B 40 FE"},
    {"        mov ax,[bp+si+0]", "mov ax,[bp+si]", "8B 02"},
    {"        mov ax,[bx+0]", "mov ax,[bx]", "8B 07"},
    {"        mov ax,[bp+0]", "mov ax,[bp+0]", "8B 46 00"},
    {"        lea di,[bp+di+300]", "lea di,[bp+di+300]", "8D BB 2C 01"},
    {"        lea sp,[bx+si]", "lea sp,[bx+si]", "8D 20"},
    {"        les bx,[bp+4]", "les bx,[bp+4]", "C4 5E 04"},
    {"        lds si,[1000h]", "lds si,[1000h]", "C5 36 00 10"},
    {"        mov ax,[ecx]", "mov ax,[ecx]", "67 8B 01"},
    {"        mov al,[edx+edx]", "mov al,[edx+edx]", "67 8A 04 12"},
    {"        mov [ebx+4],cx", "mov [ebx+4],cx", "67 89 4B 04"},
    {"        mov ecx,[1234h]", "mov ecx,[1234h]", "66 8B 0E 34 12"},
    {"        mov ax,[ebx-129]", "mov ax,[ebx-129]", "67 8B 83 7F FF FF FF"},
    {"        mov ax,[esi*4-4]", "mov ax,[esi*4-4]", "67 8B 04 B5 FC FF FF FF"},
    {"        mov cx,[ebp+edi*8-1000h]", "mov cx,[ebp+edi*8-1000h]", "67 8B 8C FD 00 F0 FF FF"},
    {"        movb [edi-200],5", "mov byte [edi-200],5", "67 C6 87 38 FF FF FF 05"},
    {"        mov al,-128", "mov al,-128", "B0 80"},
    {"        mov al,127", "mov al,127", "B0 7F"},
    {"        mov al,255", "mov al,255", "B0 FF"},
    {"        mov al,-1", "mov al,-1", "B0 FF"},
    {"        mov ax,-129", "mov ax,-129", "B8 7F FF"},
    {"        mov ax,-128", "mov ax,-128", "B8 80 FF"},
    {"        mov ax,127", "mov ax,127", "B8 7F 00"},
    {"        mov ax,128", "mov ax,128", "B8 80 00"},
    {"        mov ax,255", "mov ax,255", "B8 FF 00"},
    {"        mov ax,256", "mov ax,256", "B8 00 01"},
    {"        mov ax,65535", "mov ax,65535", "B8 FF FF"},
    {"        mov ax,-32768", "mov ax,-32768", "B8 00 80"},
    {"        mov eax,65536", "mov eax,65536", "66 B8 00 00 01 00"},
    {"        mov eax,-1", "mov eax,-1", "66 B8 FF FF FF FF"},
    {"        mov eax,0FFFFFFFFh", "mov eax,0FFFFFFFFh", "66 B8 FF FF FF FF"},
    {"        add ax,-129", "add ax,-129", "05 7F FF"},
    {"        add ax,128", "add ax,128", "05 80 00"},
    {"        add ax,255", "add ax,255", "05 FF 00"},
    {"        add ax,256", "add ax,256", "05 00 01"},
    {"        add bx,-129", "add bx,-129", "81 C3 7F FF"},
    {"        add bx,-128", "add bx,-128", "83 C3 80"},
    {"        add bx,127", "add bx,127", "83 C3 7F"},
    {"        add bx,128", "add bx,128", "81 C3 80 00"},
    {"        add bx,255", "add bx,255", "81 C3 FF 00"},
    {"        add bx,256", "add bx,256", "81 C3 00 01"},
    {"        add bx,-1", "add bx,-1", "83 C3 FF"},
    {"        add al,255", "add al,255", "04 FF"},
    {"        add al,-128", "add al,-128", "04 80"},
    {"        add cl,-1", "add cl,-1", "80 C1 FF"},
    {"        add cl,255", "add cl,255", "80 C1 FF"},
    {"        add ebx,127", "add ebx,127", "66 83 C3 7F"},
    {"        add ebx,128", "add ebx,128", "66 81 C3 80 00 00 00"},
    {"        add ebx,65535", "add ebx,65535", "66 81 C3 FF FF 00 00"},
    {"        add ebx,65536", "add ebx,65536", "66 81 C3 00 00 01 00"},
    {"        add ebx,-129", "add ebx,-129", "66 81 C3 7F FF FF FF"},
    {"        add eax,65536", "add eax,65536", "66 05 00 00 01 00"},
    {"        cmp si,-128", "cmp si,-128", "83 FE 80"},
    {"        cmp si,-129", "cmp si,-129", "81 FE 7F FF"},
    {"        and dx,0FF00h", "and dx,0FF00h", "81 E2 00 FF"},
    {"        or  bp,1", "or  bp,1", "83 CD 01"},
    {"        xor di,255", "xor di,255", "81 F7 FF 00"},
    {"        sub sp,256", "sub sp,256", "81 EC 00 01"},
    {"        sbb cx,127", "sbb cx,127", "83 D9 7F"},
    {"        adc dx,128", "adc dx,128", "81 D2 80 00"},
    {"        addw [bx],127", "add word [bx],127", "83 07 7F"},
    {"        addw [bx],128", "add word [bx],128", "81 07 80 00"},
    {"        addw [bx],-128", "add word [bx],-128", "83 07 80"},
    {"        addw [bx],-129", "add word [bx],-129", "81 07 7F FF"},
    {"        addw [bx],255", "add word [bx],255", "81 07 FF 00"},
    {"        addb [bx],255", "add byte [bx],255", "80 07 FF"},
    {"        addb [bx],-128", "add byte [bx],-128", "80 07 80"},
    {"        addd [bx],5", "add dword [bx],strict dword 5", "66 81 07 05 00 00 00"},
    {"        cmpw [bp+2],-1", "cmp word [bp+2],-1", "83 7E 02 FF"},
    {"        cmpb [si],0", "cmp byte [si],0", "80 3C 00"},
    {"        movw [bx],1234h", "mov word [bx],1234h", "C7 07 34 12"},
    {"        movb [bx+si+1],7", "mov byte [bx+si+1],7", "C6 40 01 07"},
    {"        movd [di],-1", "mov dword [di],-1", "66 C7 05 FF FF FF FF"},
    {"        testb [bx],80h", "test byte [bx],80h", "F6 07 80"},
    {"        testw [bx],8000h", "test word [bx],8000h", "F7 07 00 80"},
    {"        test al,1", "test al,1", "A8 01"},
    {"        test ax,1", "test ax,1", "A9 01 00"},
    {"        test bx,1", "test bx,1", "F7 C3 01 00"},
    {"        test cl,1", "test cl,1", "F6 C1 01"},
    {"        push -128", "push -128", "6A 80"},
    {"        push 127", "push 127", "6A 7F"},
    {"        push 128", "push 128", "68 80 00"},
    {"        push -129", "push -129", "68 7F FF"},
    {"        push 1", "push 1", "6A 01"},
    {"        pushd 5", "push dword 5", "66 6A 05"},
    {"        pushd 128", "push dword 128", "66 68 80 00 00 00"},
    {"        push 12345678h", "push dword 12345678h", "66 68 78 56 34 12"},
    {"        imul ax,bx,127", "imul ax,bx,127", "6B C3 7F"},
    {"        imul ax,bx,128", "imul ax,bx,128", "69 C3 80 00"},
    {"        imul ax,bx,-128", "imul ax,bx,-128", "6B C3 80"},
    {"        imul ax,bx,-129", "imul ax,bx,-129", "69 C3 7F FF"},
    {"        imul cx,5", "imul cx,cx,strict word 5", "69 C9 05 00"},
    {"        imul eax,ebx,1000h", "imul eax,ebx,1000h", "66 69 C3 00 10 00 00"},
    {"        imul ax,[bx+si],300", "imul ax,[bx+si],300", "69 00 2C 01"},
    {"        int 21h", "int 21h", "CD 21"},
    {"        int 3", "int 3", "CD 03"},
    {"        enter 16,0", "enter 16,0", "C8 10 00 00"},
    {"        enter 256,1", "enter 256,1", "C8 00 01 01"},
    {"        ret 4", "ret 4", "C2 04 00"},
    {"        retf 8", "retf 8", "CA 08 00"},
    {"        ret", "ret", "C3"},
    {"        retf", "retf", "CB"},
};

// 16-bit code on an 8086: short jumps, loops, near jumps and calls both ways, indirect and far forms.
constexpr Vector P2[] = {
    {"back128:  nop", "back128:  nop", "90"},
    {"        DUP 125, 90h", "times 125 db 90h", nullptr},
    {"        jmps back128", "jmp short back128", "EB 80"},
    {"back129: nop", "back129: nop", "90"},
    {"        DUP 125, 90h", "times 125 db 90h", nullptr},
    {"        jz back129", "jz back129", "74 80"},
    {"        jmps fwd127", "jmp short fwd127", "EB 7F"},
    {"        DUP 127, 90h", "times 127 db 90h", nullptr},
    {"fwd127: nop", "fwd127: nop", "90"},
    {"        jnz fwd127b", "jnz fwd127b", "75 7F"},
    {"        DUP 127, 90h", "times 127 db 90h", nullptr},
    {"fwd127b: nop", "fwd127b: nop", "90"},
    {"        loop fwd127b", "loop fwd127b", "E2 FD"},
    {"        jcxz fwd1", "jcxz fwd1", "E3 00"},
    {"fwd1:", "fwd1:", ""},
    {"        jmp near fwd1", "jmp near fwd1", "E9 FD FF"},
    {"        jmp fwd2", "jmp near fwd2", "E9 32 01"},
    {"        jmpn fwd2", "jmp near fwd2", "E9 2F 01"},
    {"        call fwd2", "call fwd2", "E8 2C 01"},
    {"        DUP 300, 90h", "times 300 db 90h", nullptr},
    {"fwd2:", "fwd2:", ""},
    {"        jmp back128", "jmp near back128", "E9 BD FC"},
    {"        call back128", "call back128", "E8 BA FC"},
    {"        jmp short fwd3", "jmp short fwd3", "EB 08"},
    {"        loope fwd3", "loope fwd3", "E1 06"},
    {"        loopne fwd3", "loopne fwd3", "E0 04"},
    {"        loopz fwd3", "loopz fwd3", "E1 02"},
    {"        loopnz fwd3", "loopnz fwd3", "E0 00"},
    {"fwd3:", "fwd3:", ""},
    {"        ja fwd3", "ja fwd3", "77 FE"},
    {"        jnbe fwd3", "jnbe fwd3", "77 FC"},
    {"        jb fwd3", "jb fwd3", "72 FA"},
    {"        jc fwd3", "jc fwd3", "72 F8"},
    {"        jnae fwd3", "jnae fwd3", "72 F6"},
    {"        jae fwd3", "jae fwd3", "73 F4"},
    {"        jnb fwd3", "jnb fwd3", "73 F2"},
    {"        jnc fwd3", "jnc fwd3", "73 F0"},
    {"        jbe fwd3", "jbe fwd3", "76 EE"},
    {"        jna fwd3", "jna fwd3", "76 EC"},
    {"        je fwd3", "je fwd3", "74 EA"},
    {"        jne fwd3", "jne fwd3", "75 E8"},
    {"        jg fwd3", "jg fwd3", "7F E6"},
    {"        jge fwd3", "jge fwd3", "7D E4"},
    {"        jl fwd3", "jl fwd3", "7C E2"},
    {"        jle fwd3", "jle fwd3", "7E E0"},
    {"        jnge fwd3", "jnge fwd3", "7C DE"},
    {"        jnl fwd3", "jnl fwd3", "7D DC"},
    {"        jng fwd3", "jng fwd3", "7E DA"},
    {"        jnle fwd3", "jnle fwd3", "7F D8"},
    {"        jo fwd3", "jo fwd3", "70 D6"},
    {"        jno fwd3", "jno fwd3", "71 D4"},
    {"        js fwd3", "js fwd3", "78 D2"},
    {"        jns fwd3", "jns fwd3", "79 D0"},
    {"        jp fwd3", "jp fwd3", "7A CE"},
    {"        jpe fwd3", "jpe fwd3", "7A CC"},
    {"        jnp fwd3", "jnp fwd3", "7B CA"},
    {"        jpo fwd3", "jpo fwd3", "7B C8"},
    {"        jmp bx", "jmp bx", "FF E3"},
    {"        jmp [bx]", "jmp [bx]", "FF 27"},
    {"        jmpn [bx+si+2]", "jmp near [bx+si+2]", "FF 60 02"},
    {"        call si", "call si", "FF D6"},
    {"        call [bx+4]", "call [bx+4]", "FF 57 04"},
    {"        jmpf [bx]", "jmp far [bx]", "FF 2F"},
    {"        callf [di+2]", "call far [di+2]", "FF 5D 02"},
    {"        jmpf 1234h,5678h", "jmp 5678h:1234h", "EA 34 12 78 56"},
    {"        callf 1234h,0F000h", "call 0F000h:1234h", "9A 34 12 00 F0"},
    {"vec     dw 0,0", "vec     dw 0,0", "00 00 00 00"},
};

// 32-bit code (.PMODE): addressing, operand-size prefixes, string forms, stack, bit, system and
// control-transfer instructions, repeat and lock prefixes.
constexpr Vector P3[] = {
    {"        .586", nullptr, nullptr},
    {"        .387", nullptr, nullptr},
    {"        .PMODE", nullptr, nullptr},
    {nullptr, "bits 32", nullptr},
    {"        mov eax,[ebx]", "mov eax,[ebx]", "8B 03"},
    {"        mov eax,[ebp]", "mov eax,[ebp]", "8B 45 00"},
    {"        mov eax,[esp]", "mov eax,[esp]", "8B 04 24"},
    {"        mov eax,[esp+4]", "mov eax,[esp+4]", "8B 44 24 04"},
    {"        mov eax,[ebx+esi*4+8]", "mov eax,[ebx+esi*4+8]", "8B 44 B3 08"},
    {"        mov eax,[esi*2]", "mov eax,[nosplit esi*2]", "8B 04 75 00 00 00 00"},
    {"        mov eax,[ebp+ecx*8-200]", "mov eax,[ebp+ecx*8-200]", "8B 84 CD 38 FF FF FF"},
    {"        mov ax,[ebx]", "mov ax,[ebx]", "66 8B 03"},
    {"        mov al,[bx]", "mov al,[bx]", "67 8A 07"},
    {"        mov eax,[1234h]", "mov eax,[1234h]", "A1 34 12 00 00"},
    {"        mov [1234h],eax", "mov [1234h],eax", "A3 34 12 00 00"},
    {"        mov ebx,[12345678h]", "mov ebx,[12345678h]", "8B 1D 78 56 34 12"},
    {"        mov ax,5", "mov ax,5", "66 B8 05 00"},
    {"        mov eax,5", "mov eax,5", "B8 05 00 00 00"},
    {"        mov al,5", "mov al,5", "B0 05"},
    {"        mov ecx,-1", "mov ecx,-1", "B9 FF FF FF FF"},
    {"        add eax,128", "add eax,128", "05 80 00 00 00"},
    {"        add eax,127", "add eax,strict dword 127", "05 7F 00 00 00"},
    {"        add ebx,127", "add ebx,127", "83 C3 7F"},
    {"        add ebx,128", "add ebx,128", "81 C3 80 00 00 00"},
    {"        add bx,127", "add bx,127", "66 83 C3 7F"},
    {"        add bx,128", "add bx,128", "66 81 C3 80 00"},
    {"        add bl,127", "add bl,127", "80 C3 7F"},
    {"        addd [ebx],5", "add dword [ebx],5", "83 03 05"},
    {"        addb [ebx],5", "add byte [ebx],5", "80 03 05"},
    {"        push 300", "push dword 300", "68 2C 01 00 00"},
    {"        push 5", "push byte 5", "6A 05"},
    {"        push eax", "push eax", "50"},
    {"        push ax", "push ax", "66 50"},
    {"        push es", "push es", "06"},
    {"        push fs", "push fs", "0F A0"},
    {"        pop gs", "pop gs", "0F A9"},
    {"        pop ds", "pop ds", "1F"},
    {"        pushad", "pushad", "60"},
    {"        popad", "popad", "61"},
    {"        pusha", "pushaw", "66 60"},
    {"        popa", "popaw", "66 61"},
    {"        pushf", "pushfw", "66 9C"},
    {"        pushfd", "pushfd", "9C"},
    {"        stosw", "stosw", "66 AB"},
    {"        stosd", "stosd", "AB"},
    {"        stosb", "stosb", "AA"},
    {"        movsw", "movsw", "66 A5"},
    {"        movsd", "movsd", "A5"},
    {"        lodsw", "lodsw", "66 AD"},
    {"        cmpsw", "cmpsw", "66 A7"},
    {"        scasw", "scasw", "66 AF"},
    {"        cbw", "cbw", "66 98"},
    {"        cwde", "cwde", "98"},
    {"        cwd", "cwd", "66 99"},
    {"        cdq", "cdq", "99"},
    {"        inc eax", "inc eax", "40"},
    {"        inc ax", "inc ax", "66 40"},
    {"        dec cl", "dec cl", "FE C9"},
    {"        xchg eax,ebx", "xchg eax,ebx", "93"},
    {"        xchg ax,bx", "xchg ax,bx", "66 93"},
    {"        lea esi,[eax+ebx]", "lea esi,[eax+ebx]", "8D 34 18"},
    {"        movzx eax,bl", "movzx eax,bl", "0F B6 C3"},
    {"        movzx eax,bx", "movzx eax,bx", "0F B7 C3"},
    {"        movsx eax,al", "movsx eax,al", "0F BE C0"},
    {"        movzx ax,bl", "movzx ax,bl", "66 0F B6 C3"},
    {"        movzxb eax,[ebx]", "movzx eax,byte [ebx]", "0F B6 03"},
    {"        movzxw eax,[ebx]", "movzx eax,word [ebx]", "0F B7 03"},
    {"        movsxb cx,[esi]", "movsx cx,byte [esi]", "66 0F BE 0E"},
    {"        imul eax,ebx,5", "imul eax,ebx,5", "6B C3 05"},
    {"        imul eax,ebx,500", "imul eax,ebx,500", "69 C3 F4 01 00 00"},
    {"        imul ax,bx,300", "imul ax,bx,300", "66 69 C3 2C 01"},
    {"        imul eax,[ebx]", "imul eax,[ebx]", "0F AF 03"},
    {"        imul eax,ebx", "imul eax,ebx", "0F AF C3"},
    {"        shld eax,ebx,4", "shld eax,ebx,4", "0F A4 D8 04"},
    {"        shld eax,ebx,cl", "shld eax,ebx,cl", "0F A5 D8"},
    {"        shrd [ebx],eax,3", "shrd [ebx],eax,3", "0F AC 03 03"},
    {"        shl eax,1", "shl eax,1", "D1 E0"},
    {"        shl eax,cl", "shl eax,cl", "D3 E0"},
    {"        shl eax,5", "shl eax,5", "C1 E0 05"},
    {"        sar ax,1", "sar ax,1", "66 D1 F8"},
    {"        rol bl,3", "rol bl,3", "C0 C3 03"},
    {"        shlw [ebx],1", "shl word [ebx],1", "66 D1 23"},
    {"        shrd [ebx],4", "shr dword [ebx],4", "C1 2B 04"},
    {"        bt eax,ebx", "bt eax,ebx", "0F A3 D8"},
    {"        bt eax,5", "bt eax,5", "0F BA E0 05"},
    {"        bts ax,3", "bts ax,3", "66 0F BA E8 03"},
    {"        btw [ebx],3", "bt word [ebx],3", "66 0F BA 23 03"},
    {"        bswap ecx", "bswap ecx", "0F C9"},
    {"        xadd [ebx],eax", "xadd [ebx],eax", "0F C1 03"},
    {"        cmpxchg [ebx],ecx", "cmpxchg [ebx],ecx", "0F B1 0B"},
    {"        cpuid", "cpuid", "0F A2"},
    {"        rdtsc", "rdtsc", "0F 31"},
    {"l1:", "l1:", ""},
    {"        call l2", "call l2", "E8 18 00 00 00"},
    {"        je l2", "je near l2", "0F 84 12 00 00 00"},
    {"        je short l2", "je short l2", "74 10"},
    {"        loop l2", "loop l2", "E2 0E"},
    {"        jmp eax", "jmp eax", "FF E0"},
    {"        jmp [ebx]", "jmp [ebx]", "FF 23"},
    {"        call [ebx+8]", "call [ebx+8]", "FF 53 08"},
    {"        jmpf 1234h,10h", "jmp 10h:1234h", "EA 34 12 00 00 10 00"},
    {"l2:", "l2:", ""},
    {"        mov es,ax", "mov es,ax", "8E C0"},
    {"        mov fs,ax", "mov fs,ax", "8E E0"},
    {"        mov eax,cr0", "mov eax,cr0", "0F 20 C0"},
    {"        mov cr3,eax", "mov cr3,eax", "0F 22 D8"},
    {"        mov eax,dr7", "mov eax,dr7", "0F 21 F8"},
    {"        in al,dx", "in al,dx", "EC"},
    {"        in ax,dx", "in ax,dx", "66 ED"},
    {"        in eax,dx", "in eax,dx", "ED"},
    {"        out dx,al", "out dx,al", "EE"},
    {"        out dx,eax", "out dx,eax", "EF"},
    {"        in al,60h", "in al,60h", "E4 60"},
    {"        out 61h,ax", "out 61h,ax", "66 E7 61"},
    {"        setz al", "setz al", "0F 94 C0"},
    {"        cmove eax,ebx", "cmove eax,ebx", "0F 44 C3"},
    {"        iret", "iretw", "66 CF"},
    {"        iretd", "iretd", "CF"},
    {"        ret", "ret", "C3"},
    {"        enter 8,0", "enter 8,0", "C8 08 00 00"},
    {"        leave", "o16 leave", "66 C9"},
    {"        rep movsd", "rep movsd", "F3 A5"},
    {"        rep stosw", "rep stosw", "F3 66 AB"},
    {"        repe cmpsd", "repe cmpsd", "F3 A7"},
    {"        lock xadd [ebx],eax", "lock xadd [ebx],eax", "F0 0F C1 03"},
    {"        lock cmpxchg [esi],ecx", "lock cmpxchg [esi],ecx", "F0 0F B1 0E"},
    {"        lock decd [ebx+4]", "lock dec dword [ebx+4]", "F0 FF 4B 04"},
};

// Segment overrides, string instructions with repeat prefixes, lock, and coprocessor instructions.
constexpr Vector P4[] = {
    {"        .386", nullptr, nullptr},
    {"        .387", nullptr, nullptr},
    {nullptr, "cpu 386", nullptr},
    {nullptr, "bits 16", nullptr},
    {"        mov ax,es:[bx]", "mov ax,[es:bx]", "26 8B 07"},
    {"        mov ax,cs:[bx+si+4]", "mov ax,[cs:bx+si+4]", "2E 8B 40 04"},
    {"        mov ax,ss:[bp]", "mov ax,[ss:bp]", "36 8B 46 00"},
    {"        mov ax,ds:[bp+2]", "mov ax,[ds:bp+2]", "3E 8B 46 02"},
    {"        mov es:[di],al", "mov [es:di],al", "26 88 05"},
    {"        mov fs:[bx],ax", "mov [fs:bx],ax", "64 89 07"},
    {"        mov al,es:[1234h]", "mov al,[es:1234h]", "26 A0 34 12"},
    {"        mov es:[1234h],ax", "mov [es:1234h],ax", "26 A3 34 12"},
    {"        movw es:[bx],5", "mov word [es:bx],5", "26 C7 07 05 00"},
    {"        lea ax,ss:[bx]", "lea ax,[ss:bx]", "36 8D 07"},
    {"        rep movsb", "rep movsb", "F3 A4"},
    {"        rep movsw", "rep movsw", "F3 A5"},
    {"        rep movsd", "rep movsd", "F3 66 A5"},
    {"        rep stosb", "rep stosb", "F3 AA"},
    {"        rep stosw", "rep stosw", "F3 AB"},
    {"        repe cmpsb", "repe cmpsb", "F3 A6"},
    {"        repz cmpsw", "repz cmpsw", "F3 A7"},
    {"        repne scasb", "repne scasb", "F2 AE"},
    {"        repnz scasw", "repnz scasw", "F2 AF"},
    {"        rep lodsb", "rep lodsb", "F3 AC"},
    {"        rep insb", "rep insb", "F3 6C"},
    {"        rep outsw", "rep outsw", "F3 6F"},
    {"        lock", "db 0F0h", "F0"},
    {"        xchg [bx],ax", "xchg [bx],ax", "87 07"},
    {"        cs:", "db 2Eh", "2E"},
    {"        es:", "db 26h", "26"},
    {"        fs:", "db 64h", "64"},
    {"        movsb", "movsb", "A4"},
    {"        cmpsb", "cmpsb", "A6"},
    {"        scasb", "scasb", "AE"},
    {"        lodsb", "lodsb", "AC"},
    {"        stosb", "stosb", "AA"},
    {"        insb", "insb", "6C"},
    {"        insw", "insw", "6D"},
    {"        outsb", "outsb", "6E"},
    {"        xlatb", "xlatb", "D7"},
    {"        xlat [bx]", "xlat", "D7"},
    {"        cld", "cld", "FC"},
    {"        std", "std", "FD"},
    {"        fninit", "fninit", "DB E3"},
    {"        finit", "finit", "9B DB E3"},
    {"        fabs", "fabs", "D9 E1"},
    {"        fchs", "fchs", "D9 E0"},
    {"        fld1", "fld1", "D9 E8"},
    {"        fldz", "fldz", "D9 EE"},
    {"        fldpi", "fldpi", "D9 EB"},
    {"        fsqrt", "fsqrt", "D9 FA"},
    {"        fsin", "fsin", "D9 FE"},
    {"        fcos", "fcos", "D9 FF"},
    {"        fsincos", "fsincos", "D9 FB"},
    {"        fprem1", "fprem1", "D9 F5"},
    {"        fxam", "fxam", "D9 E5"},
    {"        ftst", "ftst", "D9 E4"},
    {"        fwait", "fwait", "9B"},
    {"        fclex", "fclex", "9B DB E2"},
    {"        fnclex", "fnclex", "DB E2"},
    {"        fyl2x", "fyl2x", "D9 F1"},
    {"        fadd st,st(2)", "fadd st0,st2", "D8 C2"},
    {"        fadd st(3),st", "fadd st3,st0", "DC C3"},
    {"        faddp st(1),st", "faddp st1,st0", "DE C1"},
    {"        fmul st,st(3)", "fmul st0,st3", "D8 CB"},
    {"        fmul st(1),st", "fmul st1,st0", "DC C9"},
    {"        fmulp st(2),st", "fmulp st2,st0", "DE CA"},
    {"        fsub st,st(1)", "fsub st0,st1", "D8 E1"},
    {"        fsub st(1),st", "fsub st1,st0", "DC E9"},
    {"        fsubp st(1),st", "fsubrp st1,st0", "DE E1"},
    {"        fsubr st,st(1)", "fsubr st0,st1", "D8 E9"},
    {"        fsubr st(2),st", "fsubr st2,st0", "DC E2"},
    {"        fdiv st,st(4)", "fdiv st0,st4", "D8 F4"},
    {"        fdiv st(4),st", "fdiv st4,st0", "DC FC"},
    {"        fdivp st(2),st", "fdivrp st2,st0", "DE F2"},
    {"        fdivr st,st(1)", "fdivr st0,st1", "D8 F9"},
    {"        fdivr st(1),st", "fdivr st1,st0", "DC F1"},
    {"        fdivrp st(1),st", "fdivrp st1,st0", "DE F1"},
    {"        fld st(1)", "fld st1", "D9 C1"},
    {"        fld st", "fld st0", "D9 C0"},
    {"        lock inc word [bx]", "lock inc word [bx]", "F0 FF 07"},
    {"        lock xchg [bx],ax", "lock xchg [bx],ax", "F0 87 07"},
    {"        lock addb [bx+si],1", "lock add byte [bx+si],1", "F0 80 00 01"},
    {"        lock btsw [bx],3", "lock bts word [bx],3", "F0 0F BA 2F 03"},
    {"        rep stosw", "rep stosw", "F3 AB"},
    {"        repne scasb", "repne scasb", "F2 AE"},
    {"        rep ret", "rep ret", "F3 C3"},
};

// Short jumps at the edges of their range, near jumps, and forward references to code labels,
// data labels, memory and constants, all with the same lengths in both passes.
constexpr Vector P5[] = {
    {"b128:", "b128:", ""},
    {"        DUP 126, 90h", "times 126 db 90h", nullptr},
    {"        jmps b128", "jmp short b128", "EB 80"},
    {"b127:", "b127:", ""},
    {"        DUP 125, 90h", "times 125 db 90h", nullptr},
    {"        jz b127", "jz short b127", "74 81"},
    {"        jmps f127", "jmp short f127", "EB 7F"},
    {"        DUP 127, 90h", "times 127 db 90h", nullptr},
    {"f127:", "f127:", ""},
    {"        jnc f127b", "jnc short f127b", "73 7F"},
    {"        DUP 127, 90h", "times 127 db 90h", nullptr},
    {"f127b:", "f127b:", ""},
    {"        loop f127b", "loop f127b", "E2 FE"},
    {"        jmpn f128", "jmp near f128", "E9 80 00"},
    {"        DUP 128, 90h", "times 128 db 90h", nullptr},
    {"f128:", "f128:", ""},
    {"        jmpn f129", "jmp near f129", "E9 81 00"},
    {"        DUP 129, 90h", "times 129 db 90h", nullptr},
    {"f129:", "f129:", ""},
    {"        jmpn f129", "jmp near f129", "E9 FD FF"},
    {"        jmpn b128", "jmp near b128", "E9 F0 FC"},
    {"        call b128", "call b128", "E8 ED FC"},
    {"        jmpn done", "jmp near done", "E9 46 00"},
    {"        jmp near done", "jmp near done", "E9 43 00"},
    {"        call done", "call done", "E8 40 00"},
    {"        jmpn data1", "jmp near data1", "E9 3E 00"},
    {"        jmp near data1", "jmp near data1", "E9 3B 00"},
    {"        call data1", "call data1", "E8 38 00"},
    {"        mov ax,data1", "mov ax,[data1]", "A1 5D 04"},
    {"        mov ax,[data1]", "mov ax,[data1]", "A1 5D 04"},
    {"        mov ax,[bx+data1]", "mov ax,[bx+data1]", "8B 87 5D 04"},
    {"        mov ax,[bx+data1+2]", "mov ax,[bx+data1+2]", "8B 87 5F 04"},
    {"        mov ax,offset data1", "mov ax,data1", "B8 5D 04"},
    {"        mov si,offset done", "mov si,done", "BE 5C 04"},
    {"        mov si,offset data1+2", "mov si,data1+2", "BE 5F 04"},
    {"        mov di,offset vec-1", "mov di,vec-1", "BF 5E 04"},
    {"        movw [bx+2],offset done+1", "mov word [bx+2],done+1", "C7 47 02 5D 04"},
    {"        jmpn [vec]", "jmp near [vec]", "FF 26 5F 04"},
    {"        call [bx+vec]", "call [bx+vec]", "FF 97 5F 04"},
    {"        jmpn bx", "jmp bx", "FF E3"},
    {"        jmp near [bx]", "jmp near [bx]", "FF 27"},
    {"        mov ax,[bx+si+(2)]", "mov ax,[bx+si+2]", "8B 40 02"},
    {"cnt2 equ 3", nullptr, nullptr},
    {nullptr, "cnt2 equ 3", nullptr},
    {"        mov ax,[bx+cnt2]", "mov ax,[bx+cnt2]", "8B 47 03"},
    {"        mov ax,cnt2", "mov ax,cnt2", "B8 03 00"},
    {"        add bx,cnt2", "add bx,cnt2", "83 C3 03"},
    {"done:", "done:", ""},
    {"        nop", "nop", "90"},
    {"data1   dw 1234h", "data1 dw 1234h", "34 12"},
    {"vec     dw done", "vec dw done", "5C 04"},
    {"cnt     equ 3", "cnt equ 3", ""},
};

// Immediates at the 32-bit boundaries in 16-bit and in 32-bit code.
constexpr Vector P7[] = {
    {"        .386", nullptr, nullptr},
    {nullptr, "cpu 386", nullptr},
    {nullptr, "bits 16", nullptr},
    {"        and eax,0FFFFFF00h", "and eax,0FFFFFF00h", "66 25 00 FF FF FF"},
    {"        and ebx,0FFFFFF00h", "and ebx,0FFFFFF00h", "66 81 E3 00 FF FF FF"},
    {"        and ebx,-256", "and ebx,-256", "66 81 E3 00 FF FF FF"},
    {"        and ebx,-129", "and ebx,-129", "66 81 E3 7F FF FF FF"},
    {"        and ebx,-128", "and ebx,-128", "66 83 E3 80"},
    {"        or ecx,80000000h", "or ecx,80000000h", "66 81 C9 00 00 00 80"},
    {"        mov edx,80000000h", "mov edx,80000000h", "66 BA 00 00 00 80"},
    {"        mov edx,-2147483648", "mov edx,-2147483648", "66 BA 00 00 00 80"},
    {"        cmp esi,65536", "cmp esi,65536", "66 81 FE 00 00 01 00"},
    {"        cmp esi,65535", "cmp esi,65535", "66 81 FE FF FF 00 00"},
    {"        cmp esi,-65536", "cmp esi,-65536", "66 81 FE 00 00 FF FF"},
    {"        movd [bx],0FFFFFFFFh", "mov dword [bx],0FFFFFFFFh", "66 C7 07 FF FF FF FF"},
    {"        pushd -1", "push dword -1", "66 6A FF"},
    {"        push -1", "push word -1", "6A FF"},
    {"        imul ebx,ecx,-129", "imul ebx,ecx,-129", "66 69 D9 7F FF FF FF"},
    {"        imul ebx,ecx,65536", "imul ebx,ecx,65536", "66 69 D9 00 00 01 00"},
    {"        test eax,80000000h", "test eax,80000000h", "66 A9 00 00 00 80"},
    {"        test ecx,0FFFFh", "test ecx,0FFFFh", "66 F7 C1 FF FF 00 00"},
    {"        xor edi,-1", "xor edi,-1", "66 83 F7 FF"},
    {"        sub esp,4", "sub esp,4", "66 83 EC 04"},
    {"        sub sp,4", "sub sp,4", "83 EC 04"},
    {"        mov eax,1", "mov eax,1", "66 B8 01 00 00 00"},
    {"        shl eax,31", "shl eax,31", "66 C1 E0 1F"},
    {"        rcr ebx,1", "rcr ebx,1", "66 D1 DB"},
    {"        rol ecx,cl", "rol ecx,cl", "66 D3 C1"},
    {"        .PMODE", nullptr, nullptr},
    {nullptr, "bits 32", nullptr},
    {"        and ebx,0FFFFFF00h", "and ebx,0FFFFFF00h", "81 E3 00 FF FF FF"},
    {"        and ebx,-129", "and ebx,-129", "81 E3 7F FF FF FF"},
    {"        cmp esi,65536", "cmp esi,65536", "81 FE 00 00 01 00"},
    {"        mov ax,65535", "mov ax,65535", "66 B8 FF FF"},
    {"        mov ax,-1", "mov ax,-1", "66 B8 FF FF"},
    {"        add ax,-129", "add ax,-129", "66 05 7F FF"},
    {"        add bx,300", "add bx,300", "66 81 C3 2C 01"},
    {"        add bl,200", "add bl,200", "80 C3 C8"},
    {"        movw [ebx],65535", "mov word [ebx],65535", "66 C7 03 FF FF"},
    {"        push -1", "push dword -1", "6A FF"},
    {"        imul bx,cx,-2", "imul bx,cx,-2", "66 6B D9 FE"},
    {"        test ax,1", "test ax,1", "66 A9 01 00"},
    {"        test bx,1", "test bx,1", "66 F7 C3 01 00"},
};

// Memory operands: 32-bit base and index orders, displacement edges, labels with registers and
// constants, overrides on labels, OFFSET of a label with a constant.
constexpr Vector P8[] = {
    {"        .386", nullptr, nullptr},
    {nullptr, "cpu 386", nullptr},
    {nullptr, "bits 16", nullptr},
    {"        mov ax,[ebp+esi]", "mov ax,[ebp+esi]", "67 8B 44 35 00"},
    {"        mov ax,[ebp+esi*4]", "mov ax,[ebp+esi*4]", "67 8B 44 B5 00"},
    {"        mov ax,[esi*4+ebp]", "mov ax,[esi*4+ebp]", "67 8B 44 B5 00"},
    {"        mov ax,[esi*4+ebx+8]", "mov ax,[esi*4+ebx+8]", "67 8B 44 B3 08"},
    {"        mov ax,[ebp+0]", "mov ax,[ebp+0]", "67 8B 45 00"},
    {"        mov ax,[ebp-128]", "mov ax,[ebp-128]", "67 8B 45 80"},
    {"        mov ax,[ebp+127]", "mov ax,[ebp+127]", "67 8B 45 7F"},
    {"        mov ax,[ebp+128]", "mov ax,[ebp+128]", "67 8B 85 80 00 00 00"},
    {"        mov ax,[ebx+4+esi]", "mov ax,[ebx+4+esi]", "67 8B 44 33 04"},
    {"        mov ax,[ebx][esi]", "mov ax,[ebx+esi]", "67 8B 04 33"},
    {"        mov ax,8[ebx][esi*2]", "mov ax,[ebx+esi*2+8]", "67 8B 44 73 08"},
    {"        mov ax,[ebx-4][esi]", "mov ax,[ebx+esi-4]", "67 8B 44 33 FC"},
    {"        mov ax,ss:[ebp+4]", "mov ax,[ss:ebp+4]", "36 67 8B 45 04"},
    {"        mov ax,ds:[ebp+4]", "mov ax,[ds:ebp+4]", "3E 67 8B 45 04"},
    {"        mov ax,cs:data1", "mov ax,[cs:data1]", "2E A1 75 01"},
    {"        mov ax,es:data1[bx]", "mov ax,[es:bx+data1]", "26 8B 87 75 01"},
    {"        mov ax,data1[bx]", "mov ax,[bx+data1]", "8B 87 75 01"},
    {"        mov ax,data1[bx+si+2]", "mov ax,[bx+si+data1+2]", "8B 80 77 01"},
    {"        mov ax,[data1+2]", "mov ax,[data1+2]", "A1 77 01"},
    {"        mov ax,data1+2", "mov ax,[data1+2]", "A1 77 01"},
    {"        mov al,byte1", "mov al,[byte1]", "A0 77 01"},
    {"        mov byte1,al", "mov [byte1],al", "A2 77 01"},
    {"        movw data1,5", "mov word [data1],5", "C7 06 75 01 05 00"},
    {"        incw data1", "inc word [data1]", "FF 06 75 01"},
    {"        lea si,data1", "lea si,[data1]", "8D 36 75 01"},
    {"        mov si,offset data1+2", "mov si,data1+2", "BE 77 01"},
    {"        mov si,offset byte1", "mov si,byte1", "BE 77 01"},
    {"data1   dw 0", "data1 dw 0", "00 00"},
    {"byte1   db 0", "byte1 db 0", "00"},
};

// 32-bit code: sized memory forms and the instruction families with 32-bit addresses.
constexpr Vector P6[] = {
    {"        .586", nullptr, nullptr},
    {"        .387", nullptr, nullptr},
    {"        .PMODE", nullptr, nullptr},
    {nullptr, "bits 32", nullptr},
    {"        incb [ebx]", "inc byte [ebx]", "FE 03"},
    {"        incw [ebx]", "inc word [ebx]", "66 FF 03"},
    {"        incd [ebx]", "inc dword [ebx]", "FF 03"},
    {"        negd [ebx]", "neg dword [ebx]", "F7 1B"},
    {"        notb [ebx]", "not byte [ebx]", "F6 13"},
    {"        muld [ebx]", "mul dword [ebx]", "F7 23"},
    {"        divw [ebx]", "div word [ebx]", "66 F7 33"},
    {"        idivd [ebx]", "idiv dword [ebx]", "F7 3B"},
    {"        imuld [ebx]", "imul dword [ebx]", "F7 2B"},
    {"        testd [ebx],1", "test dword [ebx],1", "F7 03 01 00 00 00"},
    {"        testb [ebx],1", "test byte [ebx],1", "F6 03 01"},
    {"        movd [ebx],1", "mov dword [ebx],1", "C7 03 01 00 00 00"},
    {"        movb [ebx],1", "mov byte [ebx],1", "C6 03 01"},
    {"        movw [ebx],1", "mov word [ebx],1", "66 C7 03 01 00"},
    {"        shld [ebx],1", "shl dword [ebx],1", "D1 23"},
    {"        shlb [ebx],cl", "shl byte [ebx],cl", "D2 23"},
    {"        sarw [ebx],3", "sar word [ebx],3", "66 C1 3B 03"},
    {"        pushd [ebx]", "push dword [ebx]", "FF 33"},
    {"        pushw [ebx]", "push word [ebx]", "66 FF 33"},
    {"        popd [ebx]", "pop dword [ebx]", "8F 03"},
    {"        mov [ebx],al", "mov [ebx],al", "88 03"},
    {"        mov al,[ebx]", "mov al,[ebx]", "8A 03"},
    {"        mov [ebx],ax", "mov [ebx],ax", "66 89 03"},
    {"        mov [ebx],eax", "mov [ebx],eax", "89 03"},
    {"        mov eax,[ebx]", "mov eax,[ebx]", "8B 03"},
    {"        add [ebx],eax", "add [ebx],eax", "01 03"},
    {"        add eax,[ebx]", "add eax,[ebx]", "03 03"},
    {"        add ax,[ebx]", "add ax,[ebx]", "66 03 03"},
    {"        cmp [ebx],al", "cmp [ebx],al", "38 03"},
    {"        cmp al,[ebx]", "cmp al,[ebx]", "3A 03"},
    {"        cmp eax,[ebx]", "cmp eax,[ebx]", "3B 03"},
    {"        cmp [ebx],eax", "cmp [ebx],eax", "39 03"},
    {"        test [ebx],al", "test [ebx],al", "84 03"},
    {"        test [ebx],eax", "test [ebx],eax", "85 03"},
    {"        xchg eax,[ebx]", "xchg eax,[ebx]", "87 03"},
    {"        lea eax,[ebx+8]", "lea eax,[ebx+8]", "8D 43 08"},
    {"        movzxb eax,[ebx]", "movzx eax,byte [ebx]", "0F B6 03"},
    {"        movsxw eax,[ebx]", "movsx eax,word [ebx]", "0F BF 03"},
    {"        bsf eax,[ebx]", "bsf eax,[ebx]", "0F BC 03"},
    {"        bt [ebx],eax", "bt [ebx],eax", "0F A3 03"},
    {"        call [ebx]", "call [ebx]", "FF 13"},
    {"        jmp [ebx]", "jmp [ebx]", "FF 23"},
    {"        jmpn [ebx]", "jmp near [ebx]", "FF 23"},
    {"        callf [ebx]", "call far [ebx]", "FF 1B"},
    {"        jmpf [ebx]", "jmp far [ebx]", "FF 2B"},
    {"        lgdtf [ebx]", "lgdt [ebx]", "0F 01 13"},
    {"        sgdtf [ebx]", "sgdt [ebx]", "0F 01 03"},
    {"        cmpx8bq [ebx]", "cmpxchg8b [ebx]", "0F C7 0B"},
    {"        fxsave [ebx]", "fxsave [ebx]", "0F AE 03"},
    {"        bound eax,[ebx]", "bound eax,[ebx]", "62 03"},
    {"        arpl [ebx],ax", "arpl [ebx],ax", "63 03"},
    {"        invlpgw [ebx]", "invlpg [ebx]", "0F 01 3B"},
    {"        cmovz eax,[ebx]", "cmovz eax,[ebx]", "0F 44 03"},
    {"        shld [ebx],eax,3", "shld [ebx],eax,3", "0F A4 03 03"},
    {"        shrd [ebx],eax,cl", "shrd [ebx],eax,cl", "0F AD 03"},
    {"        imul eax,[ebx],3", "imul eax,[ebx],3", "6B 03 03"},
    {"        imul eax,[ebx]", "imul eax,[ebx]", "0F AF 03"},
    {"        in al,dx", "in al,dx", "EC"},
};

// 16-bit code after .586: exchange, test, ports, shifts of memory, segment registers, system,
// bit, conditional-move and set instructions, the rows without operands and coprocessor constants.
constexpr Vector P9[] = {
    {"        .586", nullptr, nullptr},
    {"        .387", nullptr, nullptr},
    {nullptr, "cpu any", nullptr},
    {nullptr, "bits 16", nullptr},
    {"        xchg ax,ax", "xchg ax,ax", "90"},
    {"        xchg [bx],bl", "xchg [bx],bl", "86 1F"},
    {"        xchg bl,[bx]", "xchg bl,[bx]", "86 1F"},
    {"        xchg cx,[si]", "xchg cx,[si]", "87 0C"},
    {"        xchg eax,ecx", "xchg eax,ecx", "66 91"},
    {"        xchg ecx,eax", "xchg ecx,eax", "66 91"},
    {"        test [bx],al", "test [bx],al", "84 07"},
    {"        test al,[bx]", "test al,[bx]", "84 07"},
    {"        test [bx+di],cx", "test [bx+di],cx", "85 09"},
    {"        test cx,[bx+di]", "test cx,[bx+di]", "85 09"},
    {"        in al,dx", "in al,dx", "EC"},
    {"        in ax,dx", "in ax,dx", "ED"},
    {"        out dx,ax", "out dx,ax", "EF"},
    {"        in ax,60h", "in ax,60h", "E5 60"},
    {"        out 60h,al", "out 60h,al", "E6 60"},
    {"        out 61h,eax", "out 61h,eax", "66 E7 61"},
    {"        shlb [bx],1", "shl byte [bx],1", "D0 27"},
    {"        shlb [bx],cl", "shl byte [bx],cl", "D2 27"},
    {"        rclw [bx+si],4", "rcl word [bx+si],4", "C1 10 04"},
    {"        rcrd [di],1", "rcr dword [di],1", "66 D1 1D"},
    {"        push cs", "push cs", "0E"},
    {"        push ss", "push ss", "16"},
    {"        pop es", "pop es", "07"},
    {"        push gs", "push gs", "0F A8"},
    {"        pop fs", "pop fs", "0F A1"},
    {"        les di,[bp+6]", "les di,[bp+6]", "C4 7E 06"},
    {"        lfs si,[bx]", "lfs si,[bx]", "0F B4 37"},
    {"        lss sp,[bx+2]", "lss sp,[bx+2]", "0F B2 67 02"},
    {"        bound ax,[bx]", "bound ax,[bx]", "62 07"},
    {"        arpl [bx],ax", "arpl [bx],ax", "63 07"},
    {"        arpl cx,dx", "arpl cx,dx", "63 D1"},
    {"        lar ax,bx", "lar ax,bx", "0F 02 C3"},
    {"        lar ax,[bx]", "lar ax,[bx]", "0F 02 07"},
    {"        lsl cx,[si]", "lsl cx,[si]", "0F 03 0C"},
    {"        verr ax", "verr ax", "0F 00 E0"},
    {"        verw dx", "verw dx", "0F 00 EA"},
    {"        sldt ax", "sldt ax", "0F 00 C0"},
    {"        str ax", "str ax", "0F 00 C8"},
    {"        ltr ax", "ltr ax", "0F 00 D8"},
    {"        smsw ax", "smsw ax", "0F 01 E0"},
    {"        lmsw ax", "lmsw ax", "0F 01 F0"},
    {"        clts", "clts", "0F 06"},
    {"        invd", "invd", "0F 08"},
    {"        wbinvd", "wbinvd", "0F 09"},
    {"        lgdtf [bx]", "lgdt [bx]", "0F 01 17"},
    {"        sidtf [bp+2]", "sidt [bp+2]", "0F 01 4E 02"},
    {"        invlpgw [bx]", "invlpg [bx]", "0F 01 3F"},
    {"        cmpx8bq [si]", "cmpxchg8b [si]", "0F C7 0C"},
    {"        bswap eax", "bswap eax", "66 0F C8"},
    {"        cmovne ax,bx", "cmovne ax,bx", "0F 45 C3"},
    {"        setb al", "setb al", "0F 92 C0"},
    {"        setae [bx]", "setae byte [bx]", "0F 93 07"},
    {"        bt ax,bx", "bt ax,bx", "0F A3 D8"},
    {"        btc eax,ecx", "btc eax,ecx", "66 0F BB C8"},
    {"        btr [bx],ax", "btr [bx],ax", "0F B3 07"},
    {"        bts ax,7", "bts ax,7", "0F BA E8 07"},
    {"        btrw [bx],7", "btr word [bx],7", "0F BA 37 07"},
    {"        bsr ax,[bx]", "bsr ax,[bx]", "0F BD 07"},
    {"        bsf eax,ecx", "bsf eax,ecx", "66 0F BC C1"},
    {"        xlatb", "xlatb", "D7"},
    {"        lahf", "lahf", "9F"},
    {"        sahf", "sahf", "9E"},
    {"        salc", "salc", "D6"},
    {"        into", "into", "CE"},
    {"        hlt", "hlt", "F4"},
    {"        wait", "wait", "9B"},
    {"        cwde", "cwde", "66 98"},
    {"        cdq", "cdq", "66 99"},
    {"        cmpsd", "cmpsd", "66 A7"},
    {"        lodsd", "lodsd", "66 AD"},
    {"        scasd", "scasd", "66 AF"},
    {"        insd", "insd", "66 6D"},
    {"        outsd", "outsd", "66 6F"},
    {"        iretd", "iretd", "66 CF"},
    {"        pushfd", "pushfd", "66 9C"},
    {"        popfd", "popfd", "66 9D"},
    {"        pushad", "pushad", "66 60"},
    {"        leaved", "o32 leave", "66 C9"},
    {"        rdmsr", "rdmsr", "0F 32"},
    {"        wrmsr", "wrmsr", "0F 30"},
    {"        rdtsc", "rdtsc", "0F 31"},
    {"        rdpmc", "rdpmc", "0F 33"},
    {"        rsm", "rsm", "0F AA"},
    {"        sysenter", "sysenter", "0F 34"},
    {"        sysexit", "sysexit", "0F 35"},
    {"        ud2", "ud2", "0F 0B"},
    {"        emms", "emms", "0F 77"},
    {"        fwait", "fwait", "9B"},
    {"        fninit", "fninit", "DB E3"},
    {"        fnclex", "fnclex", "DB E2"},
    {"        f2xm1", "f2xm1", "D9 F0"},
    {"        fyl2xp1", "fyl2xp1", "D9 F9"},
    {"        fptan", "fptan", "D9 F2"},
    {"        fpatan", "fpatan", "D9 F3"},
    {"        fdecstp", "fdecstp", "D9 F6"},
    {"        fincstp", "fincstp", "D9 F7"},
    {"        frndint", "frndint", "D9 FC"},
    {"        fscale", "fscale", "D9 FD"},
    {"        fxtract", "fxtract", "D9 F4"},
    {"        fldl2e", "fldl2e", "D9 EA"},
    {"        fldl2t", "fldl2t", "D9 E9"},
    {"        fldlg2", "fldlg2", "D9 EC"},
    {"        fldln2", "fldln2", "D9 ED"},
    {"        fnop", "fnop", "D9 D0"},
    {"        fsetpm", "db 0DBh,0E4h", "DB E4"},
};

// One table together with the name it is reported under. Both vector tests walk the same list of
// programs, so a table entered there is checked line by line against its bytes and also as a whole
// image against NASM.
struct Program {
  // Serves as the trace text of a failure and as part of the scratch directory name in nasmImage.
  // Keep it unique among the programs and made of plain letters and digits, since that directory
  // also ends up in a shell command.
  const char* name;
  // A view that owns nothing. It stays valid because the tables are constexpr arrays at namespace
  // scope and live as long as the process. The span also lets tables of different lengths share
  // one element type.
  std::span<const Vector> lines;
};
// A table takes part in the tests only through its entry here. The order is free, because each
// program is assembled by a runner of its own and starts from the default state. That is also why
// most tables open with their processor lines, while P2 and P5 have none and are assembled as
// 16-bit code on both sides, which is what NASM assumes for flat binary output without a bits
// line.
constexpr Program PROGRAMS[] = {
    {"addressing16", P1}, {"jumps8086", P2}, {"code32", P3}, {"overridesStringsCoprocessor", P4}, {"jumpEdgesForward", P5},
    {"immediates32", P7}, {"memoryOperands", P8}, {"sizedForms32", P6}, {"system16", P9},
};

// Joins the VELOX side of a program into one source text, one line for each entry that has VELOX
// text, in table order. The first test later finds the result of an entry by counting these lines,
// so the filter used here and the one used there have to stay the same.
std::string veloxSource(const Program& p) {
  std::string text;
  for (const Vector& v : p.lines) {
    // The nullptr test has to come first, since building a std::string from a null pointer is
    // undefined. The explicit std::string is needed as well, because two C strings cannot be
    // joined with a plus sign. The newline closes the entry, so that one entry gives exactly one
    // source line, even for a DUP line that produces 125 bytes.
    if (v.velox != nullptr) text += std::string(v.velox) + "\n";
  }
  return text;
}

// Asks the shell to run NASM and takes exit status 0 as proof that it is there; a shell that
// cannot find the command returns a non-zero status. Both output streams are discarded, so neither
// the version text nor a not-found message shows up in the test log. The answer is not cached, so
// each call starts a new process.
bool haveNasm() { return std::system("nasm -v >/dev/null 2>&1") == 0; }

// Assembles NASM source lines into a flat image at 100h.
Bytes nasmImage(const std::string& name, const std::string& body) {
  // The name keeps the programs of one run apart, and the process number keeps test processes
  // running at the same time from overwriting each other's files. For the second program the
  // directory is velox_nasm_jumps8086_ followed by the process number, below the system's
  // temporary directory.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("velox_nasm_" + name + "_" + std::to_string(::getpid()));
  // Does nothing when the directory already exists, so a leftover from an interrupted run with the
  // same process number is no obstacle. The files in it are then written anew.
  std::filesystem::create_directories(dir);
  {
    // The inner block ends the life of the stream before NASM is started. Its destructor flushes
    // and closes the file; with the stream still open, part of the text could still sit in the
    // buffer and NASM would read a truncated source.
    std::ofstream src(dir / "n.asm");
    // The origin has to match the address at which the VELOX program starts, because labels used
    // as values end up in the image. In P5 the label done lies 35Ch bytes behind the start, so vec
    // dw done gives 5C 04 with this origin and would give 5C 03 with an origin of zero. Relative
    // jumps between labels would not notice the difference.
    src << "org 100h\n" << body;
  }
  // The bin format writes the bare bytes without headers or relocation records, so the file can be
  // compared directly with the bytes of the runner. Error output is sent to standard output, which
  // puts NASM's own messages into the test log next to the failure.
  const std::string command = "nasm -f bin -o " + (dir / "n.bin").string() + " " + (dir / "n.asm").string() + " 2>&1";
  // An EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
  // function that returns one. After a failure the function goes on, still removes its directory,
  // and returns whatever output there is. The command is printed with the failure so that it can
  // be repeated by hand.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  // Binary mode matters because the file holds machine code and not text, and no byte may be
  // translated on the way in. If NASM produced no file, the stream fails to open and the range
  // read from it is empty, so the caller's comparison fails too, in addition to the failure noted
  // above.
  std::ifstream in(dir / "n.bin", std::ios::binary);
  // The two stream iterators hand over the file byte by byte up to its end, without skipping
  // values that count as white space, such as 20h or 0Ah, as formatted input would. The braces
  // also keep the line from being parsed as the declaration of a function.
  Bytes image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // By now the image has been copied into memory, so the source and the binary can go. The step
  // comes last because the file has to exist until the iterators have reached its end.
  std::filesystem::remove_all(dir);
  return image;
}

// Runs each program through StatementRunner as a whole and then walks table and results side by
// side. It needs no NASM, so the bytes in the tables are enforced on machines without it too. Its
// checks do not stop at the first failure, so one run shows all the lines that changed, which
// helps to tell a single wrong form from a shift that runs through the rest of a program.
TEST(NasmVectors, VeloxEmitsTheVectorBytesInBothPassesAlike) {
  REQUIRE_ENCODING_PARTS();
  for (const Program& p : PROGRAMS) {
    // Adds the program name to failures inside the loop. The statement text alone would not
    // identify an entry, because the same text occurs in several programs with different bytes:
    // rep movsd is F3 66 A5 in the 16-bit program P4 and F3 A5 in the 32-bit program P3.
    SCOPED_TRACE(p.name);
    // Created inside the loop, so each program begins with an empty result list and without
    // symbols or modes of the one before. The tables rely on this: data1 is defined in P5 and
    // again in P8, and the 16-bit program P4 follows P3, which switches to 32-bit code.
    StatementRunner r;
    // The program is assembled in one go rather than statement by statement, because jumps and
    // data references reach across lines, often forward. The results can be read only after this
    // call.
    r.run(veloxSource(p));
    // Counts VELOX source lines, not table entries. In P1 the .386 entry has index 0, the two
    // entries for NASM alone are passed over, and mov ax,[bx+si], the fourth entry of the table,
    // has index 1.
    std::size_t line = 0;
    for (const Vector& v : p.lines) {
      // Has to skip exactly the entries that veloxSource leaves out. Otherwise the count would run
      // ahead, and from that point on each statement would be compared with the result of a later
      // one.
      if (v.velox == nullptr) continue;
      // The count moves on for each entry with VELOX text, including labels and fillers whose
      // bytes are not compared below. This presumes that the runner records one result for each
      // source line, also for lines that emit no code.
      const LineRun& run = r.lines[line++];
      // Checked for processor lines and fillers as well, not only for entries with expected bytes,
      // since a rejected .PMODE or DUP would upset the lines behind it. The message number is
      // printed in hexadecimal and is of interest only when the count is not zero, which is the
      // only time it gets printed.
      EXPECT_EQ(run.errors, 0) << v.velox << " reported message " << std::hex << run.lastMessage;
      // A nullptr in bytes switches the comparison off, as for DUP fillers and processor lines. In
      // the tables above an entry without NASM text has no bytes either, so the second condition
      // matters only for a future entry that gives bytes NASM has no line for: such bytes would
      // not be the oracle's and are not compared.
      if (v.bytes != nullptr && v.nasm != nullptr) {
        // Comparing the printed form instead of raw bytes makes a failure readable at once, with
        // both encodings shown in the notation of the tables, followed by the statement. For jmps
        // b128 in P5 the text is EB 80: 126 filler bytes and the two-byte jump give -128, the
        // farthest a short jump can reach backward.
        EXPECT_EQ(hex(run.bytes), v.bytes) << v.velox;
      }
    }
    // The last pass alone can look right while the lengths wander. In P2, jmp fwd2 is read before
    // the label is known and needs three bytes; its displacement is the two three-byte
    // instructions and 300 fillers behind it, 306 or 132h. If the first pass had counted only two
    // bytes for the jump, fwd2 and the labels after it would be off by one. This is asked once per
    // program, after the line checks.
    EXPECT_TRUE(r.passesAgree());
  }
}

// Hands the NASM side of each program to the real assembler and compares complete images. Together
// with the first test this closes the circle: the tables hold VELOX to the listed bytes, and this
// test shows that NASM still turns the text beside them into the same bytes. A statement changed
// on one side only is caught here.
TEST(NasmVectors, NasmAssemblesTheSameImage) {
  REQUIRE_ENCODING_PARTS();
  if (!haveNasm()) {
    // Ends the test body and reports it as skipped rather than passed, so the log shows that the
    // comparison with NASM did not take place. The listed bytes are still enforced by the first
    // test.
    GTEST_SKIP() << "nasm is not installed";
  }
  for (const Program& p : PROGRAMS) {
    SCOPED_TRACE(p.name);
    // Built anew for each program, like the VELOX source, but from the other column. Entries
    // without NASM text, such as .386 or .PMODE, are left out, and their counterparts, such as cpu
    // 386 or bits 32, come in as entries of their own.
    std::string body;
    for (const Vector& v : p.lines) {
      // The nullptr test guards the std::string constructor, as in veloxSource. The order of the
      // entries must be kept, because bits and cpu lines act on what follows them and because the
      // label addresses come from the lengths of the lines above.
      if (v.nasm != nullptr) body += std::string(v.nasm) + "\n";
    }
    // The VELOX program is run again instead of being kept from the first test, so this test can
    // also be selected and run on its own.
    StatementRunner r;
    r.run(veloxSource(p));
    // Covers what the line checks pass over, namely the bytes of the fillers. The first three
    // entries of P2 come to 1 + 125 + 2 = 128 bytes, and the 125 in the middle are compared only
    // here. A line of the wrong length moves the bytes behind it, so the first place where the two
    // texts part is the one to look at.
    EXPECT_EQ(hex(nasmImage(p.name, body)), hex(r.allBytes()));
  }
}

// Statements whose bytes differ from what NASM picks, on purpose. Both encodings are checked.
struct Difference {
  // Written without leading blanks, which checkDifferences adds. Unlike the fields of Vector, the
  // texts in this table may not be nullptr, because they are used without a test.
  const char* velox;
  // What VELOX has to keep emitting, compared for its own row, so a mismatch names the statement.
  // It needs the same notation as the vector tables, upper-case pairs with single blanks.
  const char* bytes;
  // Usually the same statement, but spelled differently where NASM needs it: jmp near [1234h]
  // stands beside jmp [1234h], and mov ax,[bx-1] beside mov ax,[bx+0FFFFh], which is the same
  // address in 16-bit arithmetic.
  const char* nasm;
  // Joined with the bytes of the other rows into a single text and checked as one image, so the
  // row at fault has to be found by position in the output.
  const char* nasmBytes;
  // Printed when the VELOX bytes of the row do not match. It tells whoever changed the encoder
  // that the old form was intended and which rule of instruction choice produced it.
  const char* reason;
};
// The row after the first depends on its place as well: the call starts at 103h and ends at 106h,
// so its displacement is 1234h - 106h = 112Eh, stored as 2E 11. Add new rows at the end, or these
// two change their bytes. The remaining rows contain no relative displacement and do not depend on
// where they stand.
constexpr Difference DIFFERENCES16[] = {
    // First, so that its displacement is fixed: 1234h - 103h.
    {"jmp [1234h]", "E9 31 11", "jmp near [1234h]", "FF 26 34 12",
     "JMP with a memory operand without registers takes the direct-jump row; JMP NEAR [X] jumps through memory"},
    {"call [1234h]", "E8 2E 11", "call [1234h]", "FF 16 34 12", "the same for CALL; CALLN [X] calls through memory"},
    {"mov ax,[bx+0FFFFh]", "8B 87 FF FF", "mov ax,[bx-1]", "8B 47 FF", "a displacement is short only when its value as written fits a signed byte"},
    {"add ax,-128", "05 80 FF", "add ax,-128", "83 C0 80", "the accumulator rows come before the sign-extended byte rows"},
    {"add bx,65535", "81 C3 FF FF", "add bx,65535", "83 C3 FF", "65535 is no signed byte constant"},
    {"push 65535", "68 FF FF", "push 65535", "6A FF", "65535 is no signed byte constant"},
    {"imul eax,[bx],10", "66 69 07 0A 00 00 00", "imul eax,[bx],10", "66 6B 07 0A",
     "the 32-bit byte-immediate row wants a 32-bit address, so the full-immediate row is taken"},
    {"mov eax,[ebx]", "67 66 8B 03", "mov eax,[ebx]", "66 67 8B 03", "the address-size prefix goes first"},
    {"mov ax,[esi+ebp]", "67 8B 44 2E 00", "mov ax,[esi+ebp]", "67 8B 04 2E",
     "an address with BP or EBP always has a displacement, also where EBP is the index"},
};
// No row here depends on its address, so the order is free. The rows are valid for 32-bit code
// only: the 66h in front of addw [ebx],5 is there because a word operand is not the default size
// in that mode, and NASM's prefix on mov ax,es has the same cause. In the fadd row only the first
// byte differs, since source and destination are the same register.
constexpr Difference DIFFERENCES32[] = {
    {"addw [ebx],5", "66 81 03 05 00", "add word [ebx],5", "66 83 03 05",
     "the sign-extended byte row of the sized forms wants a 16-bit address"},
    {"mov ax,es", "8C C0", "mov ax,es", "66 8C C0", "moves between a segment register and AX get no prefix"},
    {"fadd st,st", "D8 C0", "fadd st0,st0", "DC C0", "ST(0) as destination takes the D8h form"},
};

// Builds a VELOX and a NASM program from the same rows, in the same order, behind the mode lines
// that code32 selects. The VELOX results are checked row by row and NASM's as one image. The flag
// has to fit the table, as it decides the operand and address prefixes on both sides and also
// where the first row is found among the results.
void checkDifferences(std::span<const Difference> table, bool code32) {
  StatementRunner r;
  // These mode lines are source lines like the rows and therefore take up results of their own.
  // Adding or removing one here means changing the header count below in the same step.
  std::string source = code32 ? "        .586\n        .387\n        .PMODE\n" : "        .386\n";
  std::string nasm = code32 ? "bits 32\n" : "bits 16\n";
  std::string nasmExpected;
  // Both sources and the expected NASM bytes grow together, so row i is at the same place in each.
  // The addresses do drift apart, since the first 16-bit row takes three bytes in VELOX and four
  // in NASM. That has no effect as long as the NASM statements use absolute addresses and
  // registers only, as they do now; a relative jump would have to be worked out from NASM's own
  // addresses.
  for (const Difference& d : table) {
    // The indent gives the rows the layout of the vector tables, where statements are set in and a
    // name in the first column is a label.
    source += std::string("        ") + d.velox + "\n";
    nasm += std::string(d.nasm) + "\n";
    // Puts a blank between rows but none in front of the first, so that the text has the form hex
    // gives for a whole image. The first two 16-bit rows become FF 26 34 12 FF 16 34 12.
    nasmExpected += (nasmExpected.empty() ? "" : " ") + std::string(d.nasmBytes);
  }
  r.run(source);
  // The number of mode lines ahead of the rows: .586, .387 and .PMODE for 32-bit code, .386 alone
  // for 16-bit code. With code32 set, the first row is found at index 3 and the last of the three
  // rows at index 5.
  const std::size_t header = code32 ? 3 : 1;
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(hex(r.lines[header + i].bytes), table[i].bytes) << table[i].velox << ": " << table[i].reason;
    // Matching bytes are not enough. A statement that came with a message would count as rejected
    // in real use, so the row fails even if its code is right.
    EXPECT_EQ(r.lines[header + i].errors, 0) << table[i].velox;
  }
  // Comes after the VELOX checks and is not a skip, so a machine without NASM still has its result
  // for the VELOX half, and the test passes or fails on that.
  if (haveNasm()) {
    // The two names give the tables separate scratch directories, distinct from those of the
    // vector programs. If NASM began to choose another form for one of the rows, this comparison
    // would show it, and the row with its reason would need another look.
    EXPECT_EQ(hex(nasmImage(code32 ? "diff32" : "diff16", nasm)), nasmExpected);
  }
}

// Guards the cases where agreement with NASM is not wanted. The vector tables cannot hold such
// statements, because there one set of bytes has to fit both assemblers. If VELOX were changed to
// pick NASM's form in one of these rows, this test would fail, although the result might run just
// as well.
TEST(NasmVectors, DeliberateDifferencesKeepTheirBytes) {
  REQUIRE_ENCODING_PARTS();
  // The flag goes with the table. These rows assume a 16-bit default: mov eax,[ebx] needs both the
  // operand and the address prefix here, whereas in 32-bit code it is 8B 03 with no prefix at all.
  checkDifferences(DIFFERENCES16, false);
  checkDifferences(DIFFERENCES32, true);
}

}  // namespace
}  // namespace velox::test
