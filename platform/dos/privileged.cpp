// The privileged helpers and their descriptor, in assembly so that nothing
// else can end up between them. cardrun watches the section instruction by
// instruction and gives a register its card value at the next one watched:
// each helper's `ret` must stay inside the section. Called with gcc's -m16
// convention: a 32-bit call, the argument at 4(%esp), the result in EAX, a
// return that .code16gcc makes 32-bit.
#include "platform/dos/privileged.h"

asm(R"(
    .section .text.q24priv,"ax",@progbits
    .globl q24Cli
q24Cli:
    cli
    ret
    .globl q24Sti
q24Sti:
    sti
    ret
    .globl q24ReadCr0
q24ReadCr0:
    mov %cr0, %eax
    ret
    .globl q24WriteCr0
q24WriteCr0:
    movl 4(%esp), %eax
    mov %eax, %cr0
    ret
    .globl q24Smsw
q24Smsw:
    xorl %eax, %eax
    smsw %ax
    ret
    .globl q24Wbinvd
q24Wbinvd:
    wbinvd
    ret

    .section .q24desc,"a",@progbits
    .ascii "Q24PRIV1"
    .word __q24priv_start, __q24priv_end
    .text
)");
