#include "flash/image.h"

#include <algorithm>
#include <array>
#include <string>

#include "flash/board_access.h"
#include "flash/messages.h"
#include "flash/writer_args.h"

namespace flash {

namespace {

constexpr uint32_t READ_BLOCK_RECORDS = 64;  // 8 KB: a store block holds exactly four

// An I/O error after the open test ends the run with its own number.
[[noreturn]] void failIo(FlashWriter& run, int error) {
    run.dos.writeOut(MSG_IO_ERROR);
    run.dos.writeOut(std::to_string(error));
    run.dos.writeOut(MSG_IO_ERROR_ON);
    run.dos.writeOut(run.args.imageName);
    run.dos.writeOut("\n");
    endRun(run.dos, error);
}

void checkIo(FlashWriter& run, int error) {
    if (error != platform::IO_OK) {
        failIo(run, error);
    }
}

}  // namespace

uint8_t* imageBytes(ImageStore& image, uint32_t offset) {
    return image.blocks[offset / STORE_BLOCK_SIZE] + offset % STORE_BLOCK_SIZE;
}

void checkRomSignature(FlashWriter& run) {
    if (readRomString(run.hw) != CARD_SIGNATURE) {
        run.dos.writeOut(MSG_FUNNY_BIOS);
    }
    allocateImageStore(run);
}

void allocateImageStore(FlashWriter& run) {
    for (uint8_t*& block : run.image.blocks) {
        block = static_cast<uint8_t*>(run.dos.heapAlloc(STORE_BLOCK_SIZE));
        if (block == nullptr) {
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
    if (dos.openRecords(run.args.imageName, handle) != platform::IO_OK) {
        failWithBell(dos, run.args.imageName + std::string(MSG_NOT_FOUND_SUFFIX));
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
        uint8_t* to = imageBytes(run.image, records * PAGE_SIZE);
        for (uint32_t i = 0; i < n * PAGE_SIZE; ++i) {
            to[i] = buffer[i];
            run.image.checksum += buffer[i];
        }
        records += n;
        if (n < READ_BLOCK_RECORDS) {
            break;
        }
        dos.writeOut(MSG_PROGRESS);
        dos.writeOut(std::to_string(records * PAGE_SIZE / 1024));
        dos.writeOut(MSG_PROGRESS_UNIT);
    }
    return records;
}

}  // namespace flash
