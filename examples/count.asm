; count.asm - prints the numbers 0 to 99, one per line.
; The printing is done by procedures that save the registers they use (USES),
; so the caller's loop counter in CX survives every call.
;
;   velox count.asm
;   count

        .MODEL TINY
        .CODE
        .START

        xor     cx, cx          ; the number to print
next:   mov     ax, cx
        call    PrintNumber
        call    NewLine
        inc     cx
        cmp     cx, 100
        jb      next
        .EXIT 0

; Prints AX (0..65535) in decimal: the digits are pushed from the last one
; on, then popped and printed in reading order.
PrintNumber PROC NEAR USES AX, BX, CX, DX
        mov     bx, 10
        xor     cx, cx          ; digits on the stack
divide: xor     dx, dx
        div     bx
        push    dx
        inc     cx
        or      ax, ax
        jnz     divide
digit:  pop     dx
        add     dl, '0'
        mov     ah, 2           ; DOS: print the character in DL
        int     21h
        loop    digit
        ret
PrintNumber ENDP

; Ends the line: carriage return, line feed.
NewLine PROC NEAR USES AX, DX
        mov     ah, 2
        mov     dl, 13
        int     21h
        mov     dl, 10
        int     21h
        ret
NewLine ENDP

        .END
