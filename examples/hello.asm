; hello.asm - the smallest complete DOS program.
;
;   velox hello.asm
;   hello

        .MODEL TINY
        .START

        mov     dx, OFFSET greeting
        mov     ah, 9           ; DOS: print the text up to '$'
        int     21h
        .EXIT 0

greeting DB     'Hello, world!', 13, 10, '$'

        .END
