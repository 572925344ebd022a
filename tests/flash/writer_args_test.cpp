// The command line, the hex reader and printer, and the fixed texts.
#include "flash/writer_args.h"

#include <gtest/gtest.h>

#include "expected_texts.h"
#include "writer_fixture.h"

namespace {

using flash_test::runUntilEnd;
using flash_test::WriterRun;

// The value is rebuilt one hex digit at a time, and a character that isn't a digit shifts in a
// zero and turns the result to -1. So "F000h" fails yet leaves F0000h behind: a caller must go by
// the result, not the value.
TEST(ParseHexValue, ReadsBareHexDigitsOfEitherCase) {
    const struct {
        const char* text;
        int result;
        uint32_t value;
    } cases[] = {
        {"F000", 0, 0xF000},
        {"f000", 0, 0xF000},
        {"aBcD", 0, 0xABCD},
        {"", 0, 0},
        {"FFFFFFFF", 0, 0xFFFFFFFF},
        {"123456789", 0, 0x23456789},  // the ninth digit pushes out the first
        {"0xF000", -1, 0x0F000},       // x is skipped but still shifts
        {"F000h", -1, 0xF0000},
        {"G", -1, 0},
        {"-1", -1, 0x1},
    };
    for (const auto& c : cases) {
        // Starting from a nonzero value shows that the parser clears it first; otherwise the empty
        // text, which counts as success, would leave DEADh.
        uint32_t value = 0xDEAD;
        EXPECT_EQ(flash::parseHexValue(c.text, value), c.result) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

// The digit count also cuts: ABCh printed with 2 digits loses its top digit and gives "BC".
TEST(PrintHex, WritesTheLowDigitsUpperCaseZeroFilled) {
    const struct {
        uint32_t value;
        int digits;
        const char* out;
    } cases[] = {
        {0x7F, 5, "0007F"}, {0xF007F, 5, "F007F"}, {0x1FE0000, 8, "01FE0000"},
        {0xABC, 2, "BC"},   {0, 1, "0"},           {0xFFFFFFFF, 8, "FFFFFFFF"},
        {0x123, 0, ""},     {0x123, 9, ""},  // outside 1 to 8: nothing
    };
    for (const auto& c : cases) {
        WriterRun w;
        flash::printHex(w.dos, c.value, c.digits);
        EXPECT_EQ(w.dos.out, c.out) << c.value << "/" << c.digits;
    }
}

// The rows fix the order of the checks: segment digits, segment range, offset digits, then
// alignment. "7000" with "ZZ" therefore reports the BIOS area, not the bad offset. Alignment is
// judged on segment * 16 + offset: F008:0 is F0080h, a multiple of 80h, and passes, while F001:0
// is F0010h and fails.
TEST(ParseWriterArgs, ChecksTheAddressesInOrderAndReadsTheRest) {
    const std::string name81(81, 'n');
    const struct {
        std::vector<std::string> args;
        int exit;  // 0: returned
        bool result;
        const char* out;
        // The defaults let a rejected row end after its message, since these fields are compared
        // only when parsing succeeds.
        uint32_t segment = 0, offset = 0;
        std::string name = "";
        bool reboot = false;
    } cases[] = {
        {{}, 0, false, "", 0, 0, "", false},
        {{"F000", "0"}, 0, false, "", 0, 0, "", false},
        {{"F000", "0", ""}, 0, false, "", 0, 0, "", false},
        {{"F000", "0", "bios.bin"}, 0, true, "", 0xF000, 0, "bios.bin", false},
        {{"f000", "0", "a"}, 0, true, "", 0xF000, 0, "a", false},
        {{"8000", "0", "a"}, 0, true, "", 0x8000, 0, "a", false},
        {{"10000F000", "0", "a"}, 0, true, "", 0xF000, 0, "a", false},
        {{"F000", "80", "a"}, 0, true, "", 0xF000, 0x80, "a", false},
        {{"F008", "0", "a"}, 0, true, "", 0xF008, 0, "a", false},
        {{"F000", "0", name81}, 0, true, "", 0xF000, 0, name81.substr(0, 80), false},
        {{"F000", "0", "a", "r"}, 0, true, "", 0xF000, 0, "a", true},
        {{"F000", "0", "a", "R"}, 0, true, "", 0xF000, 0, "a", true},
        {{"F000", "0", "a", "Reboot"}, 0, true, "", 0xF000, 0, "a", true},
        {{"F000", "0", "a", "[R]"}, 0, true, "", 0xF000, 0, "a", false},
        {{"F000", "0", "a", "x"}, 0, true, "", 0xF000, 0, "a", false},
        {{"F000", "0", "a", "x", "R"}, 0, true, "", 0xF000, 0, "a", false},
        {{"F000", "0", "a", "R", "x"}, 0, true, "", 0xF000, 0, "a", true},
        {{"7FFF", "0", "a"}, 2, false, "\nTarget address is not in BIOS area\n"},
        {{"FFFFFFFF", "0", "a"}, 2, false, "\nTarget address is not in BIOS area\n"},
        {{"F000", "ZZ", "a"}, 2, false, "\nCould not extract hex address variable\n"},
        {{"7000", "ZZ", "a"}, 2, false, "\nTarget address is not in BIOS area\n"},
        {{"0xF000", "0", "a"}, 2, false, "\nCould not extract hex address variable\n"},
        {{"F000h", "0", "a"}, 2, false, "\nCould not extract hex address variable\n"},
        {{"F000", "8", "a"}, 2, false, "\nTarget address is not on a 128 byte boundary\n"},
        {{"F001", "0", "a"}, 2, false, "\nTarget address is not on a 128 byte boundary\n"},
        {{"F000", "10", "a"}, 2, false, "\nTarget address is not on a 128 byte boundary\n"},
    };
    for (const auto& c : cases) {
        WriterRun w;
        w.dos.args.insert(w.dos.args.end(), c.args.begin(), c.args.end());
        // Set beforehand so that a row expecting false proves the parser clears the flag, even
        // when it gets no arguments.
        w.run.args.rebootRequested = true;
        bool result = false;
        int exit = runUntilEnd([&] {
            result = flash::parseWriterArgs(w.run);
            // Turns a plain return into exit code 0, where runUntilEnd would otherwise give -2.
            // The result is stored before the throw, so it can still be checked below.
            throw testing_support::ProgramExit{0};
        });
        std::string label = c.args.empty() ? "(none)" : c.args[0] + " " + c.args.back();
        EXPECT_EQ(exit, c.exit) << label;
        EXPECT_EQ(w.dos.out, c.out) << label;
        if (c.exit == 0) {
            EXPECT_EQ(result, c.result) << label;
            EXPECT_EQ(w.run.args.rebootRequested, c.reboot) << label;
        }
        // A false result promises nothing about the address: the row with "F000" and "0" but no
        // name isn't compared.
        if (c.result) {
            EXPECT_EQ(w.run.args.targetSegment, c.segment) << label;
            EXPECT_EQ(w.run.args.targetOffset, c.offset) << label;
            EXPECT_EQ(w.run.args.image(), c.name) << label;
            // Reading the raw array as a C string also checks its terminator, which matters most
            // for the 81-character name cut to 80.
            EXPECT_EQ(std::string(w.run.args.imageName), c.name) << label;
        }
    }
}

// Usage and the bell message end the run with exit code 2, so they go through runUntilEnd; the
// banner returns and is called directly.
TEST(WriterTexts, UsageBannerAndBellMessage) {
    WriterRun usage;
    EXPECT_EQ(runUntilEnd([&] { flash::printUsage(usage.dos); }), 2);
    EXPECT_EQ(usage.dos.out, flash_test::USAGE);

    WriterRun banner;
    flash::printWriterBanner(banner.dos);
    EXPECT_EQ(banner.dos.out, flash_test::BANNER);

    WriterRun bell;
    EXPECT_EQ(runUntilEnd([&] { flash::failWithBell(bell.dos, "Trouble..."); }), 2);
    EXPECT_EQ(bell.dos.out, "\n\aTrouble...\n");
}

}  // namespace
