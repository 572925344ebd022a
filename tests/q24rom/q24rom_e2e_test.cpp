// Q24ROM end to end: the real program on the simulated card, each test in a
// fresh folder of its own, the card checked afterwards with cardsim.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "support/child_program.h"
#include "support/program_build.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Child;
using testing_support::Launch;
using testing_support::onBuild;
using testing_support::Outcome;
using testing_support::ProgramBuild;
using testing_support::readFile;
using testing_support::TempFolder;
using testing_support::writeFile;

// Runs the real Q24ROM and cardsim as child processes and compares output, exit code and card.
// SetUp makes a card in the test's folder; the programs then run there one after another, and the
// card file carries state from one to the next. The chip's bytes, the trace and the registers come
// from cardsim, so Q24ROM is not its own witness. Exit code 0 means success, 1 a file that differs
// or is no 7Q24 image, 2 a refusal or failure. The save-fault tests follow the program's reads to
// step in just before its read-back.
const std::string USAGE =
    "\n"
    "USAGE: Q24ROM /S FILE\n"
    "       Q24ROM /C FILE [SEGMENT OFFSET]\n"
    "       Q24ROM /I [FILE]\n"
    "PURPOSE: Saves, compares and identifies the 7Q24's flash BIOS\n"
    "\n"
    "  /S  saves the chip's 128K (E0000h-FFFFFh) to FILE, a new file\n"
    "  /C  compares FILE with the chip, FILE placed at the (hex) SEGMENT\n"
    "      and OFFSET, or so that it ends at FFFFFh\n"
    "  /I  shows the running BIOS's identification block, and beside it\n"
    "      the one FILE holds\n"
    "\n"
    "      A file name must not begin with / or -\n"
    "\n";
const std::string BANNER = "\nQ24ROM - 7Q24 FLASH BIOS SAVE / COMPARE / IDENTIFY\n\n";
// One step per 8K, sixteen in all; the CR puts each step over the one before it. The test of /I
// with a 64K file uses the first eight, cut off before 72K.
const std::string PROGRESS_128 =
    "\rReading File: 8K   \rReading File: 16K   \rReading File: 24K   \rReading File: 32K   "
    "\rReading File: 40K   \rReading File: 48K   \rReading File: 56K   \rReading File: 64K   "
    "\rReading File: 72K   \rReading File: 80K   \rReading File: 88K   \rReading File: 96K   "
    "\rReading File: 104K   \rReading File: 112K   \rReading File: 120K   "
    "\rReading File: 128K   ";

std::string hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

uint32_t sumOf(const std::string& bytes) {
    // The cast matters where char is signed: 90h would otherwise add -112, not 144. A full chip of
    // FFh bytes sums to 1FE0000h, far below the 32-bit limit.
    return std::accumulate(bytes.begin(), bytes.end(), uint32_t{0},
                           [](uint32_t sum, char c) { return sum + uint8_t(c); });
}

// Bit by bit, as the definition gives it: no table shared with the program.
uint32_t crcOf(const std::string& bytes) {
    // Starts with all ones and returns the complement, as the CRC-32 in common use does; bits go
    // in lowest first.
    uint32_t crc = 0xFFFFFFFF;
    for (char c : bytes) {
        crc ^= uint8_t(c);
        for (int k = 0; k < 8; ++k) {
            // 0 - (crc & 1) is all ones when the bit shifted out is 1 and 0 when it is 0, so the
            // polynomial is applied in just the first case, without a branch.
            crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
        }
    }
    return ~crc;
}

std::string sums(const std::string& bytes) {
    return "File checksum is " + hex(sumOf(bytes), 8) + "H\nCRC-32 is " + hex(crcOf(bytes), 8) +
           "H\n";
}

// GoogleTest makes a new fixture object for each test and build, so a test starts with its own
// folder and card and does not meet the files of another.
class Q24RomEndToEnd : public testing_support::EachBuild<ProgramBuild> {
  protected:
    void SetUp() override {
        EachBuild::SetUp();
        ASSERT_EQ(cardsim({"init"}).exitCode, 0);
    }

