// The write itself: the confirmation, the exact hardware sequences around
// the pages, the page command and polling, and the failure report.
#include "flash/rewrite.h"

#include <gtest/gtest.h>

#include <numeric>

#include "expected_texts.h"
#include "writer_fixture.h"

namespace {

using flash_test::beepLines;
using flash_test::operator+=;
using flash_test::Lines;
using flash_test::pageWriteLines;
using flash_test::readBackLines;
using flash_test::RecordingHardware;
using flash_test::runUntilEnd;
using flash_test::STOPPED;
using flash_test::WriterRun;

using flash_test::PROMPT;

std::vector<uint8_t> countingBytes(std::size_t size) {
    std::vector<uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = uint8_t(i);
    }
    return bytes;
}

const Lines& PREPARED = flash_test::FACTORY_PREPARE_SEQUENCE;

// Bit 7 set, the two closing beeps, one round of the completion signal up
// to the pulse where the test stops it; `board` is the register before.
Lines closingAndOneRound(const std::string& board, const std::string& withBit7) {
    Lines lines{"in 206 -> " + board, "out 206 " + withBit7};
    lines += beepLines(300, 50);
    lines += beepLines(200, 50);
    lines += beepLines(200, 50);
    lines += beepLines(400, 50);
    lines += beepLines(600, 50);
    return lines;
}

TEST(ConfirmRewrite, OnlyAnAnswerBeginningWithYGoesOn) {
    const struct {
        std::vector<std::string> console;
        bool breakAtEnd;
        int exit;
    } cases[] = {
        {{"y"}, false, STOPPED},
        {{"Y"}, false, STOPPED},
        {{"yes"}, false, STOPPED},
        {{"Yn"}, false, STOPPED},
        {{std::string(300, 'y')}, false, STOPPED},
        {{"y" + std::string(600, 'n')}, false, STOPPED},  // read in three pieces
        {{std::string(300, ' ') + "y"}, false, 2},
        {{"n"}, false, 2},
        {{"N"}, false, 2},
        {{""}, false, 2},
        {{" y"}, false, 2},
        {{}, false, 2},   // end of input: nobody will answer
        {{}, true, 255},  // console break at the prompt
    };
    for (const auto& c : cases) {
        WriterRun w;
        w.loadBytes({}, 0xF0000);
        w.dos.console.assign(c.console.begin(), c.console.end());
        w.dos.breakAtEnd = c.breakAtEnd;
        w.hw.stopAtBoardWrite = 1;
        std::string label = c.console.empty() ? "(none)" : c.console[0];
        EXPECT_EQ(runUntilEnd([&] { flash::rewriteFlash(w.run); }), c.exit) << label;
        EXPECT_EQ(w.dos.out, PROMPT) << label;
        if (c.exit != STOPPED) {
            EXPECT_TRUE(w.hw.accesses.empty()) << label;
        }
    }
}

TEST(RewriteFlash, NoPagesPreparesThenSignalsCompletion) {
    WriterRun w;
    w.loadBytes({}, 0xF0000);
    w.dos.console = {"y"};
    w.hw.stopAtBoardWrite = 4;  // the completion signal's first pulse
    EXPECT_EQ(runUntilEnd([&] { flash::rewriteFlash(w.run); }), STOPPED);
    Lines expected = PREPARED;
    expected += closingAndOneRound("06", "86");
    expected += {"in 206 -> 86", "out 206 86", "out 206 A6"};
    EXPECT_EQ(w.hw.lines(), expected);
    EXPECT_EQ(w.dos.out, PROMPT);
}

TEST(RewriteFlash, OnePageAtF0000) {
    WriterRun w;
    std::vector<uint8_t> page = countingBytes(128);
    w.loadBytes(page, 0xF0000);
    w.dos.console = {"y"};
    w.hw.stopAtBoardWrite = 7;  // clear, pulse, set, closing set, first pulse
    EXPECT_EQ(runUntilEnd([&] { flash::rewriteFlash(w.run); }), STOPPED);
    Lines expected = PREPARED;
    expected += pageWriteLines(0xF0000, 0xF0000, page);
    expected += {"rd F007F -> 7F"};  // polling
    expected += readBackLines(0xF0000, page);
    expected += {"in 206 -> 06", "out 206 06", "out 206 26"};  // bit 5 pulse
    expected += {"in 206 -> 26", "out 206 A6"};                // bit 7 for page 0
    expected += beepLines(400, 10);
    expected += closingAndOneRound("A6", "A6");
    expected += {"in 206 -> A6", "out 206 86", "out 206 A6"};
    EXPECT_EQ(w.hw.lines(), expected);
    EXPECT_EQ(w.dos.out, PROMPT);
}

