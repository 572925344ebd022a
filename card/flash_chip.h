// The card's flash chip: a 128 KB page-write chip with software data
// protection (SDP), as the AT29C010A and SST29EE010 data sheets describe it.
// The model is a state machine driven by the bus: every read and write comes
// with the bus clock (in accesses, 1 us each), and the chip's time-outs are
// deadlines on that clock, so nothing here ever looks at a wall clock. The
// chip types' timings are the rows of CHIP_MODELS (card_state.h).
#pragma once

#include <array>
#include <cstdint>

#include "card/card_state.h"
#include "rom/card_hardware.h"

namespace card {

// The SDP command cycles (rom/card_hardware.h) decode A0 to A14 only.
constexpr uint32_t SDP_ADDRESS_MASK = 0x7FFF;

enum class ChipPhase : uint8_t {
    Ready,        // reads give the array
    Loading,      // the page buffer takes bytes until the byte-load time-out
    Programming,  // the page buffer is being written into the array
    Busy,         // a write refused by SDP: busy as if programming, nothing written
};

// How far the SDP command has come in the writes seen so far.
enum class CommandStep : uint8_t { None, Unlock1, Unlock2 };

struct FlashChip {
    ChipState* chip = nullptr;
    uint32_t byteLoadTimeoutUs = 0;
    ChipPhase phase = ChipPhase::Ready;
    CommandStep step = CommandStep::None;
    // The clock value at which the current phase ends; NEVER while Ready and
    // under chip.fail-page, so the hot path is a single compare.
    uint64_t deadline = 0;
    uint32_t pageBase = 0;  // chip address of the page that holds the last byte loaded
    uint8_t lastByte = 0;   // the last byte loaded: the status byte is made of it
    bool toggleBit = false;
    bool anyLoaded = false;
    std::array<uint8_t, CHIP_PAGE_SIZE> buffer{};
    std::array<bool, CHIP_PAGE_SIZE> loaded{};
    // Command writes held until the command completes; a broken command
    // turns them into ordinary writes.
    struct Held {
        uint32_t address;
        uint8_t value;
    };
    std::array<Held, 2> held{};
};

constexpr uint64_t NEVER = UINT64_MAX;

// The status bits a read returns while the chip loads or programs.
constexpr uint8_t DATA_POLLING_BIT = 0x80;  // complement of the last byte's bit 7
constexpr uint8_t TOGGLE_BIT = 0x40;        // flips on every read

void chipInit(FlashChip& flash, ChipState& chip);
// `now` is the bus clock at the start of the access; `address` a chip address.
uint8_t chipRead(FlashChip& flash, uint32_t address, uint64_t now);
void chipWrite(FlashChip& flash, uint32_t address, uint8_t value, uint64_t now);
// The run ends: a page still loading or programming is finished now, or left
// erased under chip.fail-page; a refused write's busy time is over.
void chipFinish(FlashChip& flash);

}  // namespace card
