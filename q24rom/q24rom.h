// The state of one Q24ROM run: the command, its file and placement, the
// image store that holds the chip's bytes, and the temporary file of a save.
// One record per run, so a test can make a fresh one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "flash/image_store.h"
#include "platform/dos.h"
#include "platform/hardware.h"
#include "platform/rom_bios.h"

namespace q24rom {

constexpr uint32_t CHIP_START = 0xE0000;
constexpr uint32_t CHIP_SIZE = 0x20000;     // 128 KB, to FFFFFh
constexpr std::size_t FILE_NAME_MAX = 127;  // DOS's longest path
constexpr std::size_t NAME_TEXT_MAX = 255;  // of a name shown in a message

enum class Command { None, Save, Compare, Identify };

struct Q24RomArgs {
    Command command = Command::None;
    std::string_view fileName;  // empty when none was given
    // The name as typed, terminated for the messages (cut where longer).
    char nameText[NAME_TEXT_MAX + 1] = {};
    bool placed = false;  // /C with SEGMENT and OFFSET
    uint32_t segment = 0;
    uint32_t offset = 0;
};

// The temporary file of a save: its name, and its handle while it is open.
struct TempFile {
    char name[FILE_NAME_MAX + 1] = {};
    std::size_t length = 0;
    int handle = -1;
    bool exists = false;

    std::string_view text() const { return std::string_view(name, length); }
};

struct Q24Rom {
    Q24Rom(platform::Dos& dosIn, platform::RomBios& romIn, platform::Hardware& hwIn)
        : dos(dosIn), rom(romIn), hw(hwIn) {}

    platform::Dos& dos;
    platform::RomBios& rom;
    platform::Hardware& hw;
    Q24RomArgs args;
    flash::ImageStore image;
    TempFile temp;
};

// The whole run: command line, banner, the command. Never returns.
[[noreturn]] void runQ24Rom(Q24Rom& run);

// Fills run.args; false when the command line is not one of the three forms.
bool parseQ24RomArgs(Q24Rom& run);

// The checks before the chip is read: the processor's mode, the ROM's
// signature, then (with the store allocated) where the program and the
// store lie. Each failure ends the run with exit code 2.
void checkBeforeHardware(Q24Rom& run);
void checkProgramPlace(Q24Rom& run);
// The chip's 128 KB into the store, with the cache off and the chipset set
// as for a write, all put back afterwards. No DOS call is made from the
// cache going off to the interrupts coming back on.
void readChip(Q24Rom& run);

// printf-style text through formatText; the arguments (file names
// included) are never a format.
void writeText(platform::Dos& dos, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A line end, BEL, the text and a line end; exit code 2 (or `code`).
[[noreturn]] void failText(platform::Dos& dos, int code, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Opens FILE for reading and checks its size with ZIRL's rules for its
// place `start`: SEGMENT:OFFSET where given, else so that it ends at FFFFFh.
// Returns the handle; a failure ends the run with its message.
int openImageFile(Q24Rom& run, uint32_t& size, uint64_t& start);

// The sum and the CRC-32 of the store's first `size` bytes.
void storeSums(Q24Rom& run, uint32_t size, uint32_t& sum, uint32_t& crc);

[[noreturn]] void saveChip(Q24Rom& run);
[[noreturn]] void compareChip(Q24Rom& run);
[[noreturn]] void identifyBios(Q24Rom& run);

}  // namespace q24rom
