// The card's ROM BIOS as a program sees it from real mode: bytes at
// segment:offset addresses, and a far call into the ROM.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rom/addresses.h"

namespace platform {

class RomBios {
  public:
    virtual ~RomBios() = default;

    // One byte of memory at a real-mode address (the ROM identification block).
    virtual uint8_t readByte(rom::RealAddress address) = 0;

    // Far call to `entry` with CX and BX set; returns when the ROM far-returns.
    virtual void farCall(rom::RealAddress entry, uint16_t cx, uint16_t bx) = 0;

    // The real-mode address of a block of the program's memory that the
    // program hands to the ROM (the request record, the user-information
    // bytes, the string buffer), as a DOS compiler's far pointer would give
    // it. The ROM resolves the address back to the block; no host pointer is
    // ever squeezed into 32 bits.
    virtual rom::RealAddress addressOf(const void* block, std::size_t size) = 0;
};

}  // namespace platform
