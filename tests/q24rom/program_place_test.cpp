// Q24ROM over the tests' DOS, whose segments can be put anywhere and whose
// files can tell a size they do not hold: it refuses to switch the chipset
// while it or its store lives in upper memory, which the switch may take
// away, and gives no verdict on a file it could not compare whole.
#include <gtest/gtest.h>

#include <algorithm>

#include "flash/recording_hardware.h"
#include "q24rom/q24rom.h"
#include "support/fake_dos.h"

namespace {

using testing_support::FakeDos;
using testing_support::ProgramExit;

class NoRom : public platform::RomBios {
  public:
    uint8_t readByte(rom::RealAddress) override { return 0xFF; }
    void farCall(rom::RealAddress, uint16_t, uint16_t) override {}
    rom::RealAddress addressOf(const void*, std::size_t) override { return {0, 0}; }
};

// Runs Q24ROM over `dos` and `hw` to its end; its exit code.
int runToExit(FakeDos& dos, flash_test::RecordingHardware& hw) {
    NoRom rom;
    q24rom::Q24Rom run(dos, rom, hw);
    try {
        q24rom::runQ24Rom(run);
    } catch (const ProgramExit& e) {
        return e.code;
    }
    return -1;
}

TEST(ProgramPlace, CodeDataOrStoreInUpperMemoryStopsTheSaveBeforeTheChipset) {
    const struct {
        const char* name;
        uint16_t code;
        uint16_t data;
        uint16_t blocks;
        std::string message;  // empty: the save goes on
    } cases[] = {
        {"all low", 0x1000, 0x2000, 0x4000, ""},
        // Blocks at 6800h, 7800h, 8800h, 9800h: the last ends at 9FFFFh.
        {"store to 9FFFFh", 0x1000, 0x2000, 0x6800, ""},
        {"code at A000h", 0xA000, 0x2000, 0x4000,
         "Q24ROM's code lies in upper memory (segment A000) - the chip is not read."},
        {"data at C800h", 0x1000, 0xC800, 0x4000,
         "Q24ROM's data lies in upper memory (segment C800) - the chip is not read."},
        // Blocks at 7000h, 8000h, 9000h, A000h: the last is refused.
        {"last block at A000h", 0x1000, 0x2000, 0x7000,
         "The image store lies in upper memory (segment A000) - the chip is not read."},
        // 9900h x 16 + 32 KB reaches past A0000h.
        {"a block across A0000h", 0x1000, 0x2000, 0x6900,
         "The image store lies in upper memory (segment 9900) - the chip is not read."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDos dos;
        dos.args = {"Q24ROM", "/S", "new.bin"};
        dos.codeSegment = c.code;
        dos.dataSegment = c.data;
        dos.blockBase = c.blocks;
        flash_test::RecordingHardware hw;
        std::copy_n("TARV7Q24", 9, hw.memory.begin() + 0xFFF00);
        const int code = runToExit(dos, hw);
        const std::vector<std::string> lines = hw.lines();
        const bool chipsetTouched = std::find(lines.begin(), lines.end(), "cli") != lines.end();
        if (c.message.empty()) {
            EXPECT_EQ(code, 0) << dos.out;
            EXPECT_TRUE(chipsetTouched);
            EXPECT_EQ(dos.files.count("new.bin"), 1u);
            EXPECT_EQ(dos.commits, 1);
        } else {
            EXPECT_EQ(code, 2);
            EXPECT_NE(dos.out.find("\n\a" + c.message + "\n"), std::string::npos) << dos.out;
            EXPECT_FALSE(chipsetTouched);
            EXPECT_EQ(dos.files.size(), 0u);
        }
    }
}

// A file that ends before its size (it shrank after its size was taken)
// matches the chip as far as it goes: still a failure, never "identical".
TEST(CompareChip, AFileThatEndsBeforeItsSizeGetsNoVerdict) {
    constexpr uint32_t FILE_SIZE = 0x10000;  // placed to end at FFFFFh
    for (uint32_t beyond : {0u, 128u}) {
        SCOPED_TRACE(beyond);
        FakeDos dos;
        dos.args = {"Q24ROM", "/C", "part.bin"};
        dos.sizeBeyondBytes = beyond;
        flash_test::RecordingHardware hw;
        std::copy_n("TARV7Q24", 9, hw.memory.begin() + 0xFFF00);
        const uint32_t start = 0x100000 - FILE_SIZE - beyond;
        dos.files["part.bin"] =
            std::string(hw.memory.begin() + start, hw.memory.begin() + start + FILE_SIZE);
        const int code = runToExit(dos, hw);
        if (beyond == 0) {
            EXPECT_EQ(code, 0) << dos.out;
            EXPECT_NE(dos.out.find("Chip and file are identical.\n"), std::string::npos);
        } else {
            EXPECT_EQ(code, 2) << dos.out;
            EXPECT_NE(
                dos.out.find("\n\apart.bin ended before its size - the compare is not complete.\n"),
                std::string::npos)
                << dos.out;
            EXPECT_EQ(dos.out.find("identical"), std::string::npos) << dos.out;
        }
    }
}

}  // namespace
