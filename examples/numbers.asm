; numbers.asm - prints a table of numbers in unsigned decimal, signed decimal and
; hexadecimal, with routines from the library veloxc.lib. The program only names
; them with .EXTERNAL; VELOX appends their code behind the program, and .START
; keeps the stack above them.
;
;   velox numbers.asm
;   numbers

COUNT   EQU     6               ; numbers in the table

        .MODEL TINY
        .START
        .EXTERNAL PRINTS, PRINTU, PRINTN, PRINTH, PRINTC, NEWLINE

        mov     dx, OFFSET heading
        call    PRINTS
        mov     si, OFFSET numbers
        mov     cx, COUNT       ; the routines keep every register
next:   mov     ax, [si]
        call    PRINTU
        mov     al, ' '
        call    PRINTC
        mov     ax, [si]
        call    PRINTN
        mov     al, ' '
        call    PRINTC
        mov     ax, [si]
        call    PRINTH
        call    NEWLINE
        add     si, 2
        loop    next
        .EXIT 0

heading DB      'unsigned signed hex', 13, 10, '$'
numbers DW      0, 1, 1000, 32767, 32768, 65535

        .END