TEST(RewriteFlash, RebootArgumentResetsTheBoardAfterTheClosingBeeps) {
    WriterRun w;
    std::vector<uint8_t> page = countingBytes(128);
    w.loadBytes(page, 0xF0000);
    w.run.args.rebootRequested = true;
    w.dos.console = {"y"};
    // The double does not reset on 00h, so the run goes on to its exit.
    EXPECT_EQ(runUntilEnd([&] { flash::rewriteFlash(w.run); }), 0);
    Lines expected = PREPARED;
    expected += pageWriteLines(0xF0000, 0xF0000, page);
    expected += {"rd F007F -> 7F"};
    expected += readBackLines(0xF0000, page);
    expected += {"in 206 -> 06", "out 206 06", "out 206 26", "in 206 -> 26", "out 206 A6"};
    expected += beepLines(400, 10);
    expected += {"in 206 -> A6", "out 206 A6"};
    expected += beepLines(300, 50);
    expected += beepLines(200, 50);
    expected += beepLines(300, 50);
    expected += {"out 206 00", "int13 00"};
    EXPECT_EQ(w.hw.lines(), expected);
}

TEST(RewriteFlash, A128KImageAtE0000BeepsAndTogglesBit7EverySixteenPages) {
    WriterRun w;
    std::vector<uint8_t> image(131072);
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = uint8_t(i * 13 + i / 128);
    }
    w.loadBytes(image, 0xE0000);
    w.dos.console = {"y"};
    // Two writes per page for bit 5 and one for bit 7, one to clear bit 7
    // before, one to set it after, then the completion's first pulse.
    w.hw.stopAtBoardWrite = 1 + 1024 * 3 + 1 + 2;
    EXPECT_EQ(runUntilEnd([&] { flash::rewriteFlash(w.run); }), STOPPED);

    // Walk the accesses: at each page command, note where it went and the
    // state of bit 7 while the page is written.
    std::vector<uint32_t> commandBlocks;
    std::vector<bool> bit7;
    uint8_t board = 0x06;
    for (const RecordingHardware::Access& a : w.hw.accesses) {
        if (a.kind == RecordingHardware::Kind::Out && a.address == 0x206) {
            board = uint8_t(a.value);
        }
        if (a.kind == RecordingHardware::Kind::Write && a.value == 0xAA &&
            (a.address & 0xFFFF) == 0x5555) {
            commandBlocks.push_back(a.address);
            bit7.push_back(board & 0x80);
        }
    }
    ASSERT_EQ(commandBlocks.size(), 1024u);
    for (std::size_t i = 0; i < 1024; ++i) {
        EXPECT_EQ(commandBlocks[i], i < 512 ? 0xE5555u : 0xF5555u) << i;
    }
    EXPECT_EQ(w.hw.countOf("wr E2AAA 55"), 512u);
    EXPECT_EQ(w.hw.countOf("wr F2AAA 55"), 512u);
    // Page 0 clear, then runs of 16 set and 16 clear; the last run is cut.
    std::vector<bool> expectedBit7{false};
    for (int run = 0; expectedBit7.size() < 1024; ++run) {
        for (int k = 0; k < 16 && expectedBit7.size() < 1024; ++k) {
            expectedBit7.push_back(run % 2 == 0);
        }
    }
    EXPECT_EQ(bit7, expectedBit7);

    std::vector<flash_test::Tone> expectedTones;
    for (int block = 0; block < 32; ++block) {
        expectedTones.push_back({400, 21120});
        expectedTones.push_back({300, 21120});
    }
    expectedTones.insert(expectedTones.end(),
                         {{300, 97920}, {200, 97920}, {200, 97920}, {400, 97920}, {600, 97920}});
    EXPECT_EQ(w.hw.tones, expectedTones);
    EXPECT_EQ(w.dos.out, PROMPT);
}