    Outcome run(const std::string& program, const std::vector<std::string>& args) {
        Launch launch;
        launch.program = program;
        launch.args = args;
        // The folder is where the program runs, which is why the tests pass bare file names and
        // find them under it. Waiting here keeps two programs from meeting at the card's lock.
        Child child(folder, onBuild(build(), launch));
        return child.wait();
    }
    Outcome q24rom(const std::vector<std::string>& args) { return run(Q24ROM_PATH, args); }
    Outcome cardsim(const std::vector<std::string>& args) { return run(CARDSIM_PATH, args); }
    std::string cardGet(const std::string& key) {
        std::string out = cardsim({"get", key}).out;
        while (!out.empty() && out.back() == '\n') {
            out.pop_back();
        }
        return out;
    }
    // The chip's 128 KB as cardsim reads them.
    std::string chip() {
        EXPECT_EQ(cardsim({"flash", "read", "chip.bin"}).exitCode, 0);
        std::string bytes = readFile(folder / "chip.bin");
        // Removed again, so that leftFiles() lists only what the test or Q24ROM made.
        fs::remove(folder / "chip.bin");
        return bytes;
    }
    std::vector<std::string> trace() {
        std::vector<std::string> lines;
        std::string all = cardsim({"trace"}).out;
        std::size_t start = 0;
        while (start < all.size()) {
            std::size_t end = all.find('\n', start);
            lines.push_back(all.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }
    // The files the run left besides the card's and the children's output.
    std::vector<std::string> leftFiles() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder.path)) {
            std::string name = entry.path().filename().string();
            if (name.rfind("7q24.", 0) != 0 && name.rfind("child.", 0) != 0) {
                names.push_back(name);
            }
        }
        // A directory gives its entries in no set order, and the tests compare whole lists.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string registers() {
        std::string show = cardsim({"show"}).out;
        std::size_t at = show.find("Registers");
        return show.substr(at, show.find('\n', at) - at);
    }

    TempFolder folder;
};
INSTANTIATE_TEST_SUITE_P(Builds, Q24RomEndToEnd, testing::ValuesIn(testing_support::BUILDS),
                         testing_support::buildName);

TEST_P(Q24RomEndToEnd, AnythingButTheThreeFormsShowsTheUsage) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"/S"},
        {"/S", "a", "b"},
        {"/X", "a"},
        {"/"},
        {"/C"},
        {"/C", "a", "F000"},
        {"/C", "a", "F000", "0", "b"},
        {"/I", "a", "b"},
        {"/S", "/I", "a"},
        {"a.bin"},
        {"/S", "-old.bin"},
    };
    // A segment without its offset, a second switch and a name starting with - are refused like an
    // unknown switch. The output is the usage alone, without the banner, so the form is judged
    // before anything else is shown.
    for (const auto& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        const Outcome o = q24rom(args);
        EXPECT_EQ(o.out, USAGE);
        EXPECT_EQ(o.exitCode, 2);
    }
}

TEST_P(Q24RomEndToEnd, SaveGivesTheChipsBytesAndTheirSums) {
    const std::string before = registers();
    const std::string bytes = chip();
    // Either case, either switch character, only the first letter.
    const Outcome o = q24rom({"-save", "old.bin"});
    EXPECT_EQ(o.out, BANNER + "Chip E0000H-FFFFFH saved to old.bin\nFile size is 20000H bytes\n" +
                         sums(bytes));
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(readFile(folder / "old.bin"), bytes);
    EXPECT_EQ(leftFiles(), std::vector<std::string>{"old.bin"});
    EXPECT_EQ(cardGet("last.program"), "Q24ROM");
    EXPECT_EQ(registers(), before);
    // The factory image's figures, as any PC's tools give them.
    EXPECT_EQ(hex(crcOf(bytes), 8), "15BA8D17");
    EXPECT_EQ(hex(sumOf(bytes), 8), "01FDF454");
}

