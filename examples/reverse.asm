; reverse.asm - copies a word backwards into a buffer reserved with DUP ?
; and prints it. The reserved buffer lies at the end of the program: it takes
; no room in the .COM file, and .START keeps it inside the program's memory,
; below the stack.
;
;   velox reverse.asm
;   reverse

LENGTH  EQU     8               ; characters in the word

        .MODEL TINY
        .STACK  512
        .START

        mov     si, OFFSET original
        mov     di, OFFSET buffer
        add     di, LENGTH
        mov     al, '$'         ; the end mark for DOS function 9
        mov     [di], al
        mov     cx, LENGTH
copy:   dec     di              ; fill the buffer from its end
        mov     al, [si]
        mov     [di], al
        inc     si
        loop    copy
        mov     dx, di
        mov     ah, 9
        int     21h
        mov     dx, OFFSET newline
        int     21h
        .EXIT 0

original DB     'stressed'
newline DB      13, 10, '$'
buffer  DUP     64, ?

        .END
