#include "flash/rewrite.h"

#include "flash/board_access.h"
#include "flash/image.h"
#include "flash/messages.h"
#include "flash/writer_args.h"

namespace flash {

namespace {

constexpr std::size_t ANSWER_MAX = 255;  // characters of the answer kept
constexpr uint32_t BIT7_PERIOD = 32;     // bit 7 changes every 16 pages
constexpr uint32_t DUMP_LINE_BYTES = 16;

// Of bits 0, 1 and 6 of register 28h, off for the write, only 0 and 1 come back.
constexpr uint8_t REG28_RESTORE_MASK = 0xBF;

// Tones: divisors of the 1 193 182 Hz timer clock, and delay rounds. The
// closing and completion signals' divisors are the card's (rom/).
constexpr uint16_t PROGRESS_FIRST_TONE = 400;  // a page that starts a bit-7 period
constexpr uint16_t PROGRESS_LAST_TONE = 300;   // a page that ends one
constexpr uint16_t REBOOT_TONE = 300;
constexpr uint16_t SHORT_BEEP = 10;
constexpr uint16_t LONG_BEEP = 50;

void closingBeeps(platform::Hardware& hw) {
    setBoardBit7(hw);
    for (uint16_t divisor : rom::CLOSING_BEEP_DIVISORS) {
        beep(hw, divisor, LONG_BEEP);
    }
}

// Asked for with the fourth argument: the board resets itself instead of
// waiting in the completion signal for the user to do it.
[[noreturn]] void finishWithReset(FlashWriter& run) {
    beep(run.hw, REBOOT_TONE, LONG_BEEP);
    resetBoard(run.hw);
    endRun(run.dos, EXIT_DONE);
}

// The report names byte `at` of the page: the last one for a page whose
// polling failed, the first that differs for one that read back wrong.
void reportFailedPage(FlashWriter& run, uint32_t sourceOffset, uint32_t target, uint32_t at,
                      uint8_t expected, uint8_t chipData) {
    platform::Dos& dos = run.dos;
    dos.writeOut(MSG_ERROR_AT_SOURCE);
    printHex(dos, sourceOffset + at, 5);
    dos.writeOut(MSG_AND_TARGET);
    printHex(dos, target + at, 5);
    dos.writeOut("\n");
    dos.writeOut(MSG_SOURCE_DATA);
    printHex(dos, expected, 2);
    dos.writeOut(MSG_CHIP_DATA);
    printHex(dos, chipData, 2);
    dos.writeOut("\n");
    dos.writeOut(MSG_SOURCE_SECTOR);
    dumpPage(dos, run.sourcePage);
    dos.writeOut(MSG_CHIP_SECTOR);
    dumpPage(dos, run.chipPage);
}

}  // namespace

void rewriteFlash(FlashWriter& run) {
    platform::Hardware& hw = run.hw;
    confirmRewrite(run, MSG_REWRITE);
    disableCache(hw);
    uint32_t target = uint32_t(run.startAddress);
    uint32_t sourceOffset = 0;
    prepareChipset(run);
    for (uint32_t i = 0; i < run.image.pageCount; ++i) {
        writeFlashPage(run, sourceOffset, target);
        pulseBoardBit5(hw);
        sourceOffset += PAGE_SIZE;
        target += PAGE_SIZE;
        if (i % BIT7_PERIOD >= BIT7_PERIOD / 2) {
            clearBoardBit7(hw);
        } else {
            setBoardBit7(hw);
        }
        if (i % BIT7_PERIOD == 0) {
            beep(hw, PROGRESS_FIRST_TONE, SHORT_BEEP);
        }
        if (i % BIT7_PERIOD == BIT7_PERIOD - 1) {
            beep(hw, PROGRESS_LAST_TONE, SHORT_BEEP);
        }
    }
    closingBeeps(hw);
    if (run.args.rebootRequested) {
        finishWithReset(run);
    }
    completionSignal(run);
}

void confirmRewrite(FlashWriter& run, std::string_view message) {
    platform::Dos& dos = run.dos;
    dos.writeOut("\n");
    dos.writeOut(message);
    dos.writeOut(MSG_CONTINUE);
    char answer[ANSWER_MAX];
    std::size_t length = 0;
    platform::LineStatus status = dos.readLine(answer, sizeof answer, length);
    // Only the first character decides; the rest of a longer line is read
    // and dropped.
    bool text = status == platform::LineStatus::Line || status == platform::LineStatus::Piece;
    char first = text && length > 0 ? answer[0] : '\0';
    while (status == platform::LineStatus::Piece) {
        status = dos.readLine(answer, sizeof answer, length);
    }
    // End of input: no one will ever answer, the same as an empty line (or
    // the end of the line read so far).
    if (status == platform::LineStatus::Break) {
        endRun(dos, platform::EXIT_BREAK);
    }
    if (first != 'Y' && first != 'y') {
        endRun(dos, EXIT_ERROR);
    }
}

void prepareChipset(FlashWriter& run) {
    platform::Hardware& hw = run.hw;
    disableInterrupts(hw);
    clearBoardBit7(hw);
    run.chipset.reg27 = readChipsetRegister(hw, rom::CHIPSET_REG_27);
    run.chipset.reg28 = readChipsetRegister(hw, rom::CHIPSET_REG_28);
    run.chipset.reg51 = readChipsetRegister(hw, rom::CHIPSET_REG_51);
    writeChipsetRegister(hw, rom::CHIPSET_REG_27, REG27_WRITE_VALUE);
    writeChipsetRegister(hw, rom::CHIPSET_REG_28, uint8_t(run.chipset.reg28 & REG28_WRITE_MASK));
    writeChipsetRegister(hw, rom::CHIPSET_REG_51, REG51_WRITE_VALUE);
}

void restoreChipset(FlashWriter& run) {
    platform::Hardware& hw = run.hw;
    writeChipsetRegister(hw, rom::CHIPSET_REG_27, run.chipset.reg27);
    writeChipsetRegister(hw, rom::CHIPSET_REG_28, uint8_t(run.chipset.reg28 & REG28_RESTORE_MASK));
    writeChipsetRegister(hw, rom::CHIPSET_REG_51, run.chipset.reg51);
    closingBeeps(hw);
    enableInterrupts(hw);
}

void fetchSourcePage(FlashWriter& run, uint32_t sourceOffset) {
    run.dos.copyFromBlock(imageAddress(run.image, sourceOffset), run.sourcePage.data(), PAGE_SIZE);
}

void writeFlashPage(FlashWriter& run, uint32_t sourceOffset, uint32_t target) {
    platform::Hardware& hw = run.hw;
    fetchSourcePage(run, sourceOffset);
    const uint32_t command = commandBase(target).value;
    const uint32_t base = pageBase(target).value;
    // Command and data in one run of writes: the chip ends the page load when
    // no byte comes for its byte-load time-out.
    writeMemoryByte(hw, rom::PhysAddress{command + rom::JEDEC_UNLOCK_ADDR1},
                    rom::JEDEC_UNLOCK_DATA1);
    writeMemoryByte(hw, rom::PhysAddress{command + rom::JEDEC_UNLOCK_ADDR2},
                    rom::JEDEC_UNLOCK_DATA2);
    writeMemoryByte(hw, rom::PhysAddress{command + rom::JEDEC_UNLOCK_ADDR1}, rom::JEDEC_PAGE_WRITE);
    for (uint32_t j = 0; j < PAGE_SIZE; ++j) {
        writeMemoryByte(hw, rom::PhysAddress{base + j}, run.sourcePage[j]);
    }
    // While the chip programs, its status byte has bit 7 inverted, so it
    // never equals the byte written; once done the array reads back.
    const rom::PhysAddress last{base + PAGE_SIZE - 1};
    const uint8_t expected = run.sourcePage[PAGE_SIZE - 1];
    const uint8_t lastRead = hw.pollMemory(last, expected, POLL_LIMIT);
    // Polling only shows that the chip has finished with the page. A chip
    // that is write-protected, or no chip at all, "finishes" at once whenever
    // the image keeps the byte that is there already, and a chip may drop a
    // byte: so every byte of a page is read back and compared.
    for (uint32_t j = 0; j < PAGE_SIZE; ++j) {
        run.chipPage[j] = readMemoryByte(hw, rom::PhysAddress{base + j});
    }
    uint32_t at = PAGE_SIZE - 1;
    uint8_t chipData = lastRead;
    if (lastRead == expected) {
        uint32_t j = 0;
        while (j < PAGE_SIZE && run.chipPage[j] == run.sourcePage[j]) {
            ++j;
        }
        if (j == PAGE_SIZE) {
            return;
        }
        at = j;
        chipData = run.chipPage[j];
    }
    clearBoardBit7(hw);
    restoreChipset(run);
    // Nothing is printed while interrupts are off; the report comes after.
    reportFailedPage(run, sourceOffset, target, at, run.sourcePage[at], chipData);
    failWithBell(run.dos, MSG_TROUBLE);
}

void dumpPage(platform::Dos& dos, const FlashPage& page) {
    dos.writeOut("\n");
    for (uint32_t k = 0; k < PAGE_SIZE; ++k) {
        printHex(dos, page[k], 2);
        dos.writeOut("  ");
        if (k % DUMP_LINE_BYTES == DUMP_LINE_BYTES - 1) {
            dos.writeOut("\n");
        }
    }
}

// Interrupts stay off and the keyboard is never read: only a reset of the
// card ends this.
void completionSignal(FlashWriter& run) {
    platform::Hardware& hw = run.hw;
    for (;;) {
        for (uint16_t divisor : rom::SIGNAL_BEEP_DIVISORS) {
            beep(hw, divisor, LONG_BEEP);
        }
        pulseBoardBit5(hw);
    }
}

}  // namespace flash
