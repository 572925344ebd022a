// Q24ROM /I: the running BIOS's identification block and, with FILE, the one
// that FILE would put at FFF00h written to end at FFFFFh, side by side. The
// running BIOS is read as any program reads it, at F000:FF00: no port, no
// chipset change, so between a write and the reset it is the BIOS the card
// still runs, not what the chip holds.
#include "flash/run_output.h"
#include "flash/shared_messages.h"
#include "platform/format.h"
#include "q24rom/messages.h"
#include "q24rom/q24rom.h"
#include "rom/setup_abi.h"

namespace q24rom {

namespace {

using rom::ROM_ID_BLOCK;
using rom::ROM_ID_BLOCK_SIZE;
using rom::ROM_ID_REV_MAJOR;  // then minor, then letter
using rom::ROM_ID_SIGNATURE_LENGTH;

// The bytes of an identification block that are read: the signature with
// its terminator, and the revision.
struct IdBlock {
    uint8_t signature[ROM_ID_SIGNATURE_LENGTH + 1];
    uint8_t revision[3];
};

bool is7q24(const IdBlock& id) {
    for (uint32_t i = 0; i < ROM_ID_SIGNATURE_LENGTH; ++i) {
        if (id.signature[i] != uint8_t(rom::CARD_SIGNATURE[i])) {
            return false;
        }
    }
    return id.signature[ROM_ID_SIGNATURE_LENGTH] == 0;
}

char shown(uint8_t c) {
    return c >= 0x20 && c < 0x7F ? char(c) : '.';
}

// The signature up to its 00h, at most its eight characters.
std::size_t signatureText(const IdBlock& id, char (&text)[ROM_ID_SIGNATURE_LENGTH + 1]) {
    std::size_t n = 0;
    while (n < ROM_ID_SIGNATURE_LENGTH && id.signature[n] != 0) {
        text[n] = shown(id.signature[n]);
        ++n;
    }
    text[n] = '\0';
    return n;
}

// major.minor and letter, as 1.2a.
void revisionText(const IdBlock& id, char (&text)[16]) {
    platform::formatText(text, sizeof text, "%u.%u%c", unsigned(id.revision[0]),
                         unsigned(id.revision[1]), shown(uint8_t('a' + id.revision[2])));
}

void writeRow(platform::Dos& dos, std::string_view label, std::string_view left,
              std::string_view right, bool twoColumns) {
    dos.writeOut(label);
    dos.writeOut(left);
    if (twoColumns) {
        for (std::size_t n = left.size(); n < ID_COLUMN; ++n) {
            dos.writeOut(" ");
        }
        dos.writeOut(right);
    }
    dos.writeOut("\n");
}

void readRunningBios(Q24Rom& run, IdBlock& id) {
    for (uint32_t i = 0; i <= ROM_ID_SIGNATURE_LENGTH; ++i) {
        id.signature[i] = run.rom.readByte(
            rom::RealAddress{ROM_ID_BLOCK.segment, uint16_t(ROM_ID_BLOCK.offset + i)});
    }
    for (uint32_t i = 0; i < 3; ++i) {
        id.revision[i] = run.rom.readByte(rom::RealAddress{
            ROM_ID_BLOCK.segment, uint16_t(ROM_ID_BLOCK.offset + ROM_ID_REV_MAJOR + i)});
    }
}

// FILE's last 256 bytes from the store, read a record at a time, as a
// record never spans two of its blocks.
void readFileBlock(Q24Rom& run, uint32_t size, IdBlock& id) {
    uint8_t block[ROM_ID_BLOCK_SIZE];
    const uint32_t from = size - ROM_ID_BLOCK_SIZE;
    for (uint32_t r = 0; r < ROM_ID_BLOCK_SIZE; r += flash::PAGE_SIZE) {
        run.dos.copyFromBlock(flash::imageAddress(run.image, from + r), block + r,
                              flash::PAGE_SIZE);
    }
    for (uint32_t i = 0; i <= ROM_ID_SIGNATURE_LENGTH; ++i) {
        id.signature[i] = block[i];
    }
    for (uint32_t i = 0; i < 3; ++i) {
        id.revision[i] = block[ROM_ID_REV_MAJOR + i];
    }
}

// Loads FILE into the store with ZIRL's checks; returns the bytes loaded.
uint32_t loadFile(Q24Rom& run) {
    platform::Dos& dos = run.dos;
    uint32_t size = 0;
    uint64_t start = 0;
    int handle = openImageFile(run, size, start);
    if (size < ROM_ID_BLOCK_SIZE) {
        flash::failWithBell(dos, MSG_TOO_SHORT);
    }
    flash::allocateStore(dos, run.image);
    uint32_t records =
        flash::readStoreBlocks(dos, run.image, handle, size / flash::PAGE_SIZE, run.args.nameText);
    flash::checkIo(dos, dos.close(handle), run.args.nameText);
    uint32_t loaded = records * flash::PAGE_SIZE;
    if (loaded < ROM_ID_BLOCK_SIZE) {
        flash::failWithBell(dos, MSG_TOO_SHORT);  // it has shrunk since its size was taken
    }
    dos.writeOut("\n");  // after the progress line, as ZIRL's summary
    return loaded;
}

}  // namespace

void identifyBios(Q24Rom& run) {
    platform::Dos& dos = run.dos;
    const bool withFile = !run.args.fileName.empty();
    uint32_t size = withFile ? loadFile(run) : 0;

    IdBlock running{};
    IdBlock file{};
    readRunningBios(run, running);
    if (withFile) {
        readFileBlock(run, size, file);
    }
    char runningSignature[ROM_ID_SIGNATURE_LENGTH + 1];
    char fileSignature[ROM_ID_SIGNATURE_LENGTH + 1];
    std::size_t runningLength = signatureText(running, runningSignature);
    std::size_t fileLength = signatureText(file, fileSignature);
    char runningRevision[16];
    char fileRevision[16];
    revisionText(running, runningRevision);
    revisionText(file, fileRevision);

    writeRow(dos, ROW_HEADER, LABEL_RUNNING, LABEL_FILE, withFile);
    writeRow(dos, ROW_SIGNATURE, std::string_view(runningSignature, runningLength),
             std::string_view(fileSignature, fileLength), withFile);
    writeRow(dos, ROW_REVISION, runningRevision, fileRevision, withFile);
    writeRow(dos, ROW_7Q24, is7q24(running) ? YES : NO, is7q24(file) ? YES : NO, withFile);
    if (!withFile) {
        flash::endRun(dos, flash::EXIT_DONE);
    }
    uint32_t sum = 0;
    uint32_t crc = 0;
    storeSums(run, size, sum, crc);
    dos.writeOut("\n");
    writeText(dos, FMT_FILE_SIZE, static_cast<unsigned long>(size));
    writeText(dos, FMT_CHECKSUM, static_cast<unsigned long>(sum));
    writeText(dos, FMT_CRC, static_cast<unsigned long>(crc));
    if (!is7q24(file)) {
        writeText(dos, FMT_FOREIGN, run.args.nameText);
        flash::endRun(dos, EXIT_DIFFERENT);
    }
    writeText(dos, FMT_IS_7Q24, run.args.nameText);
    flash::endRun(dos, flash::EXIT_DONE);
}

}  // namespace q24rom
