; roots.asm - a table of square roots worked out by the assembler's calculator,
; checked at run time by squaring each entry; prints each pair and ends with
; the number of entries that do not check out as its exit status (0).
;
;   velox roots.asm
;   roots

ENTRIES EQU     6
SCALE   EQU     (1 << 4)                ; roots are kept in 1/16 units

        .MODEL TINY
        .STACK  512
        .CODE
        .START
        %OUT    1, 'roots: building the table'

        xor     bp, bp                  ; entries that failed
        mov     si, OFFSET squares
        mov     di, OFFSET roots
        mov     cx, ENTRIES
check:  call    CheckEntry
        add     si, 2
        add     di, 2
        loop    check
        mov     ax, bp
        mov     ah, 4Ch
        int     21h

; Prints "n -> r/16" for the square n at SI and the root r at DI, and counts
; the entry in BP unless r is the root truncated to sixteenths:
; r*r <= n*256 < (r+1)*(r+1).
CheckEntry PROC NEAR USES AX, BX, CX, DX
        mov     ax, [si]
        call    PrintNumber
        mov     dx, OFFSET arrow
        call    PrintText
        mov     ax, [di]
        call    PrintNumber
        mov     dx, OFFSET sixteenths
        call    PrintText
        mov     ax, [si]                ; BX:CX = n * 256
        mov     bl, ah
        xor     bh, bh
        mov     ch, al
        xor     cl, cl
        mov     ax, [di]
        mul     ax                      ; DX:AX = r * r
        cmp     dx, bx
        ja      bad
        jb      lowOk
        cmp     ax, cx
        ja      bad
lowOk:  mov     ax, [di]
        inc     ax
        mul     ax                      ; DX:AX = (r+1) * (r+1)
        cmp     dx, bx
        ja      fine
        jb      bad
        cmp     ax, cx
        ja      fine
bad:    inc     bp
fine:   ret
CheckEntry ENDP

PrintText PROC NEAR USES AX
        mov     ah, 9
        int     21h
        ret
PrintText ENDP

; Prints AX in decimal, using the stack for the digits.
PrintNumber PROC NEAR USES AX, BX, CX, DX
        mov     bx, 10
        xor     cx, cx
divide: xor     dx, dx
        div     bx
        push    dx
        inc     cx
        or      ax, ax
        jnz     divide
digit:  pop     dx
        add     dl, '0'
        mov     ah, 2
        int     21h
        loop    digit
        ret
PrintNumber ENDP

        .ALIGN  4
squares DW      2, 3, 10, 100, 144, 1000
; A function takes everything to its right up to the closing parenthesis
; around it, so each root stands in parentheses of its own before scaling.
roots   DW      ((sqrt 2) * SCALE), ((sqrt 3) * SCALE), ((sqrt 10) * SCALE)
        DW      ((sqrt 100) * SCALE), (SCALE * sqrt 144), ((sqrt 1000) * SCALE)
arrow   DB      ' -> $'
sixteenths DB   '/16', 13, 10, '$'
        .END
