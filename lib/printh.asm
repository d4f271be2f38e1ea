; PRINTH - prints AX as four hexadecimal digits (0 to 9, A to F), leading zeros included.
;   in:    AX  the number
;   out:   nothing
;   keeps: every register
; No digit table: a table would need its own address, and library code runs wherever it lands.
        .MODEL TINY
        .CODE
PRINTH  PROC NEAR USES AX, BX, CX, DX
        mov     bx, ax
        mov     dh, 4           ; digits left
next:   mov     cl, 4
        rol     bx, cl          ; the next digit comes to the low four bits
        mov     dl, bl
        and     dl, 0Fh
        add     dl, '0'
        cmp     dl, '9'
        jbe     print
        add     dl, 7           ; from the digits to the letters: 'A' - '9' - 1
print:  mov     ah, 2           ; DOS: print the character in DL
        int     21h
        dec     dh
        jnz     next
        ret
PRINTH  ENDP
        .END
