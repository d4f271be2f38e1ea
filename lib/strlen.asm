; STRLEN - counts the characters of a string that ends with a zero byte.
;   in:    DS:DX  the string
;   out:   AX     the number of characters before the zero byte
;   keeps: every register but AX
        .MODEL TINY
        .CODE
STRLEN  PROC NEAR USES SI
        mov     si, dx
next:   mov     al, [si]
        inc     si
        or      al, al
        jnz     next
        mov     ax, si
        sub     ax, dx
        dec     ax              ; the zero byte was counted
        ret
STRLEN  ENDP
        .END
