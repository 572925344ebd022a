// Q24ROM /C: FILE against the chip, FILE placed at SEGMENT:OFFSET or so that
// it ends at FFFFFh, with ZIRL's rules for its size and place.
#include "flash/run_output.h"
#include "flash/shared_messages.h"
#include "q24rom/messages.h"
#include "q24rom/q24rom.h"
#include "rom/crc32.h"

namespace q24rom {

namespace {

constexpr uint32_t COMPARE_RECORDS = 16;  // records a read takes

struct Comparison {
    uint32_t compared = 0;
    uint32_t differing = 0;
    uint32_t firstAddress = 0;
    uint8_t firstChip = 0;
    uint8_t firstFile = 0;
    uint32_t sum = 0;
    uint32_t crc = 0;
};

// The file's records against the store from chip offset `at`.
void compareRecords(Q24Rom& run, int handle, uint32_t records, uint32_t at, Comparison& c) {
    platform::Dos& dos = run.dos;
    uint8_t file[COMPARE_RECORDS * flash::PAGE_SIZE];
    uint8_t chip[flash::PAGE_SIZE];
    flash::checkIo(dos, dos.seekRecord(handle, 0), run.args.nameText);
    uint32_t done = 0;
    while (done < records) {
        uint32_t want = records - done < COMPARE_RECORDS ? records - done : COMPARE_RECORDS;
        uint32_t got = 0;
        flash::checkIo(dos, dos.readRecords(handle, file, want, got), run.args.nameText);
        got = got < want ? got : want;
        for (uint32_t r = 0; r < got; ++r) {
            const uint32_t offset = at + (done + r) * flash::PAGE_SIZE;
            dos.copyFromBlock(flash::imageAddress(run.image, offset), chip, flash::PAGE_SIZE);
            const uint8_t* bytes = file + r * flash::PAGE_SIZE;
            for (uint32_t i = 0; i < flash::PAGE_SIZE; ++i) {
                c.sum += bytes[i];
                if (bytes[i] != chip[i]) {
                    if (c.differing == 0) {
                        c.firstAddress = CHIP_START + offset + i;
                        c.firstChip = chip[i];
                        c.firstFile = bytes[i];
                    }
                    ++c.differing;
                }
            }
        }
        c.crc = rom::crc32(file, got * flash::PAGE_SIZE, c.crc);
        done += got;
        if (got < want) {
            break;  // the file has shrunk since its size was taken
        }
    }
    c.compared = done * flash::PAGE_SIZE;
}

}  // namespace

void compareChip(Q24Rom& run) {
    platform::Dos& dos = run.dos;
    uint32_t size = 0;
    uint64_t start = 0;
    int handle = openImageFile(run, size, start);
    if (start < CHIP_START) {
        flash::failWithBell(dos, MSG_NOT_IN_CHIP);
    }
    checkBeforeHardware(run);
    flash::allocateStore(dos, run.image);
    checkProgramPlace(run);
    readChip(run);
    Comparison c;
    compareRecords(run, handle, size / flash::PAGE_SIZE, uint32_t(start) - CHIP_START, c);
    flash::checkIo(dos, dos.close(handle), run.args.nameText);
    // A file that gave fewer bytes than its size said (it has shrunk since)
    // has not been compared whole: no verdict on it.
    if (c.compared < size) {
        flash::failWithBell(dos, run.args.nameText, MSG_ENDED_EARLY);
    }

    writeText(dos, FMT_COMPARED, static_cast<unsigned long>(c.compared), run.args.nameText,
              static_cast<unsigned long>(start));
    writeText(dos, FMT_CHECKSUM, static_cast<unsigned long>(c.sum));
    writeText(dos, FMT_CRC, static_cast<unsigned long>(c.crc));
    if (c.differing == 0) {
        dos.writeOut(MSG_IDENTICAL);
        flash::endRun(dos, flash::EXIT_DONE);
    }
    writeText(dos, FMT_FIRST_DIFFERENCE, static_cast<unsigned long>(c.firstAddress),
              unsigned(c.firstChip), unsigned(c.firstFile));
    writeText(dos, FMT_DIFFERING_BYTES, static_cast<unsigned long>(c.differing));
    flash::endRun(dos, EXIT_DIFFERENT);
}

}  // namespace q24rom
