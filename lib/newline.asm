; NEWLINE - ends the line: prints carriage return and line feed.
;   in:    nothing
;   out:   nothing
;   keeps: every register
        .MODEL TINY
        .CODE
NEWLINE PROC NEAR USES AX, DX
        mov     ah, 2           ; DOS: print the character in DL
        mov     dl, 13
        int     21h
        mov     dl, 10
        int     21h
        ret
NEWLINE ENDP
        .END
