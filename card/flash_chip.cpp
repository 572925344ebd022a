#include "card/flash_chip.h"

namespace card {

namespace {

bool isFailPage(const FlashChip& flash) {
    return flash.chip->failPage && *flash.chip->failPage == flash.pageBase / CHIP_PAGE_SIZE;
}

// While loading or programming, DQ7 holds the opposite of the last byte's
// bit 7 (data polling), DQ6 toggles on every read, DQ5-DQ0 are the last byte's.
uint8_t statusByte(FlashChip& flash) {
    uint8_t status =
        static_cast<uint8_t>((~flash.lastByte & DATA_POLLING_BIT) | (flash.lastByte & 0x3F));
    if (flash.toggleBit) {
        status |= TOGGLE_BIT;
    }
    flash.toggleBit = !flash.toggleBit;
    return status;
}

// The whole page is rewritten: bytes not loaded in this load become FFh, and
// so does the byte under chip.drop-byte, whose write the chip loses.
void programPage(FlashChip& flash) {
    uint8_t* page = flash.chip->contents.data() + flash.pageBase;
    bool erased = isFailPage(flash);
    for (uint32_t i = 0; i < CHIP_PAGE_SIZE; ++i) {
        page[i] = (!erased && flash.loaded[i]) ? flash.buffer[i] : 0xFF;
    }
    const std::optional<uint32_t>& dropped = flash.chip->dropByte;
    if (dropped && *dropped - flash.pageBase < CHIP_PAGE_SIZE) {
        page[*dropped - flash.pageBase] = 0xFF;
    }
}

void becomeReady(FlashChip& flash) {
    flash.phase = ChipPhase::Ready;
    flash.deadline = NEVER;
}

// Moves the chip through every phase whose end lies at or before `now`.
void settle(FlashChip& flash, uint64_t now) {
    while (now >= flash.deadline) {
        switch (flash.phase) {
            case ChipPhase::Loading:
                if (!flash.anyLoaded) {
                    becomeReady(flash);
                    break;
                }
                flash.phase = ChipPhase::Programming;
                flash.deadline = isFailPage(flash) ? NEVER : flash.deadline + flash.chip->writeUs;
                break;
            case ChipPhase::Programming:
                programPage(flash);
                becomeReady(flash);
                break;
            case ChipPhase::Busy:
            case ChipPhase::Ready:
                becomeReady(flash);
                break;
        }
    }
}

void startLoad(FlashChip& flash, uint8_t statusSource, uint64_t now) {
    flash.phase = ChipPhase::Loading;
    flash.anyLoaded = false;
    flash.loaded.fill(false);
    flash.lastByte = statusSource;
    flash.toggleBit = true;
    flash.deadline = now + 1 + flash.byteLoadTimeoutUs;
}

// A0-A6 pick the byte in the page buffer; the rest of the address picks the
// page, and the last byte loaded decides which page is written.
void loadByte(FlashChip& flash, uint32_t address, uint8_t value, uint64_t now) {
    uint32_t offset = address & (CHIP_PAGE_SIZE - 1);
    flash.buffer[offset] = value;
    flash.loaded[offset] = true;
    flash.anyLoaded = true;
    flash.pageBase = address - offset;
    flash.lastByte = value;
    flash.deadline = now + 1 + flash.byteLoadTimeoutUs;
}

// A write that is not part of a command.
void writeOutsideCommand(FlashChip& flash, uint32_t address, uint8_t value, uint64_t now) {
    switch (flash.phase) {
        case ChipPhase::Ready:
            if (flash.chip->sdp) {
                // Protected: nothing is written, but the chip is busy for a
                // write cycle as if it programmed.
                flash.phase = ChipPhase::Busy;
                flash.lastByte = value;
                flash.toggleBit = true;
                flash.deadline = now + 1 + flash.chip->writeUs;
            } else {
                startLoad(flash, value, now);
                loadByte(flash, address, value, now);
            }
            break;
        case ChipPhase::Loading:
            loadByte(flash, address, value, now);
            break;
        case ChipPhase::Programming:
        case ChipPhase::Busy:
            break;
    }
}

bool isCommandCycle(uint32_t address, uint8_t value, uint32_t commandAddress,
                    uint8_t commandValue) {
    return (address & SDP_ADDRESS_MASK) == commandAddress && value == commandValue;
}

// The command was broken off: what was held back was a run of ordinary writes.
void replayHeld(FlashChip& flash, int count, uint64_t now) {
    flash.step = CommandStep::None;
    for (int i = 0; i < count; ++i) {
        writeOutsideCommand(flash, flash.held[i].address, flash.held[i].value, now);
    }
}

}  // namespace

void chipInit(FlashChip& flash, ChipState& chip) {
    flash = FlashChip{};
    flash.chip = &chip;
    flash.byteLoadTimeoutUs = chipByteLoadTimeoutUs(chip.type);
    becomeReady(flash);
}

uint8_t chipRead(FlashChip& flash, uint32_t address, uint64_t now) {
    if (now >= flash.deadline) {
        settle(flash, now);
    }
    if (flash.phase == ChipPhase::Ready) {
        return flash.chip->contents[address];
    }
    return statusByte(flash);
}

void chipWrite(FlashChip& flash, uint32_t address, uint8_t value, uint64_t now) {
    if (now >= flash.deadline) {
        settle(flash, now);
    }
    if (flash.chip->protect) {
        return;
    }
    if (flash.phase != ChipPhase::Ready) {
        // During a load every write is data, even one that looks like a command.
        writeOutsideCommand(flash, address, value, now);
        return;
    }
    switch (flash.step) {
        case CommandStep::None:
            if (isCommandCycle(address, value, rom::JEDEC_UNLOCK_ADDR1, rom::JEDEC_UNLOCK_DATA1)) {
                flash.held[0] = {address, value};
                flash.step = CommandStep::Unlock1;
                return;
            }
            break;
        case CommandStep::Unlock1:
            if (isCommandCycle(address, value, rom::JEDEC_UNLOCK_ADDR2, rom::JEDEC_UNLOCK_DATA2)) {
                flash.held[1] = {address, value};
                flash.step = CommandStep::Unlock2;
                return;
            }
            replayHeld(flash, 1, now);
            break;
        case CommandStep::Unlock2:
            if (isCommandCycle(address, value, rom::JEDEC_UNLOCK_ADDR1, rom::JEDEC_PAGE_WRITE)) {
                flash.step = CommandStep::None;
                flash.chip->sdp = true;
                startLoad(flash, value, now);
                return;
            }
            replayHeld(flash, 2, now);
            break;
    }
    writeOutsideCommand(flash, address, value, now);
}

void chipFinish(FlashChip& flash) {
    flash.step = CommandStep::None;
    if (flash.phase == ChipPhase::Loading && flash.anyLoaded) {
        flash.phase = ChipPhase::Programming;
    }
    if (flash.phase == ChipPhase::Programming) {
        programPage(flash);
    }
    becomeReady(flash);
}

}  // namespace card
