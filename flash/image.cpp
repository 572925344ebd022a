#include "flash/image.h"

#include <algorithm>
#include <array>

#include "flash/board_access.h"
#include "flash/messages.h"
#include "flash/writer_args.h"
#include "platform/format.h"

namespace flash {

namespace {

constexpr uint32_t READ_BLOCK_RECORDS = 64;  // 8 KB: a store block holds exactly four
static_assert(STORE_BLOCK_SIZE % (READ_BLOCK_RECORDS * PAGE_SIZE) == 0,
              "a read never spans two store blocks");

constexpr uint16_t MSW_PROTECTION_ENABLE = 0x0001;  // PE

void writeNumber(platform::Dos& dos, unsigned long value) {
    char text[24];
    std::size_t length = std::size_t(platform::formatText(text, sizeof text, "%lu", value));
    dos.writeOut(std::string_view(text, length));
}

// An I/O error after the open test ends the run with its own number.
[[noreturn]] void failIo(FlashWriter& run, int error) {
    run.dos.writeOut(MSG_IO_ERROR);
    writeNumber(run.dos, static_cast<unsigned long>(error));
    run.dos.writeOut(MSG_IO_ERROR_ON);
    run.dos.writeOut(run.args.image());
    run.dos.writeOut("\n");
    endRun(run.dos, error);
}

void checkIo(FlashWriter& run, int error) {
    if (error != platform::IO_OK) {
        failIo(run, error);
    }
}

}  // namespace

platform::RealAddress imageAddress(const ImageStore& image, uint32_t offset) {
    return platform::RealAddress{image.segments[offset / STORE_BLOCK_SIZE],
                                 uint16_t(offset % STORE_BLOCK_SIZE)};
}

void checkRealMode(FlashWriter& run) {
    if ((run.hw.readMachineStatusWord() & MSW_PROTECTION_ENABLE) != 0) {
        failWithBell(run.dos, MSG_NOT_REAL_MODE);
    }
}

void checkRomSignature(FlashWriter& run) {
    RomString rom;
    readRomString(run.hw, rom);
    if (rom.text() != CARD_SIGNATURE) {
        run.dos.writeOut(MSG_FUNNY_BIOS);
    }
    allocateImageStore(run);
}

void allocateImageStore(FlashWriter& run) {
    for (uint16_t& segment : run.image.segments) {
        if (run.dos.allocBlock(STORE_BLOCK_SIZE, segment) != 0) {
            run.dos.writeOut(MSG_NO_MEMORY);
            endRun(run.dos, EXIT_NO_MEMORY);
        }
    }
}

void loadImage(FlashWriter& run) {
    platform::Dos& dos = run.dos;
    int handle = -1;
    // Opened for reading only: the image is never written, and a read-only
    // file is a good image, not a missing one.
    if (dos.openRecords(run.args.image(), handle) != platform::IO_OK) {
        failWithBell(dos, run.args.image(), MSG_NOT_FOUND_SUFFIX);
    }
    uint32_t size = 0;
    checkIo(run, dos.fileSize(handle, size));
    if (size > MAX_IMAGE_BYTES) {
        failWithBell(dos, MSG_TOO_LARGE);
    }
    if (size % PAGE_SIZE != 0) {
        failWithBell(dos, MSG_NOT_RECORDS);
    }
    run.startAddress = targetAddress(run.args);
    if (run.startAddress + size > MEMORY_END) {
        failWithBell(dos, MSG_BEYOND_1M);
    }
    run.image.pageCount = readImageBlocks(run, handle, size / PAGE_SIZE);

    dos.writeOut("\n");
    dos.writeOut(MSG_START_ADDRESS);
    printHex(dos, uint32_t(run.startAddress), 5);
    dos.writeOut(MSG_HEX_SUFFIX);
    dos.writeOut(MSG_FILE_SIZE);
    printHex(dos, run.image.pageCount * PAGE_SIZE, 5);
    dos.writeOut(MSG_BYTES_SUFFIX);
    dos.writeOut(MSG_FILE_CHECKSUM);
    printHex(dos, run.image.checksum, 8);
    dos.writeOut(MSG_HEX_SUFFIX);
    checkIo(run, dos.close(handle));
}

uint32_t readImageBlocks(FlashWriter& run, int handle, uint32_t maxRecords) {
    platform::Dos& dos = run.dos;
    std::array<uint8_t, READ_BLOCK_RECORDS * PAGE_SIZE> buffer;
    run.image.checksum = 0;
    uint32_t records = 0;
    checkIo(run, dos.seekRecord(handle, 0));
    // A file that has grown since its size was checked (or one that tells a
    // size of 0, as some special files do) must not get past the range rule
    // or the store: only the records checked are read.
    const uint32_t limit = std::min(maxRecords, MAX_IMAGE_PAGES);
    while (records < limit) {
        uint32_t want = std::min(READ_BLOCK_RECORDS, limit - records);
        uint32_t n = 0;
        checkIo(run, dos.readRecords(handle, buffer.data(), want, n));
        n = std::min(n, want);
        for (uint32_t i = 0; i < n * PAGE_SIZE; ++i) {
            run.image.checksum += buffer[i];
        }
        if (n > 0) {
            dos.copyToBlock(imageAddress(run.image, records * PAGE_SIZE), buffer.data(),
                            n * PAGE_SIZE);
        }
        records += n;
        if (n < READ_BLOCK_RECORDS) {
            break;
        }
        dos.writeOut(MSG_PROGRESS);
        writeNumber(dos, records * PAGE_SIZE / 1024);
        dos.writeOut(MSG_PROGRESS_UNIT);
    }
    return records;
}

}  // namespace flash
