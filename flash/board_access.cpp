// The board and chipset operations, in the exact access order the card
// expects. None of them reads back what it wrote: the page writer finds a
// failed flash write by its own polling and read-back.
#include "flash/board_access.h"

namespace flash {

void disableInterrupts(platform::Hardware& hw) {
    hw.clearInterruptFlag();
}

void enableInterrupts(platform::Hardware& hw) {
    hw.setInterruptFlag();
}

void startTone(platform::Hardware& hw, uint16_t divisor) {
    if (divisor == 0) {
        // A divisor of 0 would mean the timer's longest period; silence is meant.
        uint8_t gate = hw.inPort(rom::SYSTEM_CONTROL_PORT_B);
        hw.outPort(rom::SYSTEM_CONTROL_PORT_B, uint8_t(gate & ~rom::SPEAKER_ENABLE_BITS));
        return;
    }
    hw.outPort(rom::PIT_CONTROL_PORT, rom::PIT_CH2_SQUARE_WAVE);
    hw.outPort(rom::PIT_COUNTER2_PORT, uint8_t(divisor & 0xFF));
    hw.outPort(rom::PIT_COUNTER2_PORT, uint8_t(divisor >> 8));
    uint8_t gate = hw.inPort(rom::SYSTEM_CONTROL_PORT_B);
    hw.outPort(rom::SYSTEM_CONTROL_PORT_B, uint8_t(gate | rom::SPEAKER_ENABLE_BITS));
}

void stopTone(platform::Hardware& hw) {
    uint8_t gate = hw.inPort(rom::SYSTEM_CONTROL_PORT_B);
    hw.outPort(rom::SYSTEM_CONTROL_PORT_B, uint8_t(gate & ~rom::SPEAKER_ENABLE_BITS));
}

// Time is counted in port reads, not taken from a clock, so the delay works
// the same with interrupts off, which is how the page writer uses it.
void busDelay(platform::Hardware& hw, uint16_t n) {
    constexpr uint32_t READS_PER_ROUND = DELAY_PASSES * DELAY_GROUPS * DELAY_GROUP_READS;
    hw.readPortTimes(rom::PIT_COUNTER0_PORT, (uint32_t{n} + 1) * READS_PER_ROUND);
}

void beep(platform::Hardware& hw, uint16_t divisor, uint16_t n) {
    startTone(hw, divisor);
    busDelay(hw, n);
    stopTone(hw);
}

// Both writes come from the one value read, so the other bits are written
// back exactly as found.
void pulseBoardBit5(platform::Hardware& hw) {
    uint8_t v = hw.inPort(rom::BOARD_REGISTER);
    hw.outPort(rom::BOARD_REGISTER, uint8_t(v & ~rom::BOARD_PULSE_BIT));
    hw.outPort(rom::BOARD_REGISTER, uint8_t(v | rom::BOARD_PULSE_BIT));
}

void setBoardBit7(platform::Hardware& hw) {
    uint8_t v = hw.inPort(rom::BOARD_REGISTER);
    hw.outPort(rom::BOARD_REGISTER, uint8_t(v | rom::BOARD_PROGRESS_BIT));
}

void clearBoardBit7(platform::Hardware& hw) {
    uint8_t v = hw.inPort(rom::BOARD_REGISTER);
    hw.outPort(rom::BOARD_REGISTER, uint8_t(v & ~rom::BOARD_PROGRESS_BIT));
}

// The disk reset gives the board time to act on the register write; if it
// has not reset by then, the caller goes on.
void resetBoard(platform::Hardware& hw) {
    hw.outPort(rom::BOARD_REGISTER, rom::BOARD_RESET_VALUE);
    hw.diskService(DISK_RESET_SYSTEM);
}

uint8_t readChipsetRegister(platform::Hardware& hw, uint8_t index) {
    hw.outPort(rom::CHIPSET_INDEX_PORT, index);
    return hw.inPort(rom::CHIPSET_DATA_PORT);
}

void writeChipsetRegister(platform::Hardware& hw, uint8_t index, uint8_t value) {
    hw.outPort(rom::CHIPSET_INDEX_PORT, index);
    hw.outPort(rom::CHIPSET_DATA_PORT, value);
}

// Dirty lines are written back before the cache goes off, and the second
// flush drops whatever was filled in between, so no flash read is ever
// served from the cache afterwards.
void disableCache(platform::Hardware& hw) {
    disableInterrupts(hw);
    hw.writeBackInvalidate();
    uint32_t cr0 = hw.readCr0();
    hw.writeCr0((cr0 | CR0_CD) & ~CR0_NW);
    hw.writeBackInvalidate();
}

void readRomString(platform::Hardware& hw, RomString& text) {
    text.length = 0;
    for (uint32_t i = 0; i < ROM_STRING_SPAN; ++i) {
        uint8_t c = readMemoryByte(hw, rom::PhysAddress{ROM_STRING_ADDRESS.value + i});
        if (c == 0) {
            break;
        }
        if (text.length < ROM_STRING_MAX) {
            text.bytes[text.length++] = char(c);
        }
    }
}

uint8_t readMemoryByte(platform::Hardware& hw, rom::PhysAddress address) {
    return hw.readMemory(address);
}

void writeMemoryByte(platform::Hardware& hw, rom::PhysAddress address, uint8_t value) {
    hw.writeMemory(address, value);
}

}  // namespace flash
