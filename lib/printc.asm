; PRINTC - prints one character.
;   in:    AL  the character
;   out:   nothing
;   keeps: every register
        .MODEL TINY
        .CODE
PRINTC  PROC NEAR USES AX, DX
        mov     dl, al
        mov     ah, 2           ; DOS: print the character in DL
        int     21h
        ret
PRINTC  ENDP
        .END
