# Runs a program with its standard error in a file, so that a batch file
# under DOSBox (whose command line redirects standard input and output only)
# sees both, and ends with the program's exit code.
#
#   LAUNCH ERRFILE PROGRAM [ARGUMENTS]
#
# ERRFILE is made afresh and becomes handle 2 (INT 21h 46h); PROGRAM (its
# full name, with .EXE) runs with the rest of the line as its command tail.
# A .COM file: CS = DS = ES = SS = the PSP.
        .code16
        .text
        .globl _start
_start:
        mov     $stack_top, %sp
        # Give back all memory above this program, for the one it runs.
        mov     $0x4A00, %ax
        mov     $end_of_program + 15, %bx
        shr     $4, %bx
        int     $0x21
        jc      fail
        mov     $0x81, %si
        call    word                        # SI: the error file's name
        mov     %si, %dx
        push    %di
        movb    $0, (%di)
        mov     $0x3C00, %ax
        xor     %cx, %cx
        int     $0x21
        jc      fail
        mov     %ax, %bx
        mov     $0x4600, %ax
        mov     $2, %cx
        int     $0x21                       # handle 2 is now the file
        jc      fail
        mov     $0x3E, %ah
        int     $0x21
        pop     %si
        inc     %si
        call    word                        # SI: the program's name
        mov     %si, program
        mov     %di, %si
        # The rest of the line is the tail: its length, its text, its CR.
        movb    (%di), %al
        movb    $0, (%di)
        mov     $tail + 1, %di
        cmp     $'\r', %al
        je      2f
        mov     %al, (%di)                  # the blank before the first word
        inc     %di
        inc     %si
1:      mov     (%si), %al
        cmp     $'\r', %al
        je      2f
        mov     %al, (%di)
        inc     %si
        inc     %di
        jmp     1b
2:      movb    $'\r', (%di)
        mov     %di, %ax
        sub     $tail + 1, %ax
        movb    %al, tail
        # EXEC: the environment inherited, the tail above, no FCBs of note.
        mov     %cs, tailseg
        mov     %cs, fcb1seg
        mov     %cs, fcb2seg
        mov     $0x4B00, %ax
        mov     program, %dx
        mov     $params, %bx
        int     $0x21
        mov     %cs, %bx                    # DOS may not keep them
        mov     %bx, %ds
        mov     %bx, %es
        mov     %bx, %ss
        mov     $stack_top, %sp
        jc      fail
        mov     $0x4D00, %ax
        int     $0x21                       # AL: the program's exit code
        mov     $0x4C, %ah
        int     $0x21
fail:
        mov     $0x4CFE, %ax
        int     $0x21

# SI at a word of the command line after blanks; DI just past it.
word:
        cmpb    $' ', (%si)
        jne     1f
        inc     %si
        jmp     word
1:      mov     %si, %di
2:      cmpb    $' ', (%di)
        jbe     3f
        inc     %di
        jmp     2b
3:      ret

program: .word  0
params:
        .word   0                           # environment: the parent's
        .word   tail
tailseg: .word  0
        .word   fcb
fcb1seg: .word  0
        .word   fcb
fcb2seg: .word  0
fcb:    .fill   37, 1, 0
tail:   .fill   130, 1, 0
        .fill   512, 1, 0
stack_top:
end_of_program:
