#include "platform/dos/real_rom_bios.h"

#include <cstdint>

#include "platform/dos/far_memory.h"
#include "platform/dos/runtime/runtime.h"
#include "rom/setup_abi.h"

namespace platform {

uint8_t RealRomBios::readByte(RealAddress address) {
    return far::readByte(address.segment, address.offset);
}

// The ROM keeps to 16-bit registers as it likes: DS, ES and EBP are saved
// around the call and every other register counts as changed. The ROM may
// leave the direction flag set and touch the upper half of ESP; both are
// put right before gcc's code runs on.
void RealRomBios::farCall(RealAddress entry, uint16_t cx, uint16_t bx) {
    uint32_t ecx = cx;
    uint32_t ebx = bx;
    if (entry == SETUP_SERVICE_ENTRY) {
        asm volatile(
            "pushl %%ds\n\t"
            "pushl %%es\n\t"
            "push %%ebp\n\t"
            "lcallw $0xF000, $0xFFE6\n\t"
            "movzwl %%sp, %%esp\n\t"
            "pop %%ebp\n\t"
            "popl %%es\n\t"
            "popl %%ds\n\t"
            "cld"
            : "+c"(ecx), "+b"(ebx)
            :
            : "eax", "edx", "esi", "edi", "cc", "memory");
        return;
    }
    // Any other entry: the same call through a far pointer on the stack.
    uint32_t eax = entry.segment;
    uint32_t edx = entry.offset;
    asm volatile(
        "pushl %%ds\n\t"
        "pushl %%es\n\t"
        "push %%ebp\n\t"
        "pushw %%ax\n\t"
        "pushw %%dx\n\t"
        "lcallw *(%%esp)\n\t"
        "movzwl %%sp, %%esp\n\t"
        "addl $4, %%esp\n\t"
        "pop %%ebp\n\t"
        "popl %%es\n\t"
        "popl %%ds\n\t"
        "cld"
        : "+c"(ecx), "+b"(ebx), "+a"(eax), "+d"(edx)
        :
        : "esi", "edi", "cc", "memory");
}

RealAddress RealRomBios::addressOf(const void* block, std::size_t) {
    return RealAddress{dosrt::dataSegment(), uint16_t(reinterpret_cast<uintptr_t>(block))};
}

}  // namespace platform
