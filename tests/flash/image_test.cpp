// The signature check and the loading of the image file.
#include "flash/image.h"

#include <gtest/gtest.h>

#include "expected_texts.h"
#include "writer_fixture.h"

namespace {

using flash_test::runUntilEnd;
using flash_test::writerArgs;
using flash_test::WriterRun;

// Checks the steps that come before a write: the real-mode check, the ROM signature with the
// allocation of the image store, and the loading of the file into that store. Each step runs
// inside runUntilEnd, which gives the exit code if the step ended the program and this value if it
// came back; being negative, it can't be confused with the exit codes expected here. Fake DOS and
// recorded hardware supply files, memory and errors. The store has to be allocated before
// loadImage, which is why the loading tests call allocateImageStore first.
constexpr int RETURNED = -2;

std::string filled(std::size_t size, char byte) {
    return std::string(size, byte);
}

// The refusals have a fixed order: file not found, larger than 128 KB, not a multiple of 128, end
// above 1 MB. The two rows with two faults each pin it: 131073 bytes gives the size message, and
// 200 bytes at FFFF:0080 the multiple message.
TEST(LoadImage, ChecksSizeAndRangeInOrderAndPrintsTheSummary) {
    // The checksum is the plain sum of the bytes: 131072 * FFh = 01FE0000h, and 61440 * 2 =
    // 0001E000h. Progress appears after each full 8 KB, so 60 KB stops at 56K and a single page
    // shows none.
    const struct {
        const char* label;
        // The segment is wider than 16 bits so that bad values reach the range check. 10000000h *
        // 16 is 2^32, which would wrap to address 0 in 32 bits and seem to fit.
        uint32_t segment, offset;
        std::string file;  // absent when "missing"
        bool missing;
        int exit;
        const char* out;
        // Pages of 128 bytes, 61440 / 128 = 480; a refused file leaves the count at 0.
        uint32_t pages;
    } cases[] = {
        {"missing", 0xF000, 0, "", true, 2, "\n\aimg.bin not found... \n", 0},
        {"empty", 0xF000, 0, "", false, RETURNED,
         "\nStart address is F0000H\nFile size is 00000H bytes\nFile checksum is 00000000H\n", 0},
        {"one page", 0xF000, 0, filled(128, 1), false, RETURNED,
         "\nStart address is F0000H\nFile size is 00080H bytes\nFile checksum is 00000080H\n", 1},
        {"128 KB of FFh", 0xE000, 0, filled(131072, '\xFF'), false, RETURNED,
         "\rReading File: 8K   \rReading File: 16K   \rReading File: 24K   "
         "\rReading File: 32K   \rReading File: 40K   \rReading File: 48K   "
         "\rReading File: 56K   \rReading File: 64K   \rReading File: 72K   "
         "\rReading File: 80K   \rReading File: 88K   \rReading File: 96K   "
         "\rReading File: 104K   \rReading File: 112K   \rReading File: 120K   "
         "\rReading File: 128K   "
         "\nStart address is E0000H\nFile size is 20000H bytes\nFile checksum is 01FE0000H\n",
         1024},
        {"60 KB shows up to 56K", 0xF000, 0, filled(61440, 2), false, RETURNED,
         "\rReading File: 8K   \rReading File: 16K   \rReading File: 24K   "
         "\rReading File: 32K   \rReading File: 40K   \rReading File: 48K   "
         "\rReading File: 56K   "
         "\nStart address is F0000H\nFile size is 0F000H bytes\nFile checksum is 0001E000H\n",
         480},
        {"one record over 128 KB", 0xE000, 0, filled(131200, 0), false, 2,
         "\n\aThis version of ZIRL only works with 128K or smaller BIOSs\n", 0},
        {"too large and ragged", 0xE000, 0, filled(131073, 0), false, 2,
         "\n\aThis version of ZIRL only works with 128K or smaller BIOSs\n", 0},
        {"ragged", 0xF000, 0, filled(200, 0), false, 2,
         "\n\aFile is not a multiple of 128 bytes... aborting\n", 0},
        {"ragged beyond 1M", 0xFFFF, 0x80, filled(200, 0), false, 2,
         "\n\aFile is not a multiple of 128 bytes... aborting\n", 0},
        {"64 KB ending at FFFFFh", 0xF000, 0, filled(65536, 0), false, RETURNED,
         "\rReading File: 8K   \rReading File: 16K   \rReading File: 24K   "
         "\rReading File: 32K   \rReading File: 40K   \rReading File: 48K   "
         "\rReading File: 56K   \rReading File: 64K   "
         "\nStart address is F0000H\nFile size is 10000H bytes\nFile checksum is 00000000H\n",
         512},
        {"64 KB one page too high", 0xF000, 0x80, filled(65536, 0), false, 2,
         "\n\aFile length + start address > 1M byte ... aborting\n", 0},
        {"segment 10000h", 0x10000, 0, filled(128, 0), false, 2,
         "\n\aFile length + start address > 1M byte ... aborting\n", 0},
        {"segment F000000h", 0xF000000, 0, filled(128, 0), false, 2,
         "\n\aFile length + start address > 1M byte ... aborting\n", 0},
        {"segment 10000000h is not wrapped", 0x10000000, 0, filled(128, 0), false, 2,
         "\n\aFile length + start address > 1M byte ... aborting\n", 0},
    };
    for (const auto& c : cases) {
        WriterRun w;
        w.run.args = writerArgs(c.segment, c.offset, "img.bin");
        // An absent entry is what makes the open fail; an empty string would be a file of size 0,
        // which loads with no pages.
        if (!c.missing) {
            w.dos.files["img.bin"] = c.file;
        }
        flash::allocateImageStore(w.run);
        EXPECT_EQ(runUntilEnd([&] { flash::loadImage(w.run); }), c.exit) << c.label;
        EXPECT_EQ(w.dos.out, c.out) << c.label;
        EXPECT_EQ(w.run.image.pageCount, c.pages) << c.label;
    }
}

TEST(LoadImage, StoresEveryByteAtItsImageOffset) {
    WriterRun w;
    std::string file(131072, 0);
    for (std::size_t i = 0; i < file.size(); ++i) {
        file[i] = char(i * 7 + i / 32768);
    }
    w.dos.files["img.bin"] = file;
    w.run.args = writerArgs(0xE000, 0, "img.bin");
    flash::allocateImageStore(w.run);
    EXPECT_EQ(runUntilEnd([&] { flash::loadImage(w.run); }), RETURNED);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < file.size(); ++i) {
        rom::RealAddress at = flash::imageAddress(w.run.image, i);
        ASSERT_EQ(w.dos.block(at.segment).at(at.offset), uint8_t(file[i])) << i;
        sum += uint8_t(file[i]);
    }
    EXPECT_EQ(w.run.image.checksum, sum);
    EXPECT_EQ(w.run.startAddress, 0xE0000u);
}

