# A real-mode probe for cardrun's tests: each letter of the command tail is
# one action, done in order; the program then ends with 0.
#   h  "hello" CR LF to standard output      e  "oops" CR LF to standard error
#   u  an invalid instruction                  d  INT 21h AH=30h, not provided
#   m  a read at FFFF:0010 (1 MB, unmapped)   s  a read at DS:10000h (past DS)
#   p  CLI STI, CR0 with CD set and back, WBINVD, SMSW: "P" or "R" (PE bit)
#   c  CLI                                     t  STI
#   i  setup service: identify, then store     r  ROM byte F000:FF00 read
#   o  chipset register 27h through 22h/23h    k  INT 13h AH=00h DL=80h
#   b  installs an INT 23h handler: "break" CR LF, exit 255
#   w  reads standard input to its end         x  ends with exit code 7
#   a  memory: shrinks its block to 64 KB, asks for FFFFh paragraphs, prints
#      the largest block, allocates it, frees it twice: "LLLL OK 0009"
#   n  "a" CR, then LF "b" CR in a second write
#   l  the word after "RELOC:" in hex (a relocation adds the load segment)
#   v  SMSW alone: "P" or "R"                q  the command tail in brackets, then the end
#   f  opens "probe.txt", prints its first 8 bytes, seeks to 2, prints 2
#      more, closes; an open that fails prints the error "Ennnn"
#   3  FF /3 with a register operand         5  FF /5 with a register operand
#   7  a breakpoint in DR0/DR7 (execution at 0000:0000, enabled)
#   j  jmp $, for ever                        W  LMSW setting PE
#   T  calls 7FFF:000E (the last two bytes of conventional memory), reads
#      "top.bin" (2 bytes) over them and calls them again
#   O  calls the overlay routine, reads "overlay.bin" (128 bytes) over it,
#      calls it again and ends with the exit code the routine leaves in AL
#   z  INT 21h 48h with BX = 0, twice: "SSSS SSSS" or the error "Ennnn"
#   F  IP runs past FFFFh: a far jump to CS:FFFE, where two NOPs lie
        .code16
        .text
        .globl _start
# Where the faults of u, d, m, s and c happen: the link map names them for
# the tests that read cardrun's messages.
        .globl do_invalid, dos30_int, do_map, segment_read, priv_cli
_start:
        mov     %ds, %bp                # the PSP
        mov     %cs, %ax
        mov     %ax, %ds
        mov     %bp, psp
        mov     $0x81, %si
next:
        mov     psp, %es
        mov     %es:(%si), %al
        inc     %si
        cmp     $0x0D, %al
        je      finish
        mov     $actions, %bx
find:
        cmpb    $0, (%bx)
        je      next
        cmp     (%bx), %al
        je      found
        add     $3, %bx
        jmp     find
found:
        call    *1(%bx)
        jmp     next
finish:
        mov     $0x4C00, %ax
        int     $0x21

# DS:DX text of CX bytes to handle BX.
write:
        mov     $0x40, %ah
        int     $0x21
        ret

do_hello:
        mov     $1, %bx
        mov     $hello, %dx
        mov     $7, %cx
        jmp     write
do_oops:
        mov     $2, %bx
        mov     $oops, %dx
        mov     $6, %cx
        jmp     write
do_invalid:
        ud2
do_dos30:
        mov     $0x30, %ah
dos30_int:
        int     $0x21
        ret
do_map:
        mov     $0xFFFF, %ax
        mov     %ax, %fs
        mov     %fs:0x10, %al
        ret
do_segment:
        mov     $0x10000, %edi
segment_read:
        addr32 mov (%edi), %al
        xor     %edi, %edi
        ret
do_priv:
        call    priv_cli
        call    priv_sti
        call    priv_read_cr0
        push    %eax
        or      $0x40000000, %eax
        call    priv_write_cr0
        pop     %eax
        call    priv_write_cr0
        call    priv_wbinvd
do_msw:
        call    priv_smsw
        mov     $'R', %dl
        test    $1, %al
        jz      1f
        mov     $'P', %dl
1:      mov     %dl, char
        mov     $1, %bx
        mov     $char, %dx
        mov     $1, %cx
        jmp     write
do_tail:
        push    %ds
        mov     $1, %bx
        mov     $lbracket, %dx
        mov     $1, %cx
        call    write
        mov     psp, %ds
        mov     $0x81, %dx
        xor     %cx, %cx
        mov     0x80, %cl
        call    write
        pop     %ds
        mov     $1, %bx
        mov     $rbracket, %dx
        mov     $3, %cx
        call    write
        jmp     finish
