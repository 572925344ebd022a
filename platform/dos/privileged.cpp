// The privileged helpers and their descriptor, in assembly so that nothing
// else can end up between them. Called with gcc's -m16 convention: a
// 32-bit call, the argument at 4(%esp), the result in EAX, a 32-bit return.
#include "platform/dos/privileged.h"

asm(R"(
    .section .text.q24priv,"ax",@progbits
    .globl q24Cli
q24Cli:
    cli
    retl
    .globl q24Sti
q24Sti:
    sti
    retl
    .globl q24ReadCr0
q24ReadCr0:
    movl %cr0, %eax
    retl
    .globl q24WriteCr0
q24WriteCr0:
    movl 4(%esp), %eax
    movl %eax, %cr0
    retl
    .globl q24Smsw
q24Smsw:
    xorl %eax, %eax
    smsw %ax
    retl
    .globl q24Wbinvd
q24Wbinvd:
    wbinvd
    retl

    .section .q24desc,"a",@progbits
    .ascii "Q24PRIV1"
    .word __q24priv_start, __q24priv_end
    .text
)");
