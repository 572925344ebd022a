#include "flash/image.h"

#include "flash/board_access.h"
#include "flash/messages.h"
#include "flash/writer_args.h"
#include "rom/setup_abi.h"

namespace flash {

void checkRealMode(FlashWriter& run) {
    checkRealMode(run.dos, run.hw);
}

void checkRomSignature(FlashWriter& run) {
    RomString signature;
    readRomString(run.hw, signature);
    if (signature.text() != rom::CARD_SIGNATURE) {
        run.dos.writeOut(MSG_FUNNY_BIOS);
    }
    allocateImageStore(run);
}

void allocateImageStore(FlashWriter& run) {
    allocateStore(run.dos, run.image);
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
    checkIo(dos, dos.fileSize(handle, size), run.args.image());
    run.startAddress = targetAddress(run.args);
    checkImageSize(dos, size, run.startAddress, PROGRAM_TITLE);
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
    checkIo(dos, dos.close(handle), run.args.image());
}

uint32_t readImageBlocks(FlashWriter& run, int handle, uint32_t maxRecords) {
    return readStoreBlocks(run.dos, run.image, handle, maxRecords, run.args.image());
}

}  // namespace flash