// A DOS whose file operations fail with a chosen error after the open.
class FailingDos : public testing_support::FakeDos {
  public:
    // 0 lets the call through to FakeDos; another value is returned in its place, and the real
    // operation is not carried out.
    int sizeError = 0, seekError = 0, readError = 0, closeError = 0;
    int fileSize(int handle, uint32_t& bytes) override {
        return sizeError ? sizeError : FakeDos::fileSize(handle, bytes);
    }
    int seekRecord(int handle, uint32_t record) override {
        return seekError ? seekError : FakeDos::seekRecord(handle, record);
    }
    int readRecords(int handle, uint8_t* buffer, uint32_t max, uint32_t& read) override {
        return readError ? readError : FakeDos::readRecords(handle, buffer, max, read);
    }
    int close(int handle) override { return closeError ? closeError : FakeDos::close(handle); }
};

// A file that holds more than its size said (grown since, or a special file
// that tells 0) is read only as far as the size that was checked.
class GrowingDos : public testing_support::FakeDos {
  public:
    // Reported for any handle, whatever the file holds, while reads still come from the file's
    // actual contents.
    uint32_t toldSize = 0;
    int fileSize(int, uint32_t& bytes) override {
        bytes = toldSize;
        return platform::IO_OK;
    }
};

TEST(LoadImage, ReadsNoMoreThanTheCheckedSize) {
    // 8192 bytes are 64 pages and end on a progress step; 8320 add one page, so the last read must
    // be cut to a single record although the file has more.
    const struct {
        uint32_t segment;
        uint32_t told;
        uint32_t pages;
    } cases[] = {
        {0xFFF8, 0, 0},  // at FFF80h only one page fits below 1 MB
        {0xFFF8, 128, 1},
        {0xE000, 8192, 64},
        {0xE000, 8320, 65},
    };
    for (const auto& c : cases) {
        GrowingDos dos;
        flash_test::RecordingHardware hw;
        flash::FlashWriter run{dos, hw};
        run.args = writerArgs(c.segment, 0, "img.bin");
        // Longer than any size told, and filled with ones so that the checksum equals the number
        // of bytes counted: 65 pages give 8320.
        dos.files["img.bin"] = std::string(131072 + 128, '\x01');
        dos.toldSize = c.told;
        flash::allocateImageStore(run);
        EXPECT_EQ(runUntilEnd([&] { flash::loadImage(run); }), RETURNED) << c.told;
        EXPECT_EQ(run.image.pageCount, c.pages) << c.told;
        EXPECT_EQ(run.image.checksum, c.pages * 128) << c.told;
    }
}