TEST_P(Q24RomEndToEnd, SaveReadsTheChipInTheOneSequence) {
    // The trace must be on before Q24ROM runs; trace() then gives that run alone, without the
    // cardsim calls made before it.
    ASSERT_EQ(cardsim({"set", "trace=on"}).exitCode, 0);
    const std::string bytes = chip();
    const std::string before = registers();
    ASSERT_EQ(q24rom({"/s", "old.bin"}).exitCode, 0);

    // The ROM string, then cache and chipset as for a write (but no board
    // register), every byte of the chip once, and all put back as found.
    std::vector<std::string> expected;
    const char signature[] = "TARV7Q24";
    // Nine reads: the eight letters and the 00h that ends the literal.
    for (int i = 0; i < 9; ++i) {
        expected.push_back("rd " + hex(0xFFF00 + i, 5) + " -> " + hex(uint8_t(signature[i]), 2));
    }
    // Interrupts go off first, then the cache is flushed on both sides of setting bit 30 of CR0,
    // which disables it. Port 22h picks a chipset register and port 23h carries its value; all
    // three are read before one is written, so 33h, 43h and 00h are known for the restore.
    for (const char* line :
         {"cli", "wbinvd", "cr0 00000010 -> 40000010", "wbinvd", "out 022 27", "in 023 -> 33",
          "out 022 28", "in 023 -> 43", "out 022 51", "in 023 -> 00", "out 022 27", "out 023 00",
          "out 022 28", "out 023 00", "out 022 51", "out 023 04"}) {
        expected.push_back(line);
    }
    for (uint32_t i = 0; i < 0x20000; ++i) {
        expected.push_back("rd " + hex(0xE0000 + i, 5) + " -> " + hex(uint8_t(bytes[i]), 2));
    }
    // The way back runs in the opposite order: chipset values first, then CR0 and a flush,
    // interrupts last, so that no interrupt handler runs on the changed machine.
    for (const char* line : {"out 022 27", "out 023 33", "out 022 28", "out 023 43", "out 022 51",
                             "out 023 00", "cr0 40000010 -> 00000010", "wbinvd", "sti"}) {
        expected.push_back(line);
    }
    // Compares 131106 lines: 9 for the string, 16 for the switch, 131072 for the bytes and 9 for
    // the way back. An extra access, or one out of order, fails.
    EXPECT_EQ(trace(), expected);
    EXPECT_EQ(registers(), before);
    EXPECT_EQ(registers(),
              "Registers   chipset 27h=33 28h=43 51h=00, board 06, CR0 00000010, interrupts on");
}

