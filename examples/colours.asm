; colours.asm - a data-driven program: a table of string addresses, a table
; of word values and a buffer made with DUP; the loop looks each entry up
; by its index and prints it.
;
;   velox colours.asm
;   colours

COUNT   EQU     4

        .MODEL TINY
        .START

        xor     si, si          ; the index of the entry
show:   mov     bx, si
        shl     bx, 1           ; words: two bytes per entry
        mov     dx, [bx+names]
        mov     ah, 9           ; DOS: print the text up to '$'
        int     21h
        mov     dx, OFFSET separator
        int     21h
        mov     ax, [bx+values]
        call    ToDecimal
        mov     ah, 9
        int     21h
        mov     dx, OFFSET newline
        int     21h
        inc     si
        cmp     si, COUNT
        jb      show
        .EXIT 0

; Writes AX in decimal into the end of the buffer, last digit first;
; answers the address of the first digit in DX.
ToDecimal PROC NEAR USES AX, BX, CX
        mov     bx, OFFSET bufferEnd
        mov     cx, 10
convert: xor    dx, dx
        div     cx
        add     dl, '0'
        dec     bx
        mov     [bx], dl
        or      ax, ax
        jnz     convert
        mov     dx, bx
        ret
ToDecimal ENDP

red     DB      'red$'
green   DB      'green$'
blue    DB      'blue$'
yellow  DB      'yellow$'
names   DW      red, green, blue, yellow
values  DW      10, 200, 3000, 40000
separator DB    ' = $'
newline DB      13, 10, '$'
buffer  DUP     5, '#'          ; room for five digits
bufferEnd DB    '$'

        .END