TEST(LoadImage, AnIoErrorAfterTheOpenEndsWithItsNumber) {
    const struct {
        // A pointer to member picks which operation fails in this row; the other three keep 0 and
        // work normally.
        int FailingDos::*which;
        int error;
    } cases[] = {
        {&FailingDos::sizeError, platform::IO_ACCESS_DENIED},
        {&FailingDos::seekError, platform::IO_FILE_NOT_OPEN},
        {&FailingDos::readError, platform::IO_DISK_READ_ERROR},
        {&FailingDos::closeError, platform::IO_FILE_NOT_OPEN},
    };
    for (const auto& c : cases) {
        FailingDos dos;
        flash_test::RecordingHardware hw;
        flash::FlashWriter run{dos, hw};
        run.args = writerArgs(0xF000, 0, "img.bin");
        dos.files["img.bin"] = std::string(128, 0);
        dos.*c.which = c.error;
        flash::allocateImageStore(run);
        // The error number itself is the exit code, not the 2 used for refused files.
        EXPECT_EQ(runUntilEnd([&] { flash::loadImage(run); }), c.error);
        // Just the end of the output is compared, because what was printed before depends on how
        // far the load got.
        std::string tail = "\nI/O error " + std::to_string(c.error) + " on img.bin\n";
        // Without this a shorter output would make the subtraction below wrap, and substr would
        // throw instead of the test failing cleanly.
        ASSERT_GE(dos.out.size(), tail.size());
        EXPECT_EQ(dos.out.substr(dos.out.size() - tail.size()), tail);
    }
}

// A foreign ROM brings a warning and does not end the run. The comparison covers the whole string
// and its case: one character more, one fewer or small letters all count as foreign.
TEST(CheckRomSignature, WarnsOnAForeignRomAndAllocatesTheStore) {
    const struct {
        std::string rom;  // bytes from FFF00h, a 00h follows
        const char* out;
    } cases[] = {
        {"TARV7Q24", ""},
        {"TARV7Q24X", "Funny BIOS...\n"},
        {"TARV7Q2", "Funny BIOS...\n"},
        {"tarv7q24", "Funny BIOS...\n"},
        {"", "Funny BIOS...\n"},
    };
    for (const auto& c : cases) {
        WriterRun w;
        for (std::size_t i = 0; i < c.rom.size(); ++i) {
            w.hw.memory[0xFFF00 + i] = uint8_t(c.rom[i]);
        }
        // Ends the string; otherwise the ROM read would go on into the bytes behind the signature.
        w.hw.memory[0xFFF00 + c.rom.size()] = 0;
        EXPECT_EQ(runUntilEnd([&] { flash::checkRomSignature(w.run); }), RETURNED);
        EXPECT_EQ(w.dos.out, c.out) << c.rom;
        // The store takes 131072 bytes, with or without the warning.
        EXPECT_EQ(w.dos.heapLeft, 500000u - 131072u) << c.rom;
    }
}

TEST(CheckRomSignature, NoRoomForTheStoreEndsWith203) {
    WriterRun w;
    // One byte less than the store needs. No signature is planted, so the warning comes first and
    // shows that the check precedes the allocation.
    w.dos.heapLeft = 131071;
    EXPECT_EQ(runUntilEnd([&] { flash::checkRomSignature(w.run); }), 203);
    EXPECT_EQ(w.dos.out, "Funny BIOS...\n\nNot enough memory for the image\n");
}

// Under a memory manager the write's CLI, CR0 write and WBINVD would trap:
// the run ends after the banner, before anything is read or allocated.
TEST(CheckRealMode, ProtectedModeEndsTheRunBeforeAnythingIsTouched) {
    // The second pass is the control: the same setup in real mode must get past the check, so the
    // first pass can't succeed for some other reason.
    for (bool protectedMode : {true, false}) {
        WriterRun w;
        w.dos.args = {"ZIRL", "F000", "0", "img.bin"};
        w.dos.files["img.bin"] = "";
        w.hw.protectedMode = protectedMode;
        int exit = runUntilEnd([&] { flash::runFlashWriter(w.run); });
        if (protectedMode) {
            EXPECT_EQ(exit, 2);
            EXPECT_EQ(w.dos.out, flash_test::BANNER +
                                     "\n\aProcessor is not in real mode - boot without a memory "
                                     "manager.\n");
            // Empty even though the mode was queried: that query is not recorded as an access.
            EXPECT_TRUE(w.hw.accesses.empty());
            EXPECT_TRUE(w.dos.dosBlocks.empty());
        } else {
            // On to the signature, the store and the question.
            EXPECT_EQ(exit, 2);
            // Both passes exit with 2, so the store's four blocks and the prompt at the end of the
            // output are what tell them apart.
            EXPECT_EQ(w.dos.dosBlocks.size(), 4u);
            EXPECT_TRUE(w.dos.out.ends_with(flash_test::PROMPT)) << w.dos.out;
        }
    }
}

}  // namespace