TEST_P(Q24RomEndToEnd, SaveRefusesAnExistingOrUncreatableFileBeforeTheChipIsRead) {
    ASSERT_EQ(cardsim({"set", "trace=on"}).exitCode, 0);
    writeFile(folder / "old.bin", "kept");
    fs::create_directory(folder / "dir");
    const struct {
        std::string name;
        std::string message;
    } cases[] = {
        {"old.bin", "old.bin already exists - not overwritten."},
        {"dir", "dir already exists - not overwritten."},
        {"none/new.bin", "Cannot create none/new.bin (DOS error 3)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = q24rom({"/S", c.name});
        EXPECT_EQ(o.out, BANNER + "\n\a" + c.message + "\n");
        EXPECT_EQ(o.exitCode, 2);
        // Nine lines are the signature reads; a tenth would mean that the chipset or the chip was
        // touched before the name was checked.
        EXPECT_EQ(trace().size(), 9u) << "only the ROM string is read";
    }
    EXPECT_EQ(readFile(folder / "old.bin"), "kept");
    EXPECT_EQ(leftFiles(), (std::vector<std::string>{"dir", "old.bin"}));
}

// A run whose temporary file meets a fault: it and FILE are gone at the end.
class Q24RomSaveFault : public Q24RomEndToEnd {
  protected:
    // Runs /S, calling `atReadBack` with the program's process and the
    // temporary file's path before every read of that file.
    Outcome saveWithFault(const std::function<void(pid_t, const fs::path&)>& atReadBack,
                          rlim_t fileSizeLimit = RLIM_INFINITY) {
        Launch launch;
        launch.program = Q24ROM_PATH;
        launch.args = {"/S", "old.bin"};
        launch.traced = true;
        launch.fileSizeLimit = fileSizeLimit;
        Child child(folder, onBuild(build(), launch));
        return child.traceReads([&](pid_t pid, int fd) {
            std::error_code ignored;
            // Linux shows an open descriptor as a link to its file. If the link cannot be read,
            // the path is empty and matches no name, so that read passes without a fault.
            fs::path file = fs::read_symlink(
                "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), ignored);
            if (file.filename() == "Q24ROM00.TMP") {
                // Counted before the call, so that a count of 1 in the callback means the first
                // read of the temporary file, when nothing has been compared yet.
                readBacks++;
                atReadBack(pid, file);
            }
        });
    }
    int readBacks = 0;
};
INSTANTIATE_TEST_SUITE_P(Builds, Q24RomSaveFault, testing::ValuesIn(testing_support::BUILDS),
                         testing_support::buildName);

TEST_P(Q24RomSaveFault, ADifferentReadBackSavesNothing) {
    bool changed = false;
    const Outcome o = saveWithFault([&](pid_t, const fs::path& file) {
        if (!changed) {
            std::string bytes = readFile(file);
            // Offset 1FF00h lies at E0000h + 1FF00h = FFF00h, the address the message names.
            bytes[0x1FF00] = 'X';  // the T of the signature
            writeFile(file, bytes);
            changed = true;
        }
    });
    EXPECT_EQ(o.out, BANNER +
                         "\n\aRead-back of old.bin differs from the chip at FFF00H - nothing "
                         "saved.\n");
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_EQ(leftFiles(), std::vector<std::string>{});
}

// Another program makes FILE while the chip is saved: the rename never
// replaces it, and the temporary file goes.
TEST_P(Q24RomSaveFault, AFileThatAppearsMeanwhileIsNotReplaced) {
    const Outcome o = saveWithFault([&](pid_t, const fs::path&) {
        // Q24ROM has already found old.bin absent when its read-back starts, so only the rename
        // can meet the new file, and it must fail with DOS error 5.
        if (readBacks == 1) {
            writeFile(folder / "old.bin", "theirs");
        }
    });
    EXPECT_EQ(o.out, BANNER +
                         "\n\aCannot rename Q24ROM00.TMP to old.bin (DOS error 5) - nothing "
                         "saved.\n");
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_EQ(readFile(folder / "old.bin"), "theirs");
    EXPECT_EQ(leftFiles(), std::vector<std::string>{"old.bin"});
}

TEST_P(Q24RomSaveFault, ACtrlCDuringTheReadBackSavesNothing) {
    const Outcome o = saveWithFault([&](pid_t pid, const fs::path&) {
        // Sent once, with the temporary file still in place: the break ends the run with 255 and
        // no message, yet the file has to be removed on the way out.
        if (readBacks == 1) {
            ::kill(pid, SIGINT);
        }
    });
    EXPECT_EQ(o.out, BANNER);
    EXPECT_EQ(o.exitCode, 255);
    EXPECT_EQ(leftFiles(), std::vector<std::string>{});
}

// The file-size limit makes the write come back short, as a full disk
// does; the card file, larger than the chip, can't take the run's record
// either, and says so.
TEST_P(Q24RomSaveFault, AFullDiskSavesNothing) {
    // The callback does nothing here; the limit does the work: 100000 of the chip's 131072 bytes
    // fit. The failed card save adds its line to the error output but leaves the exit code at 2.
    const Outcome o = saveWithFault([](pid_t, const fs::path&) {}, 100000);
    EXPECT_EQ(o.out, BANNER +
                         "\n\aDisk full: 100000 of 131072 bytes written to old.bin - "
                         "nothing saved.\n");
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_EQ(o.err, "7q24.card: cannot save the card: File too large\n");
    EXPECT_EQ(leftFiles(), std::vector<std::string>{});
}

TEST_P(Q24RomEndToEnd, SaveAndCompareRefuseAForeignOrProtectedMachineUntouched) {
    // 128 bytes is a size /C accepts, so the refusal must come from the machine.
    writeFile(folder / "old.bin", std::string(128, '\0'));
    const struct {
        std::string knob;
        std::string message;
    } machines[] = {
        {"cpu.v86=on", "Processor is not in real mode - boot without a memory manager."},
        {"rom.signature=X", "Not a 7Q24 - the chip is not read."},
    };
    for (const auto& m : machines) {
        // Makes the card anew, so that the second machine does not keep the first one's setting.
        ASSERT_EQ(cardsim({"init", "--force"}).exitCode, 0);
        ASSERT_EQ(cardsim({"set", "trace=on", m.knob}).exitCode, 0);
        for (const std::vector<std::string>& args : {std::vector<std::string>{"/S", "new.bin"},
                                                     std::vector<std::string>{"/C", "old.bin"}}) {
            SCOPED_TRACE(m.knob + " " + args[0]);
            const Outcome o = q24rom(args);
            EXPECT_EQ(o.out, BANNER + "\n\a" + m.message + "\n");
            EXPECT_EQ(o.exitCode, 2);
            for (const std::string& line : trace()) {
                EXPECT_TRUE(line.rfind("rd FFF", 0) == 0) << line;
            }
        }
    }
    EXPECT_EQ(leftFiles(), std::vector<std::string>{"old.bin"});
}

TEST_P(Q24RomEndToEnd, CompareFindsTheFirstDifferenceAndCountsThem) {
    const std::string bytes = chip();
    std::string changed = bytes;
    changed[0x1FF01] = 'B';  // FFF01h
    // A second difference far behind the first, so that the count of 2 shows the compare going on
    // after the first.
    changed[0x1FFF0] = '\x90';
    writeFile(folder / "same.bin", bytes);
    writeFile(folder / "changed.bin", changed);
    // The upper 64K: with no address given, its 10000h bytes are placed to end at FFFFFh and so
    // start at F0000h.
    writeFile(folder / "top.bin", bytes.substr(0x10000));
    writeFile(folder / "page.bin", bytes.substr(0x1FF00, 128));
    const struct {
        std::vector<std::string> args;
        std::string file;
        std::string compared;
        std::string result;
        int exit;
    } cases[] = {
        {{"/C", "same.bin"},
         bytes,
         "20000H bytes of same.bin with the chip from E0000H",
         "Chip and file are identical.\n",
         0},
        {{"/C", "changed.bin"},
         changed,
         "20000H bytes of changed.bin with the chip from E0000H",
         "First difference at FFF01H: chip 41H, file 42H\nDiffering bytes: 2\n",
         1},
        {{"/C", "top.bin"},
         bytes.substr(0x10000),
         "10000H bytes of top.bin with the chip from F0000H",
         "Chip and file are identical.\n",
         0},
        {{"/C", "page.bin", "f000", "ff00"},
         bytes.substr(0x1FF00, 128),
         "00080H bytes of page.bin with the chip from FFF00H",
         "Chip and file are identical.\n",
         0},
        {{"/C", "page.bin", "FF00", "80"},
         bytes.substr(0x1FF00, 128),
         "00080H bytes of page.bin with the chip from FF080H",
         "First difference at FF080H: chip FFH, file 54H\nDiffering bytes: 12\n",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Outcome o = q24rom(c.args);
        EXPECT_EQ(o.out, BANNER + "Compared " + c.compared + "\n" + sums(c.file) + c.result);
        EXPECT_EQ(o.exitCode, c.exit);
    }
}

TEST_P(Q24RomEndToEnd, CompareChecksSizeAndPlaceWithZirlsRules) {
    // 131200 is 128K plus 128: a multiple of 128, so only the size limit refuses it. 200 is within
    // the limit but no multiple.
    writeFile(folder / "big.bin", std::string(131200, '\0'));
    writeFile(folder / "ragged.bin", std::string(200, '\0'));
    // 64K placed at F0080h would end 80h bytes past 1M.
    writeFile(folder / "64k.bin", std::string(65536, '\0'));
    // Placed at DFF8:0 it covers DFF80h-DFFFFh and ends just below the chip.
    writeFile(folder / "page.bin", std::string(128, '\0'));
    const std::string bell = BANNER + "\n\a";
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"/C", "big.bin"},
         bell + "This version of Q24ROM only works with 128K or smaller BIOSs\n"},
        {{"/C", "ragged.bin"}, bell + "File is not a multiple of 128 bytes... aborting\n"},
        {{"/C", "64k.bin", "F000", "80"},
         bell + "File length + start address > 1M byte ... aborting\n"},
        {{"/C", "page.bin", "DFF8", "0"},
         bell + "File does not lie within the chip (E0000h-FFFFFh).\n"},
        {{"/C", "none.bin"}, bell + "none.bin not found... \n"},
        {{"/C", "page.bin", "7FFF", "0"}, "\nTarget address is not in BIOS area\n"},
        {{"/C", "page.bin", "F000", "8"}, "\nTarget address is not on a 128 byte boundary\n"},
        {{"/C", "page.bin", "F000h", "0"}, "\nCould not extract hex address variable\n"},
    };
    // A bad address argument is told without banner or bell, the other refusals with both.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Outcome o = q24rom(c.args);
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.exitCode, 2);
    }
}

