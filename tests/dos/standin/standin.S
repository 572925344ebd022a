# A stand-in of the 7Q24 ROM's setup service for a DOS whose ROM is no
# 7Q24's (DOSBox), resident: it answers identify, load-defaults, query (a
# user-information capacity of 32), set and store with status 0, and keeps
# each request as `cardsim log` prints it, a line each, in its own memory.
#
#   STANDIN ENTRY BLOCK   installs it: writes its entry and its
#                         identification block's address (offset, segment)
#                         into BRXTEST.EXE at the file offsets ENTRY and
#                         BLOCK (4 hex digits each), then stays resident
#   STANDIN D FILE        writes the requests kept so far to FILE and
#                         forgets them
#
# The resident copy is found through interrupt vector 66h, which points at
# its identification block; both copies are this one program, so the same
# offsets name the same things. A .COM file: CS = DS = ES = SS = the PSP.
        .code16
        .text
        .globl _start
_start:
        jmp     main

# --- resident ------------------------------------------------------------
idblock:
        .ascii  "TARV7Q24"
        .byte   0
        .fill   0x12 - 9, 1, 0
        .byte   1, 2, 'a'                   # the revision, 1.2a
        .fill   0x20 - 0x15, 1, 0
loglen: .word   0
full:   .byte   0                           # the log ran out of room

# The items whose value is one byte at offset 5 (the others a word).
BYTE_ITEMS = 0x7061

# Far call with the request at CX:BX. DS, ES and EBP are the caller's to
# keep; any other register may change.
entry:
        push    %ds
        push    %es
        mov     %cx, %es                    # ES:BX the request
        push    %cs
        pop     %ds
        mov     $logbuf, %di
        add     loglen, %di
        movw    $0, %es:2(%bx)              # status 0
        mov     %es:(%bx), %ax
        cmp     $0, %ax
        je      identify
        cmp     $1, %ax
        je      defaults
        cmp     $2, %ax
        je      store
        cmp     $5, %ax
        je      query
        cmp     $6, %ax
        je      set
        movw    $1, %es:2(%bx)              # anything else: failed, not kept
        jmp     done
identify:
        movb    $0xA5, %es:4(%bx)           # the handshake's reply
        mov     $t_identify, %si
        call    puts
        jmp     ok
defaults:
        mov     $t_defaults, %si
        call    puts
        jmp     ok
store:
        mov     $t_store, %si
        call    puts
        jmp     ok
query:
        mov     $t_query, %si
        call    puts
        xor     %ax, %ax
        mov     %es:4(%bx), %al
        call    putdec
        mov     $t_answered32, %si
        call    puts
        movw    $32, %es:5(%bx)
        jmp     newline
set:
        mov     $t_set, %si
        call    puts
        xor     %ax, %ax
        mov     %es:4(%bx), %al
        mov     %ax, %cx
        call    putdec
        mov     $' ', %al
        call    putc
        cmp     $7, %cx
        je      setbytes
        mov     $BYTE_ITEMS, %ax
        shr     %cl, %ax
        test    $1, %ax
        mov     %es:5(%bx), %ax
        jz      1f
        xor     %ah, %ah
1:      call    putdec
        jmp     ok
setbytes:                                   # the 32 bytes at the far pointer
        push    %es
        push    %bx
        mov     %es:9(%bx), %dx
        mov     %es:7(%bx), %si
        mov     %dx, %es
        mov     $32, %cx
2:      mov     %es:(%si), %al
        inc     %si
        call    puthex
        loop    2b
        pop     %bx
        pop     %es
ok:
        mov     $t_ok, %si
        call    puts
newline:
        mov     $'\n', %al
        call    putc
        sub     $logbuf, %di
        mov     %di, loglen
done:
        pop     %es
        pop     %ds
        lret

# DS:SI an ASCIZ text, AL a character, AX a number, AL a byte in hex: each
# onto the log at DI, while it has room.
puts:
        lodsb
        test    %al, %al
        jz      9f
        call    putc
        jmp     puts
9:      ret
putc:
        cmp     $logend - 1, %di
        jae     8f
        mov     %al, (%di)
        inc     %di
        ret
