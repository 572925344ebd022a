/*
 * Keeps an image of up to 128 KB in separately allocated DOS blocks and fills it from a file
 * through an 8 KB buffer. allocateStore has to run first, because imageAddress builds its
 * addresses from the segments stored there; readStoreBlocks then copies each read to such an
 * address and returns the record count, leaving pageCount to its caller. Failures print a message
 * and end the run, so code after a check can rely on it.
 */
#include "flash/image_store.h"

#include <algorithm>

#include "flash/run_output.h"
#include "flash/shared_messages.h"

namespace flash {

namespace {

constexpr uint32_t READ_BLOCK_RECORDS = 64;  // 8 KB: a store block holds exactly four
static_assert(STORE_BLOCK_SIZE % (READ_BLOCK_RECORDS * PAGE_SIZE) == 0,
              "a read never spans two store blocks");

// Set in virtual-8086 mode too, so this one bit covers both refused modes.
constexpr uint16_t MSW_PROTECTION_ENABLE = 0x0001;  // PE

}  // namespace

// The offset must be below MAX_IMAGE_BYTES, as the index isn't checked. Offset 40000, for example,
// gives block 1 at 7232.
rom::RealAddress imageAddress(const ImageStore& image, uint32_t offset) {
    return rom::RealAddress{image.segments[offset / STORE_BLOCK_SIZE],
                            uint16_t(offset % STORE_BLOCK_SIZE)};
}

void allocateStore(platform::Dos& dos, ImageStore& image) {
    for (uint16_t& segment : image.segments) {
        if (dos.allocBlock(STORE_BLOCK_SIZE, segment) != 0) {
            dos.writeOut(MSG_NO_MEMORY);
            endRun(dos, EXIT_NO_MEMORY);
        }
    }
}

void failIo(platform::Dos& dos, int error, std::string_view name) {
    dos.writeOut(MSG_IO_ERROR);
    writeNumber(dos, static_cast<unsigned long>(error));
    dos.writeOut(MSG_IO_ERROR_ON);
    dos.writeOut(name);
    dos.writeOut("\n");
    endRun(dos, error);
}

void checkIo(platform::Dos& dos, int error, std::string_view name) {
    if (error != platform::IO_OK) {
        failIo(dos, error, name);
    }
}

void checkRealMode(platform::Dos& dos, platform::Hardware& hw) {
    if ((hw.readMachineStatusWord() & MSW_PROTECTION_ENABLE) != 0) {
        failWithBell(dos, MSG_NOT_REAL_MODE);
    }
}

uint32_t readStoreBlocks(platform::Dos& dos, ImageStore& image, int handle, uint32_t maxRecords,
                         std::string_view name) {
    std::array<uint8_t, READ_BLOCK_RECORDS * PAGE_SIZE> buffer;
    image.checksum = 0;
    uint32_t records = 0;
    checkIo(dos, dos.seekRecord(handle, 0), name);
    // A file that has grown since its size was checked (or one that tells a
    // size of 0, as some special files do) must not get past the range rule
    // or the store: only the records checked are read.
    const uint32_t limit = std::min(maxRecords, MAX_IMAGE_PAGES);
    while (records < limit) {
        uint32_t want = std::min(READ_BLOCK_RECORDS, limit - records);
        uint32_t n = 0;
        checkIo(dos, dos.readRecords(handle, buffer.data(), want, n), name);
        // Keeps the sum and the copy inside the buffer, whatever count comes back.
        n = std::min(n, want);
        for (uint32_t i = 0; i < n * PAGE_SIZE; ++i) {
            image.checksum += buffer[i];
        }
        if (n > 0) {
            dos.copyToBlock(imageAddress(image, records * PAGE_SIZE), buffer.data(), n * PAGE_SIZE);
        }
        records += n;
        // A short read is the end of the file or of the limit: with 100 records, 64 are read, then
        // 36, and the loop ends without a progress line for the rest.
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
