; greetlib.asm - the second module of the program greeter.asm: a routine and a
; data word that other modules reach through .PUBLIC.

        .MODEL SMALL
        .PUBLIC PrintLine, Visits

        .DATA
Visits  DW      3
lineEnd DB      13, 10, '$'

        .CODE
; Prints the text at DS:DX up to its '$', then a line end.
PrintLine PROC NEAR USES AX, DX
        mov     ah, 9           ; DOS: print the text up to '$'
        int     21h
        mov     dx, OFFSET lineEnd
        int     21h
        ret
PrintLine ENDP

        .END