do_split:
        mov     $1, %bx
        mov     $split, %dx
        mov     $2, %cx
        call    write
        mov     $1, %bx
        mov     $split+2, %dx
        mov     $3, %cx
        jmp     write
do_relocated:
        mov     relocated, %ax
        jmp     print_hex
do_cli:
        jmp     priv_cli
do_sti:
        jmp     priv_sti
do_service:
        movw    $0, request             # identify
        movb    $0x5A, request+4
        call    service
        movw    $2, request             # store
        jmp     service
service:
        push    %ds
        push    %es
        push    %bp
        mov     %ds, %cx
        mov     $request, %bx
        lcallw  $0xF000, $0xFFE6
        pop     %bp
        pop     %es
        pop     %ds
        ret
do_rom:
        mov     $0xF000, %ax
        mov     %ax, %fs
        mov     %fs:0xFF00, %al
        ret
do_chipset:
        mov     $0x27, %al
        out     %al, $0x22
        in      $0x23, %al
        ret
do_disk:
        mov     $0x00, %ah
        mov     $0x80, %dl
        int     $0x13
        ret
do_handler:
        mov     $0x2523, %ax
        mov     $on_break, %dx
        int     $0x21
        ret
on_break:
        mov     %cs, %ax
        mov     %ax, %ds
        mov     $1, %bx
        mov     $broken, %dx
        mov     $7, %cx
        call    write
        mov     $0x4CFF, %ax
        int     $0x21
do_wait:
        mov     $0, %bx
        mov     $char, %dx
        mov     $1, %cx
        mov     $0x3F, %ah
        int     $0x21
        jc      1f
        test    %ax, %ax
        jnz     do_wait
1:      ret
do_exit7:
        mov     $0x4C07, %ax
        int     $0x21

do_ff3:
        .byte   0xFF, 0xD8              # lcall with a register operand
        ret
do_ff5:
        .byte   0xFF, 0xE8              # ljmp with a register operand
        ret
do_dr7:
        xor     %eax, %eax
        mov     %eax, %dr0
        mov     $0x00000003, %eax
        mov     %eax, %dr7
        ret
do_forever:
        jmp     do_forever
do_top:
        lcall   $0x7FFF, $0x000E        # NOP, RETF: the test puts them there
        mov     $0x3D00, %ax
        mov     $top_name, %dx
        int     $0x21
        jc      1f
        mov     %ax, %bx
        push    %ds
        mov     $0x7FFF, %ax
        mov     %ax, %ds
        mov     $0x000E, %dx
        mov     $2, %cx
        mov     $0x3F, %ah
        int     $0x21
        pop     %ds
        lcall   $0x7FFF, $0x000E
1:      ret
do_overlay:
        call    overlay
        mov     $0x3D00, %ax
        mov     $overlay_name, %dx
        int     $0x21
        jc      1f
        mov     %ax, %bx
        mov     $overlay, %dx
        mov     $128, %cx
        mov     $0x3F, %ah
        int     $0x21
        call    overlay
1:      mov     $0x4C, %ah
        int     $0x21
do_zero_block:
        xor     %bx, %bx
        mov     $0x48, %ah
        int     $0x21
        jc      1f
        call    print_hex
        xor     %bx, %bx
        mov     $0x48, %ah
        int     $0x21
        jc      1f
        jmp     print_hex
1:      push    %ax
        mov     $1, %bx
        mov     $error, %dx
        mov     $1, %cx
        call    write
        pop     %ax
        jmp     print_hex
do_wrap:
        # Two NOPs at CS:FFFE, then IP passes FFFFh.
        mov     $0x90, %al
        mov     %al, 0xFFFE
        mov     %al, 0xFFFF
        ljmp    $0x0110, $0xFFFE        # the load segment: the PSP at 0100h

# AX as four hex digits and a blank to standard output.
print_hex:
        push    %si
        mov     $hexout+4, %si
        mov     $4, %cx
1:      mov     %al, %dl
        and     $0x0F, %dl
        add     $'0', %dl
        cmp     $'9', %dl
        jbe     2f
        add     $7, %dl
2:      dec     %si
        mov     %dl, (%si)
        shr     $4, %ax
        loop    1b
        pop     %si
        mov     $1, %bx
        mov     $hexout, %dx
        mov     $5, %cx
        jmp     write

