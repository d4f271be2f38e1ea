; PRINTZ - prints a string that ends with a zero byte (as READLN leaves it).
;   in:    DS:DX  the string
;   out:   nothing
;   keeps: every register
        .MODEL TINY
        .CODE
PRINTZ  PROC NEAR USES AX, DX, SI
        mov     si, dx
next:   mov     dl, [si]
        or      dl, dl
        jz      done
        mov     ah, 2           ; DOS: print the character in DL
        int     21h
        inc     si
        jmp     SHORT next
done:   ret
PRINTZ  ENDP
        .END
