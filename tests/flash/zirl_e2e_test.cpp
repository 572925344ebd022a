// ZIRL end to end: the real program on the simulated card, each test in a
// fresh folder of its own, the card checked afterwards with cardsim.
#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>
#include <sstream>

#include "expected_texts.h"
#include "support/program_runner.h"
#include "writer_fixture.h"

namespace {

using flash_test::BANNER;
using flash_test::PROMPT;
using flash_test::USAGE;
using testing_support::Outcome;
using testing_support::TempCardDir;

// ZIRL reports each full 8 KB read, and the leading carriage return draws the new figure over the
// last one. The list stops at 56K because a 60 KB image never completes the step to 64K. The
// longer texts below extend this one, so they must stay after it.
const std::string PROGRESS_8_TO_56 =
    "\rReading File: 8K   \rReading File: 16K   \rReading File: 24K   "
    "\rReading File: 32K   \rReading File: 40K   \rReading File: 48K   "
    "\rReading File: 56K   ";
const std::string PROGRESS_64 = PROGRESS_8_TO_56 + "\rReading File: 64K   ";
const std::string PROGRESS_128 = PROGRESS_64 +
                                 "\rReading File: 72K   \rReading File: 80K   "
                                 "\rReading File: 88K   \rReading File: 96K   "
                                 "\rReading File: 104K   \rReading File: 112K   "
                                 "\rReading File: 120K   \rReading File: 128K   ";

Outcome zirl(const TempCardDir& dir, const std::vector<std::string>& args,
             const std::string& input = "") {
    return dir.run(ZIRL_PATH, args, input);
}

Outcome cardsim(const TempCardDir& dir, const std::vector<std::string>& args) {
    return dir.run(CARDSIM_PATH, args);
}

// Returns the bare value, so that callers can compare it with plain text. The exit code is not
// looked at here: a failed get shows up only as a value that does not match.
std::string cardGet(const TempCardDir& dir, const std::string& key) {
    std::string out = cardsim(dir, {"get", key}).out;
    // The empty test must come first, because back() on an empty string is undefined.
    while (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    return out;
}

// The chip's 128 KB (E0000h to FFFFFh) as cardsim reads them.
std::string chipContents(const TempCardDir& dir) {
    EXPECT_EQ(cardsim(dir, {"flash", "read", "chip.bin"}).exitCode, 0);
    return dir.readFile("chip.bin");
}

// A factory card with `knobs` set ("key=value" each): cardsim's exit code.
int initCard(const TempCardDir& dir, const std::vector<std::string>& knobs) {
    std::vector<std::string> set{"set"};
    set.insert(set.end(), knobs.begin(), knobs.end());
    int exit = cardsim(dir, {"init"}).exitCode;
    return exit != 0 || knobs.empty() ? exit : cardsim(dir, set).exitCode;
}

std::string hex8(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

uint32_t checksumOf(const std::string& bytes) {
    // The uint32_t start value makes the whole sum 32 bits wide, and the uint8_t cast keeps bytes
    // from 80h up positive where char is signed. So 61440 bytes of FFh give 61440 * 255 =
    // 00EF1000h, as the 60 KB row below expects.
    return std::accumulate(bytes.begin(), bytes.end(), uint32_t{0},
                           [](uint32_t sum, char c) { return sum + uint8_t(c); });
}

// The factory BIOS with a changed byte in every page, so that every page
// of a write shows in the chip.
std::string changedBios(const TempCardDir& dir) {
    std::string image = chipContents(dir);
    // 128 KB is 1024 pages. The changed byte moves along by one position from page to page and its
    // value steps by 3 modulo 256, so neighbouring pages differ in both: page 130 gets 87h at its
    // offset 2. A page written to the wrong place is then likely to show.
    for (std::size_t page = 0; page < image.size() / 128; ++page) {
        image[page * 128 + page % 128] = char(page * 3 + 1);
    }
    return image;
}

// Each test below runs once for each entry of BUILDS, and build() hands the current one to the
// card folder.
class ZirlEndToEnd : public testing_support::EachBuild<testing_support::ProgramBuild> {};
INSTANTIATE_TEST_SUITE_P(Builds, ZirlEndToEnd, testing::ValuesIn(testing_support::BUILDS),
                         testing_support::buildName);

TEST_P(ZirlEndToEnd, ArgumentsAndImageChecks) {
    const std::string big(131200, '\0');
    const std::string page(128, '\x11');
    const std::string name81(81, 'n');
    const struct {
        const char* label;
        std::vector<std::string> args;
        std::string image;  // written as img.bin
        std::string input;
        int exit;
        std::string out;
    } cases[] = {
        {"no arguments", {}, "", "", 2, USAGE},
        {"two arguments", {"F000", "0"}, "", "", 2, USAGE},
        {"segment 7FFF",
         {"7FFF", "0", "img.bin"},
         page,
         "",
         2,
         "\nTarget address is not in BIOS area\n"},
        {"segment FFFFFFFF",
         {"FFFFFFFF", "0", "img.bin"},
         page,
         "",
         2,
         "\nTarget address is not in BIOS area\n"},
        {"offset ZZ",
         {"F000", "ZZ", "img.bin"},
         page,
         "",
         2,
         "\nCould not extract hex address variable\n"},
        {"segment before offset",
         {"7000", "ZZ", "img.bin"},
         page,
         "",
         2,
         "\nTarget address is not in BIOS area\n"},
        {"0x prefix",
         {"0xF000", "0", "img.bin"},
         page,
         "",
         2,
         "\nCould not extract hex address variable\n"},
        {"h suffix",
         {"F000h", "0", "img.bin"},
         page,
         "",
         2,
         "\nCould not extract hex address variable\n"},
        {"off the 128-byte boundary",
         {"F000", "8", "img.bin"},
         page,
         "",
         2,
         "\nTarget address is not on a 128 byte boundary\n"},
        {"missing file",
         {"F000", "0", "none.bin"},
         page,
         "",
         2,
         BANNER + "\n\anone.bin not found... \n"},
        {"long name cut to 80",
         {"F000", "0", name81},
         page,
         "",
         2,
         BANNER + "\n\a" + name81.substr(0, 80) + " not found... \n"},
        {"a folder is not an image",
         {"F000", "0", "."},
         page,
         "",
         2,
         BANNER + "\n\a. not found... \n"},
        {"one record over 128 KB",
         {"E000", "0", "img.bin"},
         big,
         "",
         2,
         BANNER + "\n\aThis version of ZIRL only works with 128K or smaller BIOSs\n"},
        {"ragged",
         {"F000", "0", "img.bin"},
         std::string(200, 0),
         "",
         2,
         BANNER + "\n\aFile is not a multiple of 128 bytes... aborting\n"},
        {"64 KB one page past 1M",
         {"F000", "80", "img.bin"},
         std::string(65536, 0),
         "",
         2,
         BANNER + "\n\aFile length + start address > 1M byte ... aborting\n"},
        {"segment 10000",
         {"10000", "0", "img.bin"},
         page,
         "",
         2,
         BANNER + "\n\aFile length + start address > 1M byte ... aborting\n"},
        {"segment F000000",
         {"F000000", "0", "img.bin"},
         page,
         "",
         2,
         BANNER + "\n\aFile length + start address > 1M byte ... aborting\n"},
        {"segment 10000000",
         {"10000000", "0", "img.bin"},
         page,
         "",
         2,
         BANNER + "\n\aFile length + start address > 1M byte ... aborting\n"},
        {"empty image",
         {"F000", "0", "img.bin"},
         "",
         "n\n",
         2,
         BANNER +
             "\nStart address is F0000H\nFile size is 00000H bytes\nFile checksum is "
             "00000000H\n" +
             PROMPT},
        {"lower case, nine digits",
         {"10000f000", "0", "img.bin"},
         page,
         "n\n",
         2,
         BANNER +
             "\nStart address is F0000H\nFile size is 00080H bytes\nFile checksum is "
             "00000880H\n" +
             PROMPT},
        {"60 KB shows up to 56K",
         {"F000", "0", "img.bin"},
         std::string(61440, '\xFF'),
         "n\n",
         2,
         BANNER + PROGRESS_8_TO_56 +
             "\nStart address is F0000H\nFile size is 0F000H bytes\nFile checksum is "
             "00EF1000H\n" +
             PROMPT},
        {"128 KB of FFh",
         {"E000", "0", "img.bin"},
         std::string(131072, '\xFF'),
         "n\n",
         2,
         BANNER + PROGRESS_128 +
             "\nStart address is E0000H\nFile size is 20000H bytes\nFile checksum is "
             "01FE0000H\n" +
             PROMPT},
        {"64 KB ending at FFFFFh",
         {"F000", "0", "img.bin"},
         std::string(65536, 0),
         "n\n",
         2,
         BANNER + PROGRESS_64 +
             "\nStart address is F0000H\nFile size is 10000H bytes\nFile checksum is "
             "00000000H\n" +
             PROMPT},
    };
    for (const auto& c : cases) {
        TempCardDir dir(build());
        dir.writeFile("img.bin", c.image);
        Outcome r = zirl(dir, c.args, c.input);
        EXPECT_EQ(r.exitCode, c.exit) << c.label;
        EXPECT_EQ(r.out, c.out) << c.label;
        EXPECT_EQ(r.err, "") << c.label;
    }
}

// DOS keeps a file's size in 32 bits: an image of 4 GB or more is one of
// FFFFFFFFh bytes, far too large, whatever its size past 32 bits; a special
// file that tells no size is empty. Answered y, nothing may be written.
TEST_P(ZirlEndToEnd, SizesPast32BitsAndSpecialFilesAsDosTellsThem) {
    const uint64_t GB4 = uint64_t{1} << 32;
    const std::string tooLarge =
        BANNER + "\n\aThis version of ZIRL only works with 128K or smaller BIOSs\n";
    const struct {
        const char* label;
        uint64_t sparseSize;  // of img.bin; 0: the image is /proc/version
        std::string out;
    } cases[] = {
        {"4 GB and a record", GB4 + 128, tooLarge},
        {"4 GB", GB4, tooLarge},
        {"4 GB and 64 KB", GB4 + 65536, tooLarge},
        {"a special file", 0,
         BANNER +
             "\nStart address is F0000H\nFile size is 00000H bytes\nFile checksum is "
             "00000000H\n" +
             PROMPT},
    };
    for (const auto& c : cases) {
        TempCardDir dir(build());
        ASSERT_EQ(cardsim(dir, {"init"}).exitCode, 0);
        const std::string before = chipContents(dir);
        std::string image = "/proc/version";
        if (c.sparseSize != 0) {
            image = "img.bin";
            dir.writeFile(image, "");
            std::error_code failed;
            std::filesystem::resize_file(dir.path() / image, c.sparseSize, failed);
            if (failed) {
                GTEST_SKIP() << "this filesystem holds no sparse file of " << c.sparseSize
                             << " bytes";
            }
        }
        // Declined, the special file ends with 2 as any declined image does.
        Outcome r = zirl(dir, {"F000", "0", image}, c.sparseSize != 0 ? "y\n" : "n\n");
        EXPECT_EQ(r.exitCode, 2) << c.label;
        EXPECT_EQ(r.out, c.out) << c.label;
        EXPECT_EQ(r.err, "") << c.label;
        EXPECT_EQ(chipContents(dir), before) << c.label;
    }
}

// The words of the command line are separated by blanks and by every other
// control character. The card's build is given one word holding them; the
// host build the words it splits into.
TEST_P(ZirlEndToEnd, WordsAreSeparatedByEveryControlCharacter) {
    const std::string page(128, '\x11');
    const std::string summary = BANNER +
                                "\nStart address is F0000H\nFile size is 00080H bytes\nFile "
                                "checksum is 00000880H\n" +
                                PROMPT;
    for (const char* tail : {"F000\0010\013img.bin", "F000\037\0370\timg.bin",
                             "\177F000\1770\002img.bin\033", "F000 \014 0\032img.bin"}) {
        TempCardDir dir(build());
        dir.writeFile("img.bin", page);
        std::vector<std::string> args{tail};
        if (!build().realMode) {
            args = {"F000", "0", "img.bin"};
        }
        Outcome r = zirl(dir, args, "n\n");
        EXPECT_EQ(r.exitCode, 2) << testing::PrintToString(tail);
        EXPECT_EQ(r.out, summary) << testing::PrintToString(tail);
    }
}

TEST_P(ZirlEndToEnd, OnlyAYesWritesAndABreakEndsWith255) {
    const struct {
        std::string input;
        bool breakAtPrompt;
        int exit;
    } cases[] = {
        {"n\n", false, 2}, {"N\n", false, 2}, {"\n", false, 2},    {" y\n", false, 2},
        {"", false, 2},    {"", true, 255},   {"yes\n", false, 0}, {"Yn\n", false, 0},
    };
    for (const auto& c : cases) {
        TempCardDir dir(build());
        ASSERT_EQ(cardsim(dir, {"init"}).exitCode, 0);
        ASSERT_EQ(cardsim(dir, {"set", "trace=on"}).exitCode, 0);
        const std::string before = chipContents(dir);
        std::string image = before;
        image[0x10000] = 0x42;  // the first byte at F0000h
        dir.writeFile("img.bin", image.substr(0x10000));
        Outcome r = c.breakAtPrompt ? dir.run(ZIRL_PATH, {"F000", "0", "img.bin"}, "", PROMPT)
                                    : zirl(dir, {"F000", "0", "img.bin"}, c.input);
        EXPECT_EQ(r.exitCode, c.exit) << c.input;
        ASSERT_GE(r.out.size(), PROMPT.size());
        EXPECT_EQ(r.out.substr(r.out.size() - PROMPT.size()), PROMPT) << c.input;
        if (c.exit == 0) {
            EXPECT_EQ(chipContents(dir), image) << c.input;
            continue;
        }
        // Nothing touched: the chip as before, and the trace holds only the
        // reads of the ROM string.
        EXPECT_EQ(chipContents(dir), before) << c.input;
        std::istringstream trace(cardsim(dir, {"trace"}).out);
        std::string line;
        int lines = 0;
        while (std::getline(trace, line)) {
            EXPECT_EQ(line.rfind("rd FFF", 0), 0u) << c.input << ": " << line;
            ++lines;
        }
        EXPECT_EQ(lines, 9) << c.input;  // "TARV7Q24" and its 00h
    }
}

TEST_P(ZirlEndToEnd, AFull128KWriteLeavesTheChipEqualToTheImage) {
    const struct {
        const char* chip;
        bool reboot;
    } cases[] = {
        {"at29c010a", false},
        {"at29c010a", true},
        {"sst29ee010", false},
        {"sst29ee010", true},
    };
    for (const auto& c : cases) {
        TempCardDir dir(build());
        ASSERT_EQ(cardsim(dir, {"init", "--chip", c.chip}).exitCode, 0);
        std::string image = changedBios(dir);
        dir.writeFile("image.bin", image);
        std::vector<std::string> args{"E000", "0", "image.bin"};
        if (c.reboot) {
            args.push_back("R");
        }
        Outcome r = zirl(dir, args, "y\n");
        std::string label = std::string(c.chip) + (c.reboot ? " R" : "");
        EXPECT_EQ(r.exitCode, 0) << label;
        EXPECT_EQ(r.out, BANNER + PROGRESS_128 +
                             "\nStart address is E0000H\nFile size is 20000H bytes\n"
                             "File checksum is " +
                             hex8(checksumOf(image)) + "H\n" + PROMPT)
            << label;
        Outcome verify = cardsim(dir, {"flash", "verify", "image.bin"});
        EXPECT_EQ(verify.exitCode, 0) << label;
        EXPECT_EQ(verify.out, "identical\n") << label;
        // The reset put the registers back at their factory values.
        EXPECT_EQ(cardGet(dir, "chipset.28"), "43") << label;
        EXPECT_EQ(cardGet(dir, "board"), "06") << label;
        EXPECT_EQ(cardGet(dir, "last.exit"), "0") << label;
    }
}

TEST_P(ZirlEndToEnd, AFailingPageIsReportedAndTheChipsetRestored) {
    // Four pages at F0000h: FFh with a last byte of 5Ah in each page, so a
    // chip that keeps its FFh fails on it.
    std::string page(128, '\xFF');
    page[127] = 0x5A;
    const std::string image = page + page + page + page;
    // A chip busy for good answers its status byte: bit 7 of 5Ah inverted,
    // bit 6 toggling from set on the first read, bits 5 to 0 as loaded. The
    // 50 000th poll has bit 6 clear; the read-back goes on toggling.
    const std::string erased(128, '\xFF');
    std::string busy;
    for (int k = 0; k < 128; ++k) {
        busy.push_back(k % 2 == 0 ? '\xDA' : '\x9A');
    }
    const struct {
        const char* label;
        std::vector<std::string> knobs;
        std::string segment;
        int failedPage;
        std::string chipData;
        std::string chipPage;
        const std::string* failedPageAfter;  // what the failed page holds after the run
    } cases[] = {
        // Never programmed: left erased.
        {"fail-page", {"chip.fail-page=514"}, "F000", 2, "9A", busy, &erased},
        // Slow, not broken: the page finishes after the run.
        {"write cycle past the polling bound",
         {"chip.write-us=60000"},
         "F000",
         0,
         "9A",
         busy,
         &page},
        {"write protected", {"chip.protect=on"}, "F000", 0, "FF", erased, &erased},
        {"no chip at 80000h", {}, "8000", 0, "FF", erased, nullptr},
    };
    for (const auto& c : cases) {
        TempCardDir dir(build());
        ASSERT_EQ(initCard(dir, c.knobs), 0) << c.label;
        const std::string before = chipContents(dir);
        dir.writeFile("img.bin", image);
        Outcome r = zirl(dir, {c.segment, "0", "img.bin"}, "y\n");
        EXPECT_EQ(r.exitCode, 2) << c.label;

        char addresses[80];
        uint32_t start = uint32_t(std::stoul(c.segment, nullptr, 16)) * 16;
        std::snprintf(addresses, sizeof addresses,
                      "Error at source address %05X and target address %05X\n",
                      c.failedPage * 128 + 127, start + c.failedPage * 128 + 127);
        const std::string summary = "\nStart address is " + c.segment +
                                    "0H\nFile size is 00200H bytes\n"
                                    "File checksum is 0001FB6CH\n";
        EXPECT_EQ(r.out, BANNER + summary + PROMPT + addresses +
                             "Source data = 5A chip data = " + c.chipData + "\nSource sector =\n" +
                             flash_test::dumpText(page) + "Chip sector =\n" +
                             flash_test::dumpText(c.chipPage) + "\n\aTrouble...\n")
            << c.label;
        // Registers as restoreChipset leaves them: 28h keeps bit 6 clear;
        // bit 7 of the board set again.
        EXPECT_EQ(cardGet(dir, "chipset.27"), "33") << c.label;
        EXPECT_EQ(cardGet(dir, "chipset.28"), "03") << c.label;
        EXPECT_EQ(cardGet(dir, "chipset.51"), "00") << c.label;
        EXPECT_EQ((std::stoul(cardGet(dir, "board"), nullptr, 16) & 0x80), 0x80u) << c.label;

        // The pages before the failure hold the image, the failed one is
        // erased (fail-page) and the pages after it are untouched.
        std::string expected = before;
        if (c.failedPageAfter != nullptr) {
            for (int p = 0; p < c.failedPage; ++p) {
                expected.replace(0x10000 + p * 128, 128, page);
            }
            expected.replace(0x10000 + c.failedPage * 128, 128, *c.failedPageAfter);
        }
        EXPECT_TRUE(chipContents(dir) == expected) << c.label;
    }
}

TEST_P(ZirlEndToEnd, APageThatReadsBackOtherwiseFailsAtItsFirstDifferingByte) {
    const uint32_t dropped = 0x10109;  // F0109h: byte 9 of the third page at F0000h
    const struct {
        const char* label;
        std::vector<std::string> knobs;
        std::string segment;
        bool byteInEveryPage;  // besides the walk-through's change at its start
        uint32_t failsAt;      // image offset of the byte the report names
    } cases[] = {
        // Polling passes on every page: the last bytes are the chip's own.
        {"write protected", {"chip.protect=on"}, "F000", false, 0},
        {"no chip at 80000h", {}, "8000", false, 0},
        {"a byte's write lost",
         {"chip.drop-byte=" + std::to_string(dropped)},
         "F000",
         true,
         dropped - 0x10000},
    };
    for (const auto& c : cases) {
        TempCardDir dir(build());
        ASSERT_EQ(initCard(dir, c.knobs), 0) << c.label;
        const std::string before = chipContents(dir);
        // The README's walk-through image: the upper 64 KB with HELLO at F0000h.
        std::string image = before.substr(0x10000);
        image.replace(0, 5, "HELLO");
        if (c.byteInEveryPage) {
            for (std::size_t page = 0; page < image.size() / 128; ++page) {
                image[page * 128 + 9] = char(page);
            }
        }
        dir.writeFile("img.bin", image);
        Outcome r = zirl(dir, {c.segment, "0", "img.bin"}, "y\n");
        EXPECT_EQ(r.exitCode, 2) << c.label;

        const uint32_t start = uint32_t(std::stoul(c.segment, nullptr, 16)) * 16;
        const uint32_t pageAt = c.failsAt / 128 * 128;
        const bool inChip = start >= 0xE0000;
        std::string chipPage(128, '\xFF');
        if (inChip && c.knobs[0] == "chip.protect=on") {
            chipPage = before.substr(0x10000 + pageAt, 128);
        } else if (inChip) {
            chipPage = image.substr(pageAt, 128);
            chipPage[c.failsAt % 128] = '\xFF';
        }
        char head[160];
        std::snprintf(head, sizeof head,
                      "Error at source address %05X and target address %05X\n"
                      "Source data = %02X chip data = %02X\n",
                      c.failsAt, start + c.failsAt, uint8_t(image[c.failsAt]),
                      uint8_t(chipPage[c.failsAt % 128]));
        EXPECT_EQ(r.out, BANNER + PROGRESS_64 + "\nStart address is " + c.segment +
                             "0H\nFile size is 10000H bytes\nFile checksum is " +
                             hex8(checksumOf(image)) + "H\n" + PROMPT + head + "Source sector =\n" +
                             flash_test::dumpText(image.substr(pageAt, 128)) + "Chip sector =\n" +
                             flash_test::dumpText(chipPage) + "\n\aTrouble...\n")
            << c.label;
        EXPECT_EQ(cardGet(dir, "chipset.28"), "03") << c.label;

        // The pages before the failed one hold the image, the failed one what
        // the chip made of it, the ones after it are untouched.
        std::string expected = before;
        if (inChip) {
            expected.replace(0x10000, pageAt, image.substr(0, pageAt));
            expected.replace(0x10000 + pageAt, 128, chipPage);
        }
        EXPECT_TRUE(chipContents(dir) == expected) << c.label;
    }
}

TEST_P(ZirlEndToEnd, ForeignRomWarnsAndNoMemoryEndsWith203) {
    TempCardDir dir(build());
    ASSERT_EQ(cardsim(dir, {"init"}).exitCode, 0);
    ASSERT_EQ(cardsim(dir, {"set", "rom.signature=TARV7Q24X"}).exitCode, 0);
    dir.writeFile("img.bin", "");
    Outcome foreign = zirl(dir, {"F000", "0", "img.bin"}, "n\n");
    EXPECT_EQ(foreign.exitCode, 2);
    EXPECT_EQ(foreign.out, BANNER +
                               "Funny BIOS...\n"
                               "\nStart address is F0000H\nFile size is 00000H bytes\n"
                               "File checksum is 00000000H\n" +
                               PROMPT);

    ASSERT_EQ(cardsim(dir, {"set", "dos.memory=131071"}).exitCode, 0);
    Outcome noMemory = zirl(dir, {"F000", "0", "img.bin"}, "y\n");
    EXPECT_EQ(noMemory.exitCode, 203);
    EXPECT_EQ(noMemory.out, BANNER + "Funny BIOS...\n\nNot enough memory for the image\n");
}

TEST_P(ZirlEndToEnd, TheTraceShowsTheCommandInEach64KBlockAndEachPageReadBack) {
    // Two pages at EFF80h: the first in the E0000h block, the second in F0000h.
    TempCardDir dir(build());
    ASSERT_EQ(cardsim(dir, {"init"}).exitCode, 0);
    ASSERT_EQ(cardsim(dir, {"set", "trace=on", "reset-after-signal=0"}).exitCode, 0);
    std::string image(256, '\x77');
    dir.writeFile("img.bin", image);
    Outcome r = zirl(dir, {"EFF8", "0", "img.bin"}, "y\n");
    EXPECT_EQ(r.exitCode, 0);
    std::istringstream trace(cardsim(dir, {"trace"}).out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(trace, line);) {
        lines.push_back(line);
    }
    std::vector<std::string> prepared = flash_test::FACTORY_PREPARE_SEQUENCE;
    prepared.insert(prepared.end(),
                    {"wr E5555 AA", "wr E2AAA 55", "wr E5555 A0", "wr EFF80 77", "wr EFF81 77"});
    ASSERT_GE(lines.size(), 9 + prepared.size());
    EXPECT_EQ(
        std::vector<std::string>(lines.begin() + 9, lines.begin() + 9 + long(prepared.size())),
        prepared);
    auto at = std::find(lines.begin(), lines.end(), "wr F5555 AA");
    ASSERT_NE(at, lines.end());
    ASSERT_GE(lines.end() - at, 5);
    EXPECT_EQ(std::vector<std::string>(at, at + 5),
              (std::vector<std::string>{"wr F5555 AA", "wr F2AAA 55", "wr F5555 A0", "wr F0000 77",
                                        "wr F0001 77"}));
    // Each page's last data write is followed by its polling, which ends on
    // the byte written, then by the 128 reads of the page, then the pulse.
    for (uint32_t base : {0xEFF80u, 0xF0000u}) {
        const std::string last = flash_test::hex(base + 127, 5);
        auto poll = std::find(lines.begin(), lines.end(), "wr " + last + " 77") + 1;
        auto readBack = poll;
        while (readBack != lines.end() && readBack->rfind("rd " + last + " -> ", 0) == 0) {
            ++readBack;
        }
        ASSERT_GE(readBack - poll, 2) << last << ": the chip was busy at first";
        EXPECT_EQ(*(readBack - 1), "rd " + last + " -> 77");
        ASSERT_GE(lines.end() - readBack, 129);
        std::vector<std::string> expected;
        for (uint32_t j = 0; j < 128; ++j) {
            expected.push_back("rd " + flash_test::hex(base + j, 5) + " -> 77");
        }
        expected.push_back("in 206 -> " + std::string(base == 0xEFF80 ? "06" : "A6"));
        EXPECT_EQ(std::vector<std::string>(readBack, readBack + 129), expected) << last;
    }
    EXPECT_EQ(lines.back(), "reset");
    EXPECT_EQ(cardsim(dir, {"flash", "verify", "img.bin", "EFF8", "0"}).out, "identical\n");
}

}  // namespace
