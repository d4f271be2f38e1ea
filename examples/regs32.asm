; regs32.asm - 32-bit registers in a 16-bit DOS program.
; After .386 the extended registers EAX..EDI can be used; the assembler
; puts the operand-size prefix in front of each such instruction.
;
;   velox regs32.asm
;   regs32

        .MODEL TINY
        .386
        .START

        mov     eax, 12345678h
        mov     ebx, 11111111h
        add     eax, ebx        ; 23456789h
        call    PrintHex
        shl     eax, 4          ; 34567890h
        call    PrintHex
        mov     ecx, eax
        shr     ecx, 16         ; 00003456h
        xor     eax, ecx        ; 34564CC6h
        call    PrintHex
        .EXIT 0

; Prints EAX as eight hexadecimal digits and ends the line.
PrintHex PROC NEAR USES EAX, ECX, EDX
        mov     ecx, eax
        mov     dh, 8           ; digits to print
hexdig: rol     ecx, 4          ; the next digit comes into the low nibble
        mov     dl, cl
        and     dl, 0Fh
        cmp     dl, 10
        jb      decimal
        add     dl, 7           ; 'A'..'F' follow '9' after a gap of 7
decimal: add    dl, '0'
        mov     ah, 2
        int     21h
        dec     dh
        jnz     hexdig
        mov     dl, 13
        int     21h
        mov     dl, 10
        int     21h
        ret
PrintHex ENDP

        .END
