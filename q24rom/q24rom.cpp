#include "q24rom/q24rom.h"

#include <cstdarg>

#include "flash/board_access.h"
#include "flash/run_output.h"
#include "flash/shared_messages.h"
#include "platform/format.h"
#include "q24rom/messages.h"
#include "rom/crc32.h"
#include "rom/setup_abi.h"

namespace q24rom {

namespace {

constexpr std::size_t TEXT_MAX = 512;  // a message with two names of 127 characters
constexpr std::size_t CHUNK = 512;     // bytes moved between the chip or the store and here
constexpr uint32_t UPPER_MEMORY = 0xA0000;

bool isSwitch(std::string_view word) {
    return !word.empty() && (word[0] == '/' || word[0] == '-');
}

Command commandOf(std::string_view word) {
    char c = word.size() > 1 ? word[1] : '\0';
    switch (c) {
        case 'S':
        case 's':
            return Command::Save;
        case 'C':
        case 'c':
            return Command::Compare;
        case 'I':
        case 'i':
            return Command::Identify;
        default:
            return Command::None;
    }
}

void writeTextV(platform::Dos& dos, const char* format, va_list args)
    __attribute__((format(printf, 2, 0)));

void writeTextV(platform::Dos& dos, const char* format, va_list args) {
    char text[TEXT_MAX];
    int length = platform::formatTextV(text, sizeof text, format, args);
    std::size_t n = length < 0 ? 0 : std::size_t(length);
    dos.writeOut(std::string_view(text, n < sizeof text ? n : sizeof text - 1));
}

// Refuses a segment whose memory reaches A0000h or above within `bytes`.
void checkBelowUpperMemory(platform::Dos& dos, const char* what, uint16_t segment, uint32_t bytes) {
    if (uint32_t(segment) * 16 + bytes > UPPER_MEMORY) {
        failText(dos, flash::EXIT_ERROR, FMT_UPPER_MEMORY, what, unsigned(segment));
    }
}

}  // namespace

void writeText(platform::Dos& dos, const char* format, ...) {
    va_list args;
    va_start(args, format);
    writeTextV(dos, format, args);
    va_end(args);
}

void failText(platform::Dos& dos, int code, const char* format, ...) {
    dos.writeOut("\n\a");
    va_list args;
    va_start(args, format);
    writeTextV(dos, format, args);
    va_end(args);
    dos.writeOut("\n");
    flash::endRun(dos, code);
}

bool parseQ24RomArgs(Q24Rom& run) {
    Q24RomArgs& args = run.args;
    std::string_view operands[3];
    int operandCount = 0;
    for (int i = 1; i < run.dos.argCount(); ++i) {
        std::string_view word = run.dos.arg(i);
        if (isSwitch(word)) {
            if (args.command != Command::None || commandOf(word) == Command::None) {
                return false;
            }
            args.command = commandOf(word);
        } else if (operandCount == 3) {
            return false;
        } else {
            operands[operandCount++] = word;
        }
    }
    switch (args.command) {
        case Command::Save:
            if (operandCount != 1) {
                return false;
            }
            break;
        case Command::Compare:
            if (operandCount != 1 && operandCount != 3) {
                return false;
            }
            if (operandCount == 3) {
                flash::parseTarget(run.dos, operands[1], operands[2], args.segment, args.offset);
                args.placed = true;
            }
            break;
        case Command::Identify:
            if (operandCount > 1) {
                return false;
            }
            break;
        case Command::None:
            return false;
    }
    args.fileName = operandCount > 0 ? operands[0] : std::string_view{};
    std::size_t shown = args.fileName.size() < NAME_TEXT_MAX ? args.fileName.size() : NAME_TEXT_MAX;
    for (std::size_t i = 0; i < shown; ++i) {
        args.nameText[i] = args.fileName[i];
    }
    args.nameText[shown] = '\0';
    return true;
}

void runQ24Rom(Q24Rom& run) {
    if (!parseQ24RomArgs(run)) {
        run.dos.writeOut(USAGE_TEXT);
        flash::endRun(run.dos, flash::EXIT_ERROR);
    }
    run.dos.writeOut(BANNER_TEXT);
    switch (run.args.command) {
        case Command::Save:
            saveChip(run);
        case Command::Compare:
            compareChip(run);
        default:
            identifyBios(run);
    }
}

void checkBeforeHardware(Q24Rom& run) {
    flash::checkRealMode(run.dos, run.hw);
    flash::RomString signature;
    flash::readRomString(run.hw, signature);
    if (signature.text() != rom::CARD_SIGNATURE) {
        flash::failWithBell(run.dos, MSG_NOT_7Q24);
    }
}

// Upper memory may be shadow RAM that a driver has made into memory for
// programs; the chipset switch of the read takes it away, and with it
// whatever runs or is kept there.
void checkProgramPlace(Q24Rom& run) {
    uint16_t code = 0;
    uint16_t data = 0;
    run.dos.programSegments(code, data);
    checkBelowUpperMemory(run.dos, WHAT_CODE, code, 1);
    checkBelowUpperMemory(run.dos, WHAT_DATA, data, 1);
    for (uint16_t segment : run.image.segments) {
        checkBelowUpperMemory(run.dos, WHAT_STORE, segment, flash::STORE_BLOCK_SIZE);
    }
}

// Reads the chip as ZIRL's write reaches it: cache off, so that no byte
// comes from a cache, and the chipset set as for the write, so that the
// bytes come from the chip and not from a copy of the BIOS in shadow RAM.
// Only the registers and CR0 are put back exactly as found; the board
// register is never touched.
void readChip(Q24Rom& run) {
    platform::Hardware& hw = run.hw;
    const uint32_t cr0 = hw.readCr0();
    flash::disableCache(hw);
    const uint8_t reg27 = flash::readChipsetRegister(hw, rom::CHIPSET_REG_27);
    const uint8_t reg28 = flash::readChipsetRegister(hw, rom::CHIPSET_REG_28);
    const uint8_t reg51 = flash::readChipsetRegister(hw, rom::CHIPSET_REG_51);
    flash::writeChipsetRegister(hw, rom::CHIPSET_REG_27, flash::REG27_WRITE_VALUE);
    flash::writeChipsetRegister(hw, rom::CHIPSET_REG_28, uint8_t(reg28 & flash::REG28_WRITE_MASK));
    flash::writeChipsetRegister(hw, rom::CHIPSET_REG_51, flash::REG51_WRITE_VALUE);
    uint8_t chunk[CHUNK];
    for (uint32_t offset = 0; offset < CHIP_SIZE; offset += CHUNK) {
        for (uint32_t i = 0; i < CHUNK; ++i) {
            chunk[i] = flash::readMemoryByte(hw, rom::PhysAddress{CHIP_START + offset + i});
        }
        // A copy into the store's block: memory to memory, no DOS call.
        run.dos.copyToBlock(flash::imageAddress(run.image, offset), chunk, CHUNK);
    }
    flash::writeChipsetRegister(hw, rom::CHIPSET_REG_27, reg27);
    flash::writeChipsetRegister(hw, rom::CHIPSET_REG_28, reg28);
    flash::writeChipsetRegister(hw, rom::CHIPSET_REG_51, reg51);
    hw.writeCr0(cr0);
    hw.writeBackInvalidate();
    flash::enableInterrupts(hw);
}

// Opens FILE for reading and checks its size for `start` (computed from
// the size when FILE is not placed); returns the handle.
int openImageFile(Q24Rom& run, uint32_t& size, uint64_t& start) {
    platform::Dos& dos = run.dos;
    int handle = -1;
    if (dos.openRecords(run.args.fileName, handle) != platform::IO_OK) {
        flash::failWithBell(dos, run.args.nameText, flash::MSG_NOT_FOUND_SUFFIX);
    }
    flash::checkIo(dos, dos.fileSize(handle, size), run.args.nameText);
    start = run.args.placed             ? flash::physicalAddress(run.args.segment, run.args.offset)
            : size <= flash::MEMORY_END ? flash::MEMORY_END - size
                                        : 0;
    flash::checkImageSize(dos, size, start, PROGRAM_TITLE);
    return handle;
}

void storeSums(Q24Rom& run, uint32_t size, uint32_t& sum, uint32_t& crc) {
    sum = 0;
    crc = 0;
    uint8_t chunk[CHUNK];
    for (uint32_t offset = 0; offset < size; offset += CHUNK) {
        uint32_t n = size - offset < CHUNK ? size - offset : CHUNK;
        run.dos.copyFromBlock(flash::imageAddress(run.image, offset), chunk, n);
        for (uint32_t i = 0; i < n; ++i) {
            sum += chunk[i];
        }
        crc = rom::crc32(chunk, n, crc);
    }
}

}  // namespace q24rom