do_memory:
        mov     psp, %es
        mov     $0x1010, %bx
        mov     $0x4A, %ah
        int     $0x21
        jc      memory_failed
        mov     $0xFFFF, %bx
        mov     $0x48, %ah
        int     $0x21
        jnc     memory_failed
        push    %bx
        mov     %bx, %ax
        call    print_hex
        pop     %bx
        mov     $0x48, %ah
        int     $0x21
        jc      memory_failed
        mov     %ax, %es
        mov     $0x49, %ah
        int     $0x21
        jc      memory_failed
        mov     $1, %bx
        mov     $ok, %dx
        mov     $3, %cx
        call    write
        mov     $0x49, %ah
        int     $0x21
        jnc     memory_failed
        jmp     print_hex
memory_failed:
        mov     $0x4C01, %ax
        int     $0x21

do_file:
        mov     $0x3D00, %ax
        mov     $filename, %dx
        int     $0x21
        jnc     1f
        push    %ax
        mov     $1, %bx
        mov     $error, %dx
        mov     $1, %cx
        call    write
        pop     %ax
        jmp     print_hex
1:      mov     %ax, handle
        mov     %ax, %bx
        mov     $buffer, %dx
        mov     $8, %cx
        mov     $0x3F, %ah
        int     $0x21
        mov     %ax, %cx
        mov     $1, %bx
        mov     $buffer, %dx
        call    write
        mov     handle, %bx
        mov     $0x4200, %ax
        xor     %cx, %cx
        mov     $2, %dx
        int     $0x21
        mov     handle, %bx
        mov     $buffer, %dx
        mov     $2, %cx
        mov     $0x3F, %ah
        int     $0x21
        mov     %ax, %cx
        mov     $1, %bx
        mov     $buffer, %dx
        call    write
        mov     handle, %bx
        mov     $0x3E, %ah
        int     $0x21
        ret

# The privileged instructions, each in a helper of its own, in a section
# that holds nothing else; the descriptor below names its bounds.
        .section .text.q24priv, "ax"
priv_start:
priv_cli:
        cli
        ret
priv_sti:
        sti
        ret
priv_read_cr0:
        mov     %cr0, %eax
        ret
priv_write_cr0:
        mov     %eax, %cr0
        ret
priv_wbinvd:
        wbinvd
        ret
priv_smsw:
        smsw    %ax
        ret
priv_lmsw:
        mov     $0x0001, %ax
        lmsw    %ax
        ret
priv_end:

        .data
descriptor:
        .ascii  "Q24PRIV1"
        .word   priv_start, priv_end
        .ascii  "RELOC:"
relocated:
        .word   0
psp:    .word   0
handle: .word   0
char:   .byte   0
        .byte   0
request:
        .fill   11, 1, 0
hello:  .ascii  "hello\r\n"
oops:   .ascii  "oops\r\n"
split:  .ascii  "a\r\nb\r"
broken: .ascii  "break\r\n"
ok:     .ascii  "OK "
error:  .ascii  "E"
lbracket:
        .ascii  "["
rbracket:
        .ascii  "]\r\n"
hexout: .ascii  "0000 "
filename:
        .asciz  "probe.txt"
buffer: .fill   16, 1, 0
overlay_name:
        .asciz  "overlay.bin"
top_name:
        .asciz  "top.bin"
# Overwritten by the overlay that 'O' reads: it must then run the new bytes.
overlay:
        mov     $0x11, %al
        ret
        .fill   125, 1, 0x90
actions:
        .byte 'h'
        .word do_hello
        .byte 'e'
        .word do_oops
        .byte 'u'
        .word do_invalid
        .byte 'd'
        .word do_dos30
        .byte 'm'
        .word do_map
        .byte 's'
        .word do_segment
        .byte 'p'
        .word do_priv
        .byte 'c'
        .word do_cli
        .byte 't'
        .word do_sti
        .byte 'i'
        .word do_service
        .byte 'r'
        .word do_rom
        .byte 'o'
        .word do_chipset
        .byte 'k'
        .word do_disk
        .byte 'b'
        .word do_handler
        .byte 'w'
        .word do_wait
        .byte 'x'
        .word do_exit7
        .byte 'a'
        .word do_memory
        .byte 'f'
        .word do_file
        .byte 'v'
        .word do_msw
        .byte 'q'
        .word do_tail
        .byte 'l'
        .word do_relocated
        .byte 'n'
        .word do_split
        .byte '3'
        .word do_ff3
        .byte '5'
        .word do_ff5
        .byte '7'
        .word do_dr7
        .byte 'j'
        .word do_forever
        .byte 'W'
        .word priv_lmsw
        .byte 'T'
        .word do_top
        .byte 'O'
        .word do_overlay
        .byte 'z'
        .word do_zero_block
        .byte 'F'
        .word do_wrap
        .byte 0
