// Q24ROM /S: the chip's 128 KB saved to a new file, through a temporary file
// in the same folder that becomes FILE only once it has been read back and
// found equal to the chip. Whatever fails, FILE never appears and the
// temporary file is gone.
#include "flash/run_output.h"
#include "flash/shared_messages.h"
#include "q24rom/messages.h"
#include "q24rom/q24rom.h"

namespace q24rom {

namespace {

constexpr std::size_t TRANSFER = 2048;  // bytes a write or a read-back takes
constexpr uint32_t TRANSFER_RECORDS = TRANSFER / flash::PAGE_SIZE;
constexpr std::string_view TEMP_PREFIX = "Q24ROM";
constexpr std::string_view TEMP_EXTENSION = ".TMP";
constexpr unsigned TEMP_NAMES = 256;  // Q24ROM00.TMP to Q24ROMFF.TMP
constexpr std::string_view HEX_DIGITS = "0123456789ABCDEF";

// The folder part of a DOS path: up to its last \, / or drive colon.
std::size_t folderLength(std::string_view name) {
    std::size_t length = name.size();
    while (length > 0) {
        char c = name[length - 1];
        if (c == '\\' || c == '/' || c == ':') {
            break;
        }
        --length;
    }
    return length;
}

// Closes and deletes what the run has created, and drops the break cleanup.
void dropTemp(Q24Rom& run) {
    run.dos.onBreak(nullptr, nullptr);
    if (run.temp.handle >= 0) {
        run.dos.close(run.temp.handle);
        run.temp.handle = -1;
    }
    if (run.temp.exists) {
        run.dos.deleteFile(run.temp.text());
        run.temp.exists = false;
    }
}

// A console break while the file exists: it goes before the run ends.
void dropTempAtBreak(void* context) {
    dropTemp(*static_cast<Q24Rom*>(context));
}

// Creates `name` as the run's file; IO_OK or DOS's error. A break from
// here on deletes it.
int createTemp(Q24Rom& run, std::string_view name) {
    TempFile& temp = run.temp;
    temp.length = name.size();
    for (std::size_t i = 0; i < name.size(); ++i) {
        temp.name[i] = name[i];
    }
    temp.name[temp.length] = '\0';
    run.dos.onBreak(dropTempAtBreak, &run);
    int error = run.dos.createNew(temp.text(), temp.handle);
    if (error != platform::IO_OK) {
        temp.handle = -1;
        run.dos.onBreak(nullptr, nullptr);
        return error;
    }
    temp.exists = true;
    return platform::IO_OK;
}

[[noreturn]] void failCreate(Q24Rom& run, int error) {
    if (error == platform::IO_FILE_EXISTS) {
        failText(run.dos, flash::EXIT_ERROR, FMT_EXISTS, run.args.nameText);
    }
    failText(run.dos, flash::EXIT_ERROR, FMT_CANNOT_CREATE, run.args.nameText, unsigned(error));
}

// FILE must be new, and creatable: it is made and deleted again at once,
// so that its errors come before the chip is read.
void probeTarget(Q24Rom& run) {
    if (run.args.fileName.size() > FILE_NAME_MAX) {
        failCreate(run, platform::IO_PATH_NOT_FOUND);
    }
    int error = createTemp(run, run.args.fileName);
    if (error != platform::IO_OK) {
        failCreate(run, error);
    }
    dropTemp(run);
}

// A name of its own in FILE's folder: the first of Q24ROM00.TMP to
// Q24ROMFF.TMP that does not exist.
void createTempFile(Q24Rom& run) {
    const std::size_t folder = folderLength(run.args.fileName);
    char name[FILE_NAME_MAX + 1];
    const std::size_t length = folder + TEMP_PREFIX.size() + 2 + TEMP_EXTENSION.size();
    if (length > FILE_NAME_MAX) {
        failCreate(run, platform::IO_PATH_NOT_FOUND);
    }
    std::size_t n = 0;
    for (std::size_t i = 0; i < folder; ++i) {
        name[n++] = run.args.fileName[i];
    }
    for (char c : TEMP_PREFIX) {
        name[n++] = c;
    }
    n += 2;
    for (char c : TEMP_EXTENSION) {
        name[n++] = c;
    }
    int error = platform::IO_FILE_EXISTS;
    for (unsigned i = 0; i < TEMP_NAMES && error == platform::IO_FILE_EXISTS; ++i) {
        name[folder + TEMP_PREFIX.size()] = HEX_DIGITS[i >> 4];
        name[folder + TEMP_PREFIX.size() + 1] = HEX_DIGITS[i & 0xF];
        error = createTemp(run, std::string_view(name, length));
    }
    if (error != platform::IO_OK) {
        failCreate(run, error);
    }
}

// An I/O error on the temporary file: it goes, and the run ends with the
// error's number.
void checkTempIo(Q24Rom& run, int error) {
    if (error != platform::IO_OK) {
        TempFile shown = run.temp;
        dropTemp(run);
        flash::failIo(run.dos, error, shown.text());
    }
}

void writeTemp(Q24Rom& run) {
    uint8_t chunk[TRANSFER];
    for (uint32_t offset = 0; offset < CHIP_SIZE; offset += TRANSFER) {
        run.dos.copyFromBlock(flash::imageAddress(run.image, offset), chunk, TRANSFER);
        uint32_t written = 0;
        checkTempIo(run, run.dos.writeFile(run.temp.handle, chunk, TRANSFER, written));
        if (written < TRANSFER) {
            dropTemp(run);
            failText(run.dos, flash::EXIT_ERROR, FMT_DISK_FULL,
                     static_cast<unsigned long>(offset + written),
                     static_cast<unsigned long>(CHIP_SIZE), run.args.nameText);
        }
    }
    checkTempIo(run, run.dos.commitFile(run.temp.handle));
    int handle = run.temp.handle;
    run.temp.handle = -1;
    checkTempIo(run, run.dos.close(handle));
}

// The file as the disk gives it back, opened anew, against the store.
void verifyTemp(Q24Rom& run) {
    checkTempIo(run, run.dos.openRecords(run.temp.text(), run.temp.handle));
    uint8_t back[TRANSFER];
    uint8_t chip[flash::PAGE_SIZE];
    uint32_t offset = 0;
    for (;;) {
        uint32_t records = 0;
        checkTempIo(run, run.dos.readRecords(run.temp.handle, back, TRANSFER_RECORDS, records));
        if (records > TRANSFER_RECORDS) {
            records = TRANSFER_RECORDS;
        }
        if (records > 0 && offset + records * flash::PAGE_SIZE > CHIP_SIZE) {
            offset = CHIP_SIZE + 1;  // longer than what was written
            break;
        }
        for (uint32_t i = 0; i < records * flash::PAGE_SIZE; ++i) {
            if (i % flash::PAGE_SIZE == 0) {
                run.dos.copyFromBlock(flash::imageAddress(run.image, offset + i), chip,
                                      flash::PAGE_SIZE);
            }
            if (back[i] != chip[i % flash::PAGE_SIZE]) {
                dropTemp(run);
                failText(run.dos, flash::EXIT_ERROR, FMT_READ_BACK_DIFFERS, run.args.nameText,
                         static_cast<unsigned long>(CHIP_START + offset + i));
            }
        }
        offset += records * flash::PAGE_SIZE;
        if (records < TRANSFER_RECORDS) {
            break;
        }
    }
    if (offset != CHIP_SIZE) {
        dropTemp(run);
        failText(run.dos, flash::EXIT_ERROR, FMT_SHORT_READ_BACK, run.args.nameText,
                 static_cast<unsigned long>(offset > CHIP_SIZE ? CHIP_SIZE + 1 : offset),
                 static_cast<unsigned long>(CHIP_SIZE));
    }
    int handle = run.temp.handle;
    run.temp.handle = -1;
    checkTempIo(run, run.dos.close(handle));
}

void renameTemp(Q24Rom& run) {
    int error = run.dos.renameFile(run.temp.text(), run.args.fileName);
    if (error != platform::IO_OK) {
        TempFile shown = run.temp;
        dropTemp(run);
        failText(run.dos, flash::EXIT_ERROR, FMT_CANNOT_RENAME, shown.name, run.args.nameText,
                 unsigned(error));
    }
    // FILE is the saved BIOS now: a break no longer deletes anything.
    run.temp.exists = false;
    run.dos.onBreak(nullptr, nullptr);
}

}  // namespace

void saveChip(Q24Rom& run) {
    checkBeforeHardware(run);
    probeTarget(run);
    flash::allocateStore(run.dos, run.image);
    checkProgramPlace(run);
    createTempFile(run);
    readChip(run);
    writeTemp(run);
    verifyTemp(run);
    renameTemp(run);
    uint32_t sum = 0;
    uint32_t crc = 0;
    storeSums(run, CHIP_SIZE, sum, crc);
    writeText(run.dos, FMT_SAVED, run.args.nameText);
    writeText(run.dos, FMT_FILE_SIZE, static_cast<unsigned long>(CHIP_SIZE));
    writeText(run.dos, FMT_CHECKSUM, static_cast<unsigned long>(sum));
    writeText(run.dos, FMT_CRC, static_cast<unsigned long>(crc));
    flash::endRun(run.dos, flash::EXIT_DONE);
}

}  // namespace q24rom
