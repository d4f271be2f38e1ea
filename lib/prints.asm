; PRINTS - prints a string that ends with '$' (the '$' is not printed).
;   in:    DS:DX  the string
;   out:   nothing
;   keeps: every register
        .MODEL TINY
        .CODE
PRINTS  PROC NEAR USES AX
        mov     ah, 9           ; DOS: print the string up to '$'
        int     21h
        ret
PRINTS  ENDP
        .END
