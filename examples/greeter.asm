; greeter.asm - the main module of a program made of two object modules; the
; other one, greetlib.asm, holds the routine PrintLine and the data word Visits.
; The main module calls the routine and reads the word across the module border
; (.EXTERNAL here, .PUBLIC there); the linker joins the modules into one .EXE.
;
;   velox greeter.asm
;   velox greetlib.asm
;   (link greeter.obj and greetlib.obj into greeter.exe, see README.md)
;   greeter
;   if errorlevel 3 echo status 3

        .MODEL SMALL
        .STACK 512
        .EXTERNAL PrintLine, Visits

        .DATA
hello   DB      'Hello from the main module', '$'
counted DB      'The library counts visits: ', '$'
empty   DB      '$'

        .CODE
start:  mov     ax, %DATA       ; DS addresses the data of both modules (DGROUP)
        mov     ds, ax
        mov     dx, OFFSET hello
        call    PrintLine
        mov     ah, 9           ; DOS: print the text up to '$'
        mov     dx, OFFSET counted
        int     21h
        mov     ax, Visits      ; the word of the other module
        push    ax
        mov     dl, al
        add     dl, '0'
        mov     ah, 2           ; DOS: print the character in DL
        int     21h
        mov     dx, OFFSET empty
        call    PrintLine
        pop     ax              ; the word is also the exit status
        mov     ah, 4Ch
        int     21h

        .END    start