TEST(WriteFlashPage, CommandGoesToTheBlockAndBytesToTheSixteenByteBase) {
    const struct {
        uint32_t target;
        uint32_t command, base;
    } cases[] = {
        {0xF0000, 0xF0000, 0xF0000},
        {0xF0008, 0xF0000, 0xF0000},  // low four bits dropped for the
                                      // bytes
        {0xF0010, 0xF0000, 0xF0010},  // a page across the chip's pages
        {0xEFF80, 0xE0000, 0xEFF80},
        {0xFFF80, 0xF0000, 0xFFF80},
        {0x80000, 0x80000, 0x80000},
    };
    for (const auto& c : cases) {
        WriterRun w;
        std::vector<uint8_t> page = countingBytes(128);
        w.loadBytes(page, c.target);
        EXPECT_EQ(runUntilEnd([&] { flash::writeFlashPage(w.run, 0, c.target); }), -2);
        Lines expected = pageWriteLines(c.command, c.base, page);
        expected += {"rd " + flash_test::hex(c.base + 127, 5) + " -> 7F"};
        expected += readBackLines(c.base, page);
        EXPECT_EQ(w.hw.lines(), expected) << std::hex << c.target;
    }
}

TEST(WriteFlashPage, PollsTheLastByteAtMostFiftyThousandTimes) {
    const struct {
        uint32_t busyReads;  // reads that see the status byte before the data
        bool fails;
        uint64_t polls;
    } cases[] = {
        {0, false, 1},
        {49999, false, 50000},
        {50000, true, 50000},
    };
    for (const auto& c : cases) {
        WriterRun w;
        w.loadBytes(countingBytes(128), 0xF0000);
        uint32_t reads = 0;
        w.hw.onRead = [&](uint32_t address) -> std::optional<uint8_t> {
            if (address == 0xF007F && reads++ < c.busyReads) {
                return uint8_t(0xFF);  // 7Fh with bit 7 inverted
            }
            return std::nullopt;
        };
        int exit = runUntilEnd([&] { flash::writeFlashPage(w.run, 0, 0xF0000); });
        EXPECT_EQ(exit, c.fails ? 2 : -2) << c.busyReads;
        uint64_t polls = w.hw.countOf("rd F007F -> FF") + w.hw.countOf("rd F007F -> 7F");
        EXPECT_EQ(polls, c.polls + 1) << c.busyReads;  // + the read-back
    }
}

const char* const COUNTING_DUMP =
    "\n"
    "00  01  02  03  04  05  06  07  08  09  0A  0B  0C  0D  0E  0F  \n"
    "10  11  12  13  14  15  16  17  18  19  1A  1B  1C  1D  1E  1F  \n"
    "20  21  22  23  24  25  26  27  28  29  2A  2B  2C  2D  2E  2F  \n"
    "30  31  32  33  34  35  36  37  38  39  3A  3B  3C  3D  3E  3F  \n"
    "40  41  42  43  44  45  46  47  48  49  4A  4B  4C  4D  4E  4F  \n"
    "50  51  52  53  54  55  56  57  58  59  5A  5B  5C  5D  5E  5F  \n"
    "60  61  62  63  64  65  66  67  68  69  6A  6B  6C  6D  6E  6F  \n"
    "70  71  72  73  74  75  76  77  78  79  7A  7B  7C  7D  7E  7F  \n";

TEST(WriteFlashPage, AFailedPageIsReadBackRestoredAndReported) {
    WriterRun w;
    std::vector<uint8_t> image(3 * 128, 0xFF);
    std::vector<uint8_t> second = countingBytes(128);
    std::copy(second.begin(), second.end(), image.begin() + 128);
    w.loadBytes(image, 0xF0000);
    w.dos.console = {"y"};
    // The second page never finishes: its last byte keeps reading as status.
    w.hw.onRead = [](uint32_t address) -> std::optional<uint8_t> {
        if (address == 0xF00FF) {
            return uint8_t(0xC0);
        }
        return std::nullopt;
    };
    EXPECT_EQ(runUntilEnd([&] { flash::rewriteFlash(w.run); }), 2);

    std::string chipDump = COUNTING_DUMP;
    chipDump.replace(chipDump.size() - 5, 2, "C0");
    EXPECT_EQ(w.dos.out, PROMPT +
                             "Error at source address 000FF and target address F00FF\n"
                             "Source data = 7F chip data = C0\n"
                             "Source sector =\n" +
                             COUNTING_DUMP + "Chip sector =\n" + chipDump + "\n\aTrouble...\n");

    // After the polls: the page read back, bit 7 cleared, the chipset put
    // back with bit 6 of 28h kept clear, bit 7 set, two beeps, interrupts on.
    Lines tail;
    for (uint32_t j = 0; j < 127; ++j) {
        tail.push_back("rd " + flash_test::hex(0xF0080 + j, 5) + " -> " + flash_test::hex(j, 2));
    }
    tail +=
        {"rd F00FF -> C0", "in 206 -> A6", "out 206 26", "out 022 27",   "out 023 33", "out 022 28",
         "out 023 03",     "out 022 51",   "out 023 00", "in 206 -> 26", "out 206 A6"};
    tail += beepLines(300, 50);
    tail += beepLines(200, 50);
    tail += {"sti"};
    Lines lines = w.hw.lines();
    ASSERT_GE(lines.size(), tail.size());
    EXPECT_EQ(Lines(lines.end() - long(tail.size()), lines.end()), tail);
    EXPECT_EQ(w.hw.countOf("rd F00FF -> C0"), 50001u);
    // Nothing touched the third page.
    EXPECT_EQ(w.hw.countOf("wr F5555 AA"), 2u);
    for (const RecordingHardware::Access& a : w.hw.accesses) {
        EXPECT_FALSE(
            a.address >= 0xF0100 && a.address < 0xF0180 &&
            (a.kind == RecordingHardware::Kind::Write || a.kind == RecordingHardware::Kind::Read));
    }
}

