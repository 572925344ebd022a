#include "platform/dos/real_rom_bios.h"

#include <cstdint>

#include "platform/dos/far_memory.h"
#include "platform/dos/runtime/runtime.h"
#include "rom/setup_abi.h"

// Where the ROM's setup service and identification block are: two far
// pointers (offset, then segment) in the data segment, which the link map
// names, so that a test copy of a program can be pointed at a stand-in of
// the ROM (under a DOS whose ROM is no 7Q24's) by patching the executable
// at their offsets. Every call and every read of the block goes through them.
extern "C" {
uint16_t q24SetupServiceEntry[2] = {rom::SETUP_SERVICE_ENTRY.offset,
                                    rom::SETUP_SERVICE_ENTRY.segment};
uint16_t q24RomIdBlock[2] = {rom::ROM_ID_BLOCK.offset, rom::ROM_ID_BLOCK.segment};
}

namespace platform {

// A byte of the identification block (F000:FF00 on) from where the far
// pointer says the block is; any other byte where the address says.
uint8_t RealRomBios::readByte(rom::RealAddress address) {
    if (address.segment == rom::ROM_ID_BLOCK.segment &&
        address.offset >= rom::ROM_ID_BLOCK.offset) {
        return far::readByte(
            q24RomIdBlock[1],
            uint16_t(q24RomIdBlock[0] + (address.offset - rom::ROM_ID_BLOCK.offset)));
    }
    return far::readByte(address.segment, address.offset);
}

// The ROM keeps to 16-bit registers as it likes: DS, ES and EBP are saved
// around the call and every other register counts as changed. The setup
// service is called through its far pointer in the data segment (DS is the
// data segment's at the call). The ROM may
// leave the direction flag set and touch the upper half of ESP; both are
// put right before gcc's code runs on.
void RealRomBios::farCall(rom::RealAddress entry, uint16_t cx, uint16_t bx) {
    uint32_t ecx = cx;
    uint32_t ebx = bx;
    if (entry == rom::SETUP_SERVICE_ENTRY) {
        asm volatile(
            "pushl %%ds\n\t"
            "pushl %%es\n\t"
            "push %%ebp\n\t"
            "lcallw *q24SetupServiceEntry\n\t"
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

rom::RealAddress RealRomBios::addressOf(const void* block, std::size_t) {
    return rom::RealAddress{dosrt::dataSegment(), uint16_t(reinterpret_cast<uintptr_t>(block))};
}

}  // namespace platform
