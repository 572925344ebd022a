/*
 * Builds a factory-new card and resets an existing one. factoryCard combines the chip image, the
 * write time of the chip type and the as-shipped setup, and starts with equal recorded and in-use
 * setups; resetCard makes them equal again later. Chip timings come from one table lookup.
 */
#include "card/card_state.h"

#include <cstring>

#include "rom/setup_abi.h"

namespace card {

const ChipModel& chipModel(ChipType type) {
    for (const ChipModel& m : CHIP_MODELS) {
        if (m.type == type) {
            return m;
        }
    }
    // A type without a row gets the first row's timings; the reference stays valid because the
    // table is static.
    return CHIP_MODELS[0];
}

uint32_t chipWriteCycleUs(ChipType type) {
    return chipModel(type).writeCycleUs;
}
uint32_t chipByteLoadTimeoutUs(ChipType type) {
    return chipModel(type).byteLoadTimeoutUs;
}

Setup asShippedSetup(uint16_t capacity) {
    using namespace rom;
    // Values start at zero, so the unused values[7] stays 0.
    Setup s;
    s.values[SERIAL_CONSOLE_ITEM] = 0;
    s.values[CONSOLE_BAUD_ITEM] = 12;  // 9600 baud
    s.values[COM_A_LOCATION_ITEM] = 1;
    s.values[COM_B_LOCATION_ITEM] = 2;
    s.values[LPT_LOCATION_ITEM] = 2;  // 378h
    s.values[KEYBOARD_TEST_ITEM] = 1;
    s.values[KEYBOARD_LOCK_ITEM] = 0;
    s.values[FLOPPY_DETECT_ITEM] = 0;
    s.values[PRIMARY_IDE_CHECK_ITEM] = 1;
    s.values[SECONDARY_IDE_CHECK_ITEM] = 0;
    s.values[VIDEO_MEMORY_ITEM] = 1024;
    s.values[VIDEO_ENABLE_ITEM] = 1;
    s.values[USB_ENABLE_ITEM] = 1;
    s.values[BOOT_SWAP_ITEM] = 0;
    s.userInfo.assign(capacity, 0);
    return s;
}

// The factory BIOS image: erased except the identification block (revision
// 1.2a) and a far jump at the reset vector into the BIOS.
static void writeFactoryImage(std::vector<uint8_t>& chip) {
    // Sizes the vector to the whole chip first, which keeps the indexed writes below in bounds.
    chip.assign(CHIP_SIZE, 0xFF);
    std::memcpy(&chip[CHIP_ROM_ID], rom::CARD_SIGNATURE, rom::ROM_ID_SIGNATURE_LENGTH);
    chip[CHIP_ROM_ID + rom::ROM_ID_SIGNATURE_LENGTH] = 0x00;
    chip[CHIP_ROM_ID + rom::ROM_ID_REV_MAJOR] = 1;
    chip[CHIP_ROM_ID + rom::ROM_ID_REV_MINOR] = 2;
    chip[CHIP_ROM_ID + rom::ROM_ID_REV_LETTER] = 0;
    constexpr uint8_t farJump[] = {0xEA, 0x5B, 0xE0, 0x00, 0xF0};
    // Chip address 1FFF0h is seen by the CPU at E0000h + 1FFF0h = FFFF0h.
    std::memcpy(&chip[CHIP_RESET_VECTOR], farJump, sizeof farJump);
}

CardState factoryCard(ChipType chip) {
    CardState card;
    card.chip.type = chip;
    // ChipState defaults to 10000; an Sst29ee010 needs 5000 here.
    card.chip.writeUs = chipWriteCycleUs(chip);
    writeFactoryImage(card.chip.contents);
    card.recorded = asShippedSetup(card.userInfoCapacity);
    card.inUse = card.recorded;
    return card;
}

void resetCard(CardState& state) {
    // Copies, so later changes to the in-use setup leave the recorded one alone; chip, faults and
    // last run survive.
    state.inUse = state.recorded;
    state.registers = Registers{};
}

}  // namespace card
