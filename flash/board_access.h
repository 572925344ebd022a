// Every access ZIRL makes to the card's hardware other than DOS console and
// file I/O: the interrupt flag and the cache, the speaker on timer channel 2,
// the delay counted in timer reads, the board register, the chipset's
// indexed registers and single bytes of physical memory below 1 MB. The rest
// of ZIRL uses nothing else, so the same logic runs on the card, on the
// simulated card and over a recording double.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/hardware.h"
#include "rom/addresses.h"
#include "rom/card_hardware.h"
#include "rom/setup_abi.h"

namespace flash {

constexpr uint32_t CR0_CD = 0x40000000;  // cache disable
constexpr uint32_t CR0_NW = 0x20000000;  // not write-through

constexpr uint8_t DISK_RESET_SYSTEM = 0x00;  // INT 13h function 00h

// The chipset registers that open the flash chip to the bus, and the values
// they get for it: bits 0, 1 and 6 of register 28h off.
constexpr uint8_t REG27_WRITE_VALUE = 0x00;
constexpr uint8_t REG28_WRITE_MASK = 0xBC;
constexpr uint8_t REG51_WRITE_VALUE = 0x04;

// The ROM identification block's signature at F000:FF00.
constexpr rom::PhysAddress ROM_STRING_ADDRESS = rom::ROM_ID_BLOCK.physical();
constexpr uint32_t ROM_STRING_SPAN = rom::ROM_ID_BLOCK_SIZE;
constexpr uint32_t ROM_STRING_MAX = 255;

// One round of busDelay: 6 passes of 64 groups of 5 reads of port 40h.
constexpr uint32_t DELAY_PASSES = 6;
constexpr uint32_t DELAY_GROUPS = 64;
constexpr uint32_t DELAY_GROUP_READS = 5;

// The ROM's string as read: its first ROM_STRING_MAX characters.
struct RomString {
    char bytes[ROM_STRING_MAX] = {};
    std::size_t length = 0;
    std::string_view text() const { return std::string_view(bytes, length); }
};

void disableInterrupts(platform::Hardware& hw);
void enableInterrupts(platform::Hardware& hw);
void startTone(platform::Hardware& hw, uint16_t divisor);
void stopTone(platform::Hardware& hw);
void busDelay(platform::Hardware& hw, uint16_t n);
void beep(platform::Hardware& hw, uint16_t divisor, uint16_t n);
void pulseBoardBit5(platform::Hardware& hw);
void setBoardBit7(platform::Hardware& hw);
void clearBoardBit7(platform::Hardware& hw);
void resetBoard(platform::Hardware& hw);
uint8_t readChipsetRegister(platform::Hardware& hw, uint8_t index);
void writeChipsetRegister(platform::Hardware& hw, uint8_t index, uint8_t value);
void disableCache(platform::Hardware& hw);
// The string at F000:FF00 up to its terminating 0 (at most the 256 bytes
// to FFFFFh are read).
void readRomString(platform::Hardware& hw, RomString& text);
uint8_t readMemoryByte(platform::Hardware& hw, rom::PhysAddress address);
void writeMemoryByte(platform::Hardware& hw, rom::PhysAddress address, uint8_t value);

}  // namespace flash
