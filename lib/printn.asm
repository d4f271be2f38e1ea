; PRINTN - prints AX as a signed decimal number, -32768 to 32767, with a '-' when negative.
;   in:    AX  the number
;   out:   nothing
;   keeps: every register
        .MODEL TINY
        .CODE
PRINTN  PROC NEAR USES AX, BX, CX, DX
        or      ax, ax
        jns     positive
        mov     bx, ax
        mov     dl, '-'
        mov     ah, 2           ; DOS: print the character in DL
        int     21h
        mov     ax, bx
        neg     ax              ; -32768 gives 8000h, read as unsigned below
positive:
        mov     bx, 10
        xor     cx, cx          ; digits on the stack
divide: xor     dx, dx
        div     bx
        push    dx
        inc     cx
        or      ax, ax
        jnz     divide
digit:  pop     dx
        add     dl, '0'
        mov     ah, 2
        int     21h
        loop    digit
        ret
PRINTN  ENDP
        .END
