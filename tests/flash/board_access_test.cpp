// The board and chipset operations, checked access by access.
#include "flash/board_access.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "recording_hardware.h"

namespace {

using flash_test::RecordingHardware;
using Lines = std::vector<std::string>;

// Runs the board and chipset operations against a RecordingHardware and compares the accesses it
// recorded, as text lines in order, with an exact list. Most operations sit in one table whose
// rows hold a starting value for port 206h, a callable and the expected lines; the cache and ROM
// string operations have tests of their own because they need CR0 or memory set up first. State is
// planted directly in the recorder's fields, which leaves no line, so what is compared comes from
// the operation and the writes a row makes itself.
struct SequenceCase {
    const char* name;
    uint8_t board;  // what port 206h reads
    std::function<void(platform::Hardware&)> run;
    Lines expected;
};

TEST(BoardAccess, EachOperationMakesExactlyItsAccesses) {
    const SequenceCase cases[] = {
        {"cli", 0x06, [](platform::Hardware& hw) { flash::disableInterrupts(hw); }, {"cli"}},
        {"sti", 0x06, [](platform::Hardware& hw) { flash::enableInterrupts(hw); }, {"sti"}},
        {"tone 300",
         0x06,
         [](platform::Hardware& hw) { flash::startTone(hw, 300); },
         {"out 043 B6", "out 042 2C", "out 042 01", "in 061 -> 00", "out 061 03"}},
        {"tone 0 is silence",
         0x06,
         [](platform::Hardware& hw) {
             hw.outPort(0x61, 0xF3);
             flash::startTone(hw, 0);
         },
         {"out 061 F3", "in 061 -> F3", "out 061 F0"}},
        {"stop tone",
         0x06,
         [](platform::Hardware& hw) {
             hw.outPort(0x61, 0x4B);
             flash::stopTone(hw);
         },
         {"out 061 4B", "in 061 -> 4B", "out 061 48"}},
        {"delay 0 is one round",
         0x06,
         [](platform::Hardware& hw) { flash::busDelay(hw, 0); },
         {"in 040 -> 00 x1920"}},
        {"delay 10",
         0x06,
         [](platform::Hardware& hw) { flash::busDelay(hw, 10); },
         {"in 040 -> 00 x21120"}},
        {"beep 400 10",
         0x06,
         [](platform::Hardware& hw) { flash::beep(hw, 400, 10); },
         {"out 043 B6", "out 042 90", "out 042 01", "in 061 -> 00", "out 061 03",
          "in 040 -> 00 x21120", "in 061 -> 03", "out 061 00"}},
        {"pulse bit 5 from 06",
         0x06,
         flash::pulseBoardBit5,
         {"in 206 -> 06", "out 206 06", "out 206 26"}},
        {"pulse bit 5 from A0",
         0xA0,
         flash::pulseBoardBit5,
         {"in 206 -> A0", "out 206 80", "out 206 A0"}},
        {"set bit 7 from 26", 0x26, flash::setBoardBit7, {"in 206 -> 26", "out 206 A6"}},
        {"clear bit 7 from A6", 0xA6, flash::clearBoardBit7, {"in 206 -> A6", "out 206 26"}},
        {"reset", 0xA6, flash::resetBoard, {"out 206 00", "int13 00"}},
        {"chipset read",
         0x06,
         [](platform::Hardware& hw) { EXPECT_EQ(flash::readChipsetRegister(hw, 0x28), 0x43); },
         {"out 022 28", "in 023 -> 43"}},
        {"chipset write",
         0x06,
         [](platform::Hardware& hw) { flash::writeChipsetRegister(hw, 0x51, 0x04); },
         {"out 022 51", "out 023 04"}},
        {"memory read",
         0x06,
         [](platform::Hardware& hw) {
             EXPECT_EQ(flash::readMemoryByte(hw, rom::PhysAddress{0xF007F}), 0xFF);
         },
         {"rd F007F -> FF"}},
        {"memory write",
         0x06,
         [](platform::Hardware& hw) {
             flash::writeMemoryByte(hw, rom::PhysAddress{0xE5555}, 0xAA);
         },
         {"wr E5555 AA"}},
    };
    for (const SequenceCase& c : cases) {
        RecordingHardware hw;
        hw.ports[0x206] = c.board;
        c.run(hw);
        EXPECT_EQ(hw.lines(), c.expected) << c.name;
    }
}

// CD is bit 30 and NW bit 29, so 60000011 becomes 40000011, and FFFFFFFF loses nothing but bit 29.
// The second flush matters because setting CD stops new fills but leaves lines already cached
// valid.
TEST(BoardAccess, DisableCacheSetsCdClearsNwBetweenTwoFlushes) {
    const struct {
        uint32_t before;
        const char* write;
    } cases[] = {
        {0x60000011, "cr0 60000011 -> 40000011"},
        {0x00000011, "cr0 00000011 -> 40000011"},
        {0xFFFFFFFF, "cr0 FFFFFFFF -> DFFFFFFF"},
    };
    for (const auto& c : cases) {
        RecordingHardware hw;
        hw.cr0 = c.before;
        flash::disableCache(hw);
        EXPECT_EQ(hw.lines(), (Lines{"cli", "wbinvd", c.write, "wbinvd"})) << c.write;
    }
}

TEST(BoardAccess, ReadRomStringStopsAtTheTerminatorOrTheEndOfTheBlock) {
    RecordingHardware hw;
    const std::string signature = "TARV7Q24";
    for (std::size_t i = 0; i < signature.size(); ++i) {
        hw.memory[0xFFF00 + i] = uint8_t(signature[i]);
    }
    // The terminator is read as well, so eight characters take nine reads.
    hw.memory[0xFFF08] = 0x00;
    flash::RomString rom;
    flash::readRomString(hw, rom);
    EXPECT_EQ(rom.text(), "TARV7Q24");
    EXPECT_EQ(hw.lines(), (Lines{"rd FFF00 -> 54", "rd FFF01 -> 41", "rd FFF02 -> 52",
                                 "rd FFF03 -> 56", "rd FFF04 -> 37", "rd FFF05 -> 51",
                                 "rd FFF06 -> 32", "rd FFF07 -> 34", "rd FFF08 -> 00"}));

    // 256 bytes without a 00h: all of them are read, the first 255 kept.
    RecordingHardware open;
    for (uint32_t i = 0; i < 256; ++i) {
        open.memory[0xFFF00 + i] = uint8_t('A' + i % 26);
    }
    // Reuses the filled rom, so the second text also has to replace the first.
    flash::readRomString(open, rom);
    std::string text(rom.text());
    // Ends the test on a wrong length, since back() on an empty string is undefined.
    ASSERT_EQ(text.size(), 255u);
    EXPECT_EQ(text.substr(0, 27), "ABCDEFGHIJKLMNOPQRSTUVWXYZA");
    // Index 254 is the last one kept: 254 % 26 = 20, the letter U.
    EXPECT_EQ(text.back(), 'U');
    EXPECT_EQ(open.accesses.size(), 256u);
    EXPECT_EQ(open.lines().back(), "rd FFFFF -> 56");  // 'V', read but not kept
}

}  // namespace
