; GETKEY - waits for a key and reads it without echo.
;   in:    nothing
;   out:   AX  the character (AH = 0); a function or cursor key gives 0 first, and the next
;              call its scan code
;   keeps: every register but AX
        .MODEL TINY
        .CODE
GETKEY  PROC NEAR
        mov     ah, 8           ; DOS: read a key without echo
        int     21h
        xor     ah, ah
        ret
GETKEY  ENDP
        .END
