; READLN - reads a line from the keyboard into a buffer, with echo, up to the Enter key.
;   in:    DS:DX  the buffer
;          CX     its size in bytes: at most CX - 1 characters are stored, then a zero byte
;   out:   AX     the number of characters stored; the buffer holds them and the zero byte
;   keeps: every register but AX
; Backspace takes back the last character. When the buffer is full, further characters are
; neither stored nor echoed. A line feed is skipped (input redirected from a file), and
; Ctrl-Z (end of a redirected file) ends the line like Enter. Enter is echoed as a new line.
; With CX = 0 nothing is read or stored and AX is 0.
        .MODEL TINY
        .CODE
READLN  PROC NEAR USES BX, CX, DX, DI
        xor     ax, ax
        jcxz    finish          ; no room even for the zero byte
        mov     bx, dx          ; the start of the buffer
        mov     di, dx          ; where the next character goes
        dec     cx              ; room left for characters
key:    mov     ah, 8           ; DOS: read a key without echo
        int     21h
        cmp     al, 13
        je      done
        cmp     al, 1Ah
        je      done
        cmp     al, 10
        je      key
        cmp     al, 8
        je      erase
        jcxz    key             ; full: the character is dropped
        mov     [di], al
        inc     di
        dec     cx
        mov     dl, al
        mov     ah, 2           ; DOS: print the character in DL
        int     21h
        jmp     SHORT key
erase:  cmp     di, bx
        je      key
        dec     di
        inc     cx
        mov     ah, 2
        mov     dl, 8           ; back, blank, back
        int     21h
        mov     dl, ' '
        int     21h
        mov     dl, 8
        int     21h
        jmp     SHORT key
done:   xor     al, al
        mov     [di], al
        mov     ah, 2
        mov     dl, 13
        int     21h
        mov     dl, 10
        int     21h
        mov     ax, di
        sub     ax, bx
finish: ret
READLN  ENDP
        .END
