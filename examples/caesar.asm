; caesar.asm - encodes a message with a shifted alphabet, prints it, decodes it
; again and checks the round trip: the exit status is 0 when the text came back.
; Set UPPER to 1 to print in upper case; a conditional block adds the code.
;
;   velox caesar.asm
;   caesar

UPPER   EQU     0

SHIFT   EQU     (26 - 23)               ; three places
MASK    EQU     (~20h & 0FFh)           ; clears the lower-case bit

        .MODEL TINY

TEXTBUF STRUCT
CHARS   DUP     16
LEN     BYTE
TEXTBUF ENDS

        .START
        mov     si, OFFSET message
        mov     di, OFFSET work.CHARS
        mov     cl, [message.LEN]
        xor     ch, ch
        call    CopyText
        mov     si, OFFSET work.CHARS
        mov     cl, [message.LEN]
        mov     bl, SHIFT
        call    Rotate
        call    ShowWork
        mov     bl, (26 - SHIFT)        ; rotating back the rest of the way
        mov     cl, [message.LEN]
        call    Rotate
        call    ShowWork
        call    Compare
        .EXIT                           ; AL holds the result of the comparison

; Copies CX bytes from SI to DI.
CopyText PROC NEAR USES CX, SI, DI
        cld
        push    ds
        pop     es
        rep     movsb
        ret
CopyText ENDP

; Rotates the CL letters at SI by BL places within a..z.
Rotate  PROC NEAR USES AX, CX, SI
        xor     ch, ch
        jcxz    done
step:   mov     al, [si]
        cmp     al, 'a'
        jb      keep
        cmp     al, 'z'
        ja      keep
        add     al, bl
        cmp     al, 'z'
        jbe     store
        sub     al, 26
store:  mov     [si], al
keep:   inc     si
        loop    step
done:   ret
Rotate  ENDP

; Prints the work buffer, in upper case when UPPER is defined.
ShowWork PROC NEAR USES AX, CX, DX, SI
        mov     si, OFFSET work.CHARS
        mov     cl, [message.LEN]
        xor     ch, ch
print:  mov     dl, [si]
        .IFNE   UPPER, 0
        cmp     dl, 'a'
        jb      out
        and     dl, MASK
        .ENDIF
out:    mov     ah, 2
        int     21h
        inc     si
        loop    print
        mov     dx, OFFSET crlf
        mov     ah, 9
        int     21h
        ret
ShowWork ENDP

; AL = 0 when the work buffer equals the message again, 1 otherwise.
Compare PROC NEAR USES CX, SI, DI
        mov     si, OFFSET message
        mov     di, OFFSET work
        mov     cl, [message.LEN]
        xor     ch, ch
        push    ds
        pop     es
        repe    cmpsb
        mov     al, 0
        je      same
        mov     al, 1
same:   ret
Compare ENDP

message ST      TEXTBUF USES "hello, world$", 12
work    ST      TEXTBUF
crlf    DB      13, 10, '$'
        .END