TEST(WriteFlashPage, TheReportNamesTheTargetFromTheArgumentsNotThePageBase) {
    WriterRun w;
    w.loadBytes(countingBytes(128), 0xF0008);
    w.hw.onRead = [](uint32_t) -> std::optional<uint8_t> { return uint8_t(0x00); };
    EXPECT_EQ(runUntilEnd([&] { flash::writeFlashPage(w.run, 0, 0xF0008); }), 2);
    const std::string head =
        "Error at source address 0007F and target address F0087\n"
        "Source data = 7F chip data = 00\n";
    EXPECT_EQ(w.dos.out.substr(0, head.size()), head);
    EXPECT_EQ(w.hw.countOf("rd F007F -> 00"), 50001u);
}

TEST(WriteFlashPage, APageThatReadsBackWrongFailsAtItsFirstDifferingByte) {
    const struct {
        uint32_t target;
        std::vector<std::pair<uint32_t, uint8_t>> wrong;  // (byte, value) read back otherwise
        std::string head;
    } cases[] = {
        {0xF0000,
         {{0, 0xAA}},
         "Error at source address 00080 and target address F0000\n"
         "Source data = 80 chip data = AA\n"},
        {0xF0000,
         {{126, 0x11}, {5, 0x22}},
         "Error at source address 00085 and target address F0005\n"
         "Source data = 85 chip data = 22\n"},
        // Polling matched on the last byte, yet it reads back otherwise.
        {0xF0000,
         {{127, 0x00}},
         "Error at source address 000FF and target address F007F\n"
         "Source data = FF chip data = 00\n"},
        // Named from the arguments' target, as a polling failure is.
        {0xF0008,
         {{3, 0xFF}},
         "Error at source address 00083 and target address F000B\n"
         "Source data = 83 chip data = FF\n"},
    };
    for (const auto& c : cases) {
        WriterRun w;
        w.loadBytes(countingBytes(256), c.target);
        const uint32_t base = c.target & ~0xFu;
        std::vector<uint8_t> source = countingBytes(256);
        source.erase(source.begin(), source.begin() + 128);
        std::vector<uint8_t> chip = source;
        for (const auto& [j, value] : c.wrong) {
            chip[j] = value;
        }
        bool polled = false;
        w.hw.onRead = [&](uint32_t address) -> std::optional<uint8_t> {
            if (address == base + 127 && !polled) {
                polled = true;
                return std::nullopt;
            }
            return chip.at(address - base);
        };
        EXPECT_EQ(runUntilEnd([&] { flash::writeFlashPage(w.run, 128, c.target); }), 2) << c.head;
        EXPECT_EQ(w.dos.out,
                  c.head + "Source sector =\n" +
                      flash_test::dumpText({source.begin(), source.end()}) + "Chip sector =\n" +
                      flash_test::dumpText({chip.begin(), chip.end()}) + "\n\aTrouble...\n")
            << c.head;
        // One poll, one read-back, then straight to the restore: the page is
        // not read a second time.
        Lines expected = pageWriteLines(0xF0000, base, source);
        expected += {"rd " + flash_test::hex(base + 127, 5) + " -> FF"};
        expected += readBackLines(base, chip);
        expected += {"in 206 -> 06", "out 206 06", "out 022 27"};
        Lines lines = w.hw.lines();
        lines.resize(std::min(lines.size(), expected.size()));
        EXPECT_EQ(lines, expected) << c.head;
    }
}

}  // namespace