8:      movb    $1, full
        ret
putdec:
        push    %bx
        push    %cx
        push    %dx
        mov     $10, %bx
        xor     %cx, %cx
3:      xor     %dx, %dx
        div     %bx
        push    %dx
        inc     %cx
        test    %ax, %ax
        jnz     3b
4:      pop     %ax
        add     $'0', %al
        call    putc
        loop    4b
        pop     %dx
        pop     %cx
        pop     %bx
        ret
puthex:
        push    %ax
        shr     $4, %al
        call    hexdigit
        pop     %ax
        and     $0x0F, %al
hexdigit:
        and     $0x0F, %al
        add     $'0', %al
        cmp     $'9', %al
        jbe     5f
        add     $'A' - '9' - 1, %al
5:      jmp     putc

t_identify:   .asciz "identify"
t_defaults:   .asciz "load-defaults"
t_store:      .asciz "store"
t_query:      .asciz "query "
t_answered32: .asciz " -> 0 32"
t_set:        .asciz "set "
t_ok:         .asciz " -> 0"

logbuf:
        .fill   0x6000, 1, 0
logend:

# --- transient -------------------------------------------------------------
main:
        mov     $0x81, %si
        call    skipblanks
        cmpb    $'D', (%si)
        je      dump
        cmpb    $'d', (%si)
        je      dump
        call    gethex
        mov     %ax, entryat
        call    skipblanks
        call    gethex
        mov     %ax, blockat
        # BRXTEST.EXE, read and write
        mov     $0x3D02, %ax
        mov     $exename, %dx
        int     $0x21
        jc      fail
        mov     %ax, %bx
        mov     entryat, %dx
        mov     $entry, %ax
        call    patch
        mov     blockat, %dx
        mov     $idblock, %ax
        call    patch
        mov     $0x3E, %ah
        int     $0x21
        # Vector 66h at the identification block, then resident up to the
        # log's end.
        mov     $0x2566, %ax
        mov     $idblock, %dx
        int     $0x21
        mov     $0x3100, %ax
        mov     $logend + 15, %dx
        shr     $4, %dx
        int     $0x21

# BX a file, DX an offset in it: the far pointer AX:CS written there.
patch:
        mov     %ax, farptr
        mov     %cs, farptr + 2
        mov     $0x4200, %ax
        xor     %cx, %cx
        int     $0x21
        jc      fail
        mov     $0x40, %ah
        mov     $4, %cx
        mov     $farptr, %dx
        int     $0x21
        jc      fail
        ret

dump:
        inc     %si
        call    skipblanks
        mov     %si, %dx                    # the name, up to the tail's CR
6:      cmpb    $' ', (%si)
        jbe     7f
        inc     %si
        jmp     6b
7:      movb    $0, (%si)
        mov     $0x3C00, %ax
        xor     %cx, %cx
        int     $0x21
        jc      fail
        push    %ax
        mov     $0x3566, %ax
        int     $0x21                       # ES: the resident copy
        pop     %bx                         # the file
        mov     %es:loglen, %cx
        push    %ds
        push    %es
        pop     %ds
        mov     $logbuf, %dx
        mov     $0x40, %ah
        int     $0x21
        movw    $0, loglen
        pop     %ds
        mov     $0x3E, %ah
        int     $0x21
        cmpb    $0, %es:full
        jne     fail
        mov     $0x4C00, %ax
        int     $0x21

fail:
        mov     $0x4C01, %ax
        int     $0x21

skipblanks:
        cmpb    $' ', (%si)
        jne     1f
        inc     %si
        jmp     skipblanks
1:      ret

# Four hex digits at SI into AX.
gethex:
        xor     %ax, %ax
        mov     $4, %cx
1:      shl     $4, %ax
        mov     (%si), %dl
        inc     %si
        sub     $'0', %dl
        cmp     $9, %dl
        jbe     2f
        and     $0xDF, %dl                  # a letter, either case
        sub     $'A' - '0' - 10, %dl
2:      or      %dl, %al
        loop    1b
        ret

exename: .asciz "BRXTEST.EXE"
entryat: .word  0
blockat: .word  0
farptr:  .word  0, 0
