; PRINTU - prints AX as an unsigned decimal number, 0 to 65535, without leading zeros.
;   in:    AX  the number
;   out:   nothing
;   keeps: every register
; The digits are pushed from the last one on, then popped and printed in reading order.
        .MODEL TINY
        .CODE
PRINTU  PROC NEAR USES AX, BX, CX, DX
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
        mov     ah, 2           ; DOS: print the character in DL
        int     21h
        loop    digit
        ret
PRINTU  ENDP
        .END
