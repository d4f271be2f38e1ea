; GETKEYE - waits for a key, reads it and echoes it.
;   in:    nothing
;   out:   AX  the character (AH = 0); a function or cursor key gives 0 first, and the next
;              call its scan code
;   keeps: every register but AX
        .MODEL TINY
        .CODE
GETKEYE PROC NEAR
        mov     ah, 1           ; DOS: read a key with echo
        int     21h
        xor     ah, ah
        ret
GETKEYE ENDP
        .END