TEST_P(Q24RomEndToEnd, IdentifyShowsTheRunningBiosAndTheFilesBlock) {
    const std::string bytes = chip();
    std::string newer = bytes;
    // Bytes 12h to 14h of the block give the revision: 1, 3 and a letter counted from a, where 1
    // is b.
    newer[0x1FF13] = 3;  // revision 1.3b
    newer[0x1FF14] = 1;
    std::string foreign(65536, '\x5A');
    // Lies 256 bytes before the end of the 64K file, where an image has its block. The signature
    // column shows the eight letters all the same, while the answer below it is no.
    foreign.replace(0xFF00, 9, std::string("TARV7Q24X"));  // no 00h after the eight
    writeFile(folder / "new.bin", newer);
    writeFile(folder / "foreign.bin", foreign);
    // 128 bytes cannot reach back to a block that starts 256 bytes before the end.
    writeFile(folder / "page.bin", std::string(128, '\0'));

    const std::string header = "            Running BIOS    File\n";
    const struct {
        std::vector<std::string> args;
        std::string out;
        int exit;
    } cases[] = {
        {{"/I"},
         "            Running BIOS\nSignature   TARV7Q24\nRevision    1.2a\n7Q24 BIOS   yes\n",
         0},
        {{"/i", "new.bin"},
         PROGRESS_128 + "\n" + header + "Signature   TARV7Q24        TARV7Q24\n" +
             "Revision    1.2a            1.3b\n7Q24 BIOS   yes             yes\n\n" +
             "File size is 20000H bytes\n" + sums(newer) + "new.bin: a 7Q24 BIOS image\n",
         0},
        // 5Ah bytes: revision 90.90 and the letter a + 5Ah, not printable.
        {{"/I", "foreign.bin"},
         PROGRESS_128.substr(0, PROGRESS_128.find("\rReading File: 72K")) + "\n" + header +
             "Signature   TARV7Q24        TARV7Q24\n" + "Revision    1.2a            90.90.\n" +
             "7Q24 BIOS   yes             no\n\n" + "File size is 10000H bytes\n" + sums(foreign) +
             "foreign.bin: not a 7Q24 BIOS image\n",
         1},
        {{"/I", "page.bin"}, "\n\aFile too short to hold an identification block.\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Outcome o = q24rom(c.args);
        EXPECT_EQ(o.out, BANNER + c.out) << o.err;
        EXPECT_EQ(o.exitCode, c.exit);
    }
    // Nothing but the ROM's bytes read: no port, no chipset change.
    ASSERT_EQ(cardsim({"set", "trace=on"}).exitCode, 0);
    // Run again with the trace on: the cases above checked the output, this one that /I without a
    // file reads only from FFF00h up and leaves ports, CR0 and interrupts alone.
    const Outcome plain = q24rom({"/I"});
    ASSERT_EQ(plain.exitCode, 0) << plain.out << plain.err;
    for (const std::string& line : trace()) {
        EXPECT_TRUE(line.rfind("rd FFF", 0) == 0) << line;
    }
}

}  // namespace
