// The 7Q24's hardware as seen from the bus: its I/O ports and their bits, and
// the flash chips' page-write command. ZIRL drives these and the simulated
// card answers them, both from this one definition.
#pragma once

#include <array>
#include <cstdint>

namespace rom {

// I/O ports.
constexpr uint16_t CHIPSET_INDEX_PORT = 0x22;
constexpr uint16_t CHIPSET_DATA_PORT = 0x23;
constexpr uint16_t PIT_COUNTER0_PORT = 0x40;  // read only to spend time
constexpr uint16_t PIT_COUNTER2_PORT = 0x42;  // the speaker's tone divisor
constexpr uint16_t PIT_CONTROL_PORT = 0x43;
constexpr uint16_t SYSTEM_CONTROL_PORT_B = 0x61;  // bit 0 timer 2 gate, bit 1 speaker data
constexpr uint16_t BOARD_REGISTER = 0x206;

// The chipset registers, reached through CHIPSET_INDEX_PORT and
// CHIPSET_DATA_PORT, that ZIRL and Q24ROM set for a write or a read of the
// flash chip (the card keeps them). What each one does is the card's own
// business, so they go by their numbers.
constexpr uint8_t CHIPSET_REG_27 = 0x27;
constexpr uint8_t CHIPSET_REG_28 = 0x28;
constexpr uint8_t CHIPSET_REG_51 = 0x51;

// Channel 2, low byte then high byte, mode 3 (square wave), binary count.
constexpr uint8_t PIT_CH2_SQUARE_WAVE = 0xB6;
constexpr uint8_t SPEAKER_ENABLE_BITS = 0x03;
// The board register's bits: bit 5, which ZIRL pulses (low, then high),
// and bit 7, its progress signal.
constexpr uint8_t BOARD_PULSE_BIT = 0x20;
constexpr uint8_t BOARD_PROGRESS_BIT = 0x80;
constexpr uint8_t BOARD_RESET_VALUE = 0x00;  // written to the board register, resets the card

// ZIRL's closing signal, as divisors of the 1 193 182 Hz timer clock: the
// two long beeps that close a write, then the completion signal's round of
// three long beeps, sounded until the card is reset. The simulated card's
// operator listens for these to press reset.
constexpr std::array<uint16_t, 2> CLOSING_BEEP_DIVISORS = {300, 200};
constexpr std::array<uint16_t, 3> SIGNAL_BEEP_DIVISORS = {200, 400, 600};

// The software-data-protected page write of the Atmel and SST chips: these
// three cycles at the given offsets of the 64 KB block, then the page's bytes.
constexpr uint32_t JEDEC_UNLOCK_ADDR1 = 0x5555;
constexpr uint32_t JEDEC_UNLOCK_ADDR2 = 0x2AAA;
constexpr uint8_t JEDEC_UNLOCK_DATA1 = 0xAA;
constexpr uint8_t JEDEC_UNLOCK_DATA2 = 0x55;
constexpr uint8_t JEDEC_PAGE_WRITE = 0xA0;

}  // namespace rom
