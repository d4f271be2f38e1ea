; stock.asm - a small stock list. Each article is a structure instance with
; its name, quantity and unit price; a procedure prints one article line and
; the total value of the stock at the end, and the tax on it when the rate
; is 20 per cent (a conditional block chooses the code).
;
;   velox stock.asm
;   stock

COUNT   EQU     3
PERCENT EQU     (100)
TAXPCT  EQU     (16+4)          ; 20 per cent

        .MODEL TINY

ARTICLE STRUCT
LABELTXT DUP    8               ; name, '$'-terminated, padded with zeros
QTY     WORD
PRICE   WORD                    ; unit price in whole units
ARTICLE ENDS

        .START

        mov     si, OFFSET stock
        mov     cx, COUNT
next:   call    ShowArticle
        add     si, (SIZEOF(ARTICLE))
        loop    next
        mov     dx, OFFSET totalTxt
        call    Print
        mov     ax, [total]
        call    PrintNumber
        call    NewLine
        .IFE    TAXPCT, 20
        mov     dx, OFFSET taxTxt
        call    Print
        mov     ax, [total]
        mov     bx, (PERCENT/TAXPCT)    ; a real division, truncated: 5
        xor     dx, dx
        div     bx
        call    PrintNumber
        call    NewLine
        .ELSE
        mov     dx, OFFSET noTaxTxt
        call    Print
        .ENDIF
        .EXIT   0

; Prints the article at SI: name, quantity, price; adds its value to total.
ShowArticle PROC NEAR USES AX, CX, DX
        mov     dx, si
        call    Print
        mov     dx, OFFSET colon
        call    Print
        mov     ax, [si+ARTICLE->QTY]
        call    PrintNumber
        mov     dx, OFFSET times
        call    Print
        mov     ax, [si+ARTICLE->PRICE]
        call    PrintNumber
        call    NewLine
        mov     ax, [si+ARTICLE->QTY]
        mul     WORD [si+ARTICLE->PRICE]
        add     [total], ax
        ret
ShowArticle ENDP

; Prints the '$'-terminated text at DX.
Print   PROC NEAR USES AX
        mov     ah, 9
        int     21h
        ret
Print   ENDP

NewLine PROC NEAR USES DX
        mov     dx, OFFSET crlf
        call    Print
        ret
NewLine ENDP

; Prints AX in decimal.
PrintNumber PROC NEAR USES AX, BX, CX, DX
        mov     bx, OFFSET digitsEnd
        mov     cx, 10
again:  xor     dx, dx
        div     cx
        add     dl, '0'
        dec     bx
        mov     [bx], dl
        or      ax, ax
        jnz     again
        mov     dx, bx
        call    Print
        ret
PrintNumber ENDP

stock:
apple   ST      ARTICLE USES "apple$", 12, 3
pear    ST      ARTICLE USES "pear$", 7, 4
plum    ST      ARTICLE USES "plum$", 30, 1
total   DW      0
colon   DB      ': $'
times   DB      ' x $'
crlf    DB      13, 10, '$'
totalTxt DB     'total $'
taxTxt  DB      'tax $'
noTaxTxt DB     'no tax', 13, 10, '$'
digits  DUP     5, ' '
digitsEnd DB    '$'

        .END
