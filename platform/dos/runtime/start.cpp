// The start-up of the card's build. DOS enters a small-model .EXE at
// CS:IP with SS:SP set from its header (SS is the data segment, which the
// linker script places after the code) and DS = ES = the PSP. The code
// below makes DS and ES the data segment as gcc's code needs them, clears
// the upper half of ESP and the direction flag, zeroes .bss before any
// variable is written and enters C++ with a 32-bit call, as gcc's -m16
// functions return with a 32-bit return. q24Start (dos_start.cpp) does the
// rest and never returns.
//
// The Ctrl-C handler (INT 23h) gets here too: DOS calls it in the middle of
// one of the program's own DOS calls, so nothing of the program's registers
// can be trusted; it takes the data segment from CS and a small stack of its
// own, and ends the run through q24ConsoleBreak.
#include <cstdint>

#include "platform/dos/runtime/runtime.h"

extern "C" {
// The linker script's symbols.
extern char __bss_start[];
extern char __bss_end[];
extern char __data_paragraph[];
}

// The break handler's own stack, in .bss (its size is in the code below).
extern "C" {
alignas(4) char q24BreakStack[512];
}

asm(R"(
    .section .text.start,"ax",@progbits
    .globl _start
_start:
    movw %es, %bx
    movw %ss, %ax
    movw %ax, %ds
    movw %ax, %es
    movzwl %sp, %esp
    cld
    movl $__bss_start, %edi
    movl $__bss_end, %ecx
    subl %edi, %ecx
    xorl %eax, %eax
    rep stosb %al, %es:(%edi)
    movzwl %bx, %ebx
    # The PSP is the first argument: in EAX under -mregparm, on the stack without.
    movl %ebx, %eax
    pushl %ebx
    calll q24Start

    .globl q24BreakEntry
q24BreakEntry:
    movw %cs, %ax
    addw $__data_paragraph, %ax
    movw %ax, %ds
    movw %ax, %es
    movw %ax, %ss
    movl $q24BreakStack + 512, %esp
    cld
    calll q24ConsoleBreak
)");

namespace dosrt {

uint16_t dataSegment() {
    uint16_t segment;
    asm("movw %%ds, %0" : "=r"(segment));
    return segment;
}

}  // namespace dosrt
