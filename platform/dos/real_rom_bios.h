// The ROM BIOS from real mode: bytes by segment, the far call into the ROM,
// and the program's blocks at their own segment:offset (DS:offset).
#pragma once

#include "platform/rom_bios.h"

namespace platform {

class RealRomBios final : public RomBios {
  public:
    uint8_t readByte(rom::RealAddress address) override;
    void farCall(rom::RealAddress entry, uint16_t cx, uint16_t bx) override;
    rom::RealAddress addressOf(const void* block, std::size_t size) override;
};

}  // namespace platform
