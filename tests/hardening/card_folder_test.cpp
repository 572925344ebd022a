// The card among the files around it: one card reached through two links
// has one lock; the save's temporary names hold nothing of their own; the
// lock and the trace never take a closed standard stream's place; a folder
// that would refuse the save refuses the run at its start; a trace that
// fills the disk is lost, never the card's save.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "card/card_state.h"
#include "card_checks.h"
#include "flash/expected_texts.h"
#include "rom/setup_items.h"

namespace hardening {
namespace {

namespace fs = std::filesystem;

Launch program(const ProgramBuild& build, const char* path, std::vector<std::string> args) {
    Launch launch;
    launch.program = path;
    launch.args = std::move(args);
    return onBuild(build, launch);
}

// The card the folder's file leads to, with the USB item as it is recorded.
int recordedUsb(const TempFolder& folder) {
    return std::stoi(
        "0" + cardsim(folder, {"get", "recorded." + std::to_string(rom::USB_ENABLE_ITEM)}).out);
}

std::vector<std::string> temporaries(const TempFolder& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path)) {
        std::string name = entry.path().filename().string();
        if (name.find(".tmp") != std::string::npos) {
            names.push_back(name);
        }
    }
    return names;
}

class CardFolder : public EachBuild<ProgramBuild> {};
INSTANTIATE_TEST_SUITE_P(Builds, CardFolder, ::testing::ValuesIn(BUILDS), buildName);

// Folders A and B each hold a link to the one card in `shared`: a store made
// from B while ZIRL holds the card from A waits for it and then survives.
TEST_P(CardFolder, OneCardReachedThroughTwoLinksHasOneLock) {
    TempFolder shared;
    TempFolder a;
    TempFolder b;
    cardsim(shared, {"init"});
    cardsim(shared, {"set", "trace=on"});
    fs::create_symlink(shared / card::CARD_FILE_NAME, a / card::CARD_FILE_NAME);
    fs::create_symlink(shared / card::CARD_FILE_NAME, b / card::CARD_FILE_NAME);
    writeFile(a / "p.img", std::string(128, '\x5A'));
    writeFile(b / "s.set", "usb_enable: off\n");

    Launch zirl = program(build(), ZIRL_PATH, {"F000", "FF80", "p.img"});
    zirl.keepInputOpen = true;
    Child first(a, zirl);
    ASSERT_TRUE(first.waitForOutput(flash_test::PROMPT));
    Child second(b, program(build(), BRENDAX_PATH, {"/q", "s.set"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    first.type("y\n");
    first.endInput();
    EXPECT_EQ(first.wait().exitCode, 0);
    EXPECT_EQ(second.wait().exitCode, 0);

    EXPECT_EQ(recordedUsb(shared), 0);
    EXPECT_EQ(cardsim(shared, {"get", "last.program"}).out, "BRENDAX\n");
    const Outcome trace = cardsim(a, {"trace"});
    EXPECT_EQ(trace.exitCode, 0) << trace.err;
    EXPECT_NE(trace.out.find("call F000:"), std::string::npos);
    EXPECT_TRUE(fs::exists(shared / card::CARD_LOCK_NAME));
    EXPECT_FALSE(fs::exists(a / card::CARD_LOCK_NAME));
    EXPECT_FALSE(fs::exists(b / card::CARD_LOCK_NAME));
    EXPECT_TRUE(fs::is_symlink(a / card::CARD_FILE_NAME));
}

// Links planted at the names a save of this process could take, and a whole
// temporary file that a killed run left: the save writes through none of
// them, and the next run removes them.
TEST_P(CardFolder, TemporaryNamesHoldNothingOfTheirOwn) {
    TempFolder folder;
    TempFolder elsewhere;
    cardsim(folder, {"init"});
    writeFile(folder / "s.set", "usb_enable: off\n");
    writeFile(elsewhere / "victim", "precious");
    const std::string card = cardBytes(folder);
    writeFile(folder / "7q24.card.tmp4242", card);

    Launch launch = program(build(), BRENDAX_PATH, {"/q", "s.set"});
    launch.traced = true;
    Child child(folder, launch);
    const std::string pid = std::to_string(child.pid());
    for (const std::string& name : {".tmp" + pid, ".tmp" + pid + ".0", ".tmp" + pid + ".1"}) {
        fs::create_symlink(elsewhere / "victim", folder / (card::CARD_FILE_NAME + name));
    }
    const Outcome o = child.traceReads([](pid_t, int) {});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(readFile(elsewhere / "victim"), "precious");
    EXPECT_FALSE(fs::is_symlink(folder / card::CARD_FILE_NAME));
    EXPECT_EQ(recordedUsb(folder), 0);
    EXPECT_EQ(temporaries(folder), std::vector<std::string>{});
}

// A closed standard output or error: the program's writes there fail (101),
// and none of its text goes into the card's files.
TEST_P(CardFolder, AClosedStandardStreamIsAWriteThatFails) {
    for (int stream : {1, 2}) {
        for (bool traced : {false, true}) {
            SCOPED_TRACE((stream == 1 ? ">&-" : "2>&-") + std::string(traced ? " traced" : ""));
            TempFolder folder;
            cardsim(folder, {"init"});
            if (traced) {
                cardsim(folder, {"set", "trace=on"});
            }
            // Standard output takes the banner; standard error the line's message.
            writeFile(folder / "s.set", stream == 1 ? "usb_enable: off\n"
                                                    : "usb_enable: off\nserial_console_baud: x\n");
            Launch launch = program(build(), BRENDAX_PATH, {"/q", "s.set"});
            launch.closedStream = stream;
            const Outcome o = run(folder, launch);
            EXPECT_EQ(o.exitCode, 101);
            EXPECT_EQ(cardsim(folder, {"get", "last.exit"}).out, "101\n");
            EXPECT_EQ(readFile(folder / card::CARD_LOCK_NAME), "");
            const Outcome trace = cardsim(folder, {"trace"});
            EXPECT_EQ(trace.exitCode, 0) << trace.err;
            EXPECT_EQ(trace.out.find("BRENDAX"), std::string::npos);  // the banner
            EXPECT_EQ(trace.out.find("Line "), std::string::npos);    // the line's message
        }
    }
}

// A card whose folder would refuse the save at the end is refused before
// the program starts: before ZIRL asks, and so before the chip is written.
TEST_P(CardFolder, AFolderThatWouldRefuseTheSaveRefusesTheRun) {
    struct Case {
        const char* name;
        mode_t folderMode;
        std::string err;
    };
    const Case cases[] = {
        {"read-only folder, lock present", 0555, "7q24.card: the card's folder is read-only\n"},
        {"another user's card in a sticky folder", 01777,
         "7q24.card: the card file is another user's, in a sticky folder\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if ((c.folderMode & S_ISVTX) != 0 && ::geteuid() != 0) {
            GTEST_SKIP() << "another user's card takes root to make";
        }
        TempFolder folder;
        cardsim(folder, {"init"});
        writeFile(folder / "p.img", std::string(128, '\x5A'));
        ::chmod((folder / card::CARD_FILE_NAME).c_str(), 0666);
        ::chmod((folder / card::CARD_LOCK_NAME).c_str(), 0666);
        ::chmod((folder / "p.img").c_str(), 0644);
        ::chmod(folder.path.c_str(), c.folderMode);
        const std::string before = cardBytes(folder);
        Launch launch = program(build(), ZIRL_PATH, {"F000", "FF80", "p.img"});
        launch.input = "y\n";
        launch.asNobody = true;
        launch.tag = "/tmp/q24-" + std::to_string(::getpid()) + "-child";  // outside the folder
        const Outcome o = run(folder, launch);
        ::chmod(folder.path.c_str(), 0755);
        EXPECT_EQ(o.exitCode, 69);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, c.err);
        EXPECT_EQ(cardBytes(folder), before);
        fs::remove(launch.tag + ".out");
        fs::remove(launch.tag + ".err");
    }
}

// A folder that is a small filesystem of its own, in a mount namespace of
// the test's process (and so of its children); gone with the test. It takes
// root (a user namespace would change the user of the tests that follow).
struct SmallDisk {
    TempFolder folder;
    bool mounted = false;

    explicit SmallDisk(const char* size) {
        if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0) {
            return;
        }
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
        mounted = ::mount("q24-test", folder.path.c_str(), "tmpfs", 0,
                          ("size=" + std::string(size)).c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted) {
            ::umount2(folder.path.c_str(), MNT_DETACH);
        }
    }
};

// The card, the image and the save's temporary fit on the disk; the trace
// of the 16 KB write (some 20 MB) does not, and fills it.
TEST_P(CardFolder, ATraceThatFillsTheDiskIsLostAndTheCardSaved) {
    const std::string image(16384, '\x3C');
    Launch launch = program(build(), ZIRL_PATH, {"F000", "0", "part.img"});
    launch.input = "y\n";
    TempFolder plain;
    cardsim(plain, {"init"});
    writeFile(plain / "part.img", image);
    const Outcome expected = run(plain, launch);
    ASSERT_EQ(expected.exitCode, 0) << expected.err;

    SmallDisk disk("512k");
    if (!disk.mounted) {
        GTEST_SKIP() << "a small filesystem takes root to mount";
    }
    cardsim(disk.folder, {"init"});
    cardsim(disk.folder, {"set", "trace=on"});
    writeFile(disk.folder / "part.img", image);
    const Outcome o = run(disk.folder, launch);
    EXPECT_EQ(o.exitCode, expected.exitCode);
    EXPECT_EQ(o.out, expected.out);
    EXPECT_EQ(o.err, expected.err);
    EXPECT_EQ(cardState(disk.folder)->chip.contents, cardState(plain)->chip.contents);
    const Outcome trace = cardsim(disk.folder, {"trace"});
    EXPECT_EQ(trace.exitCode, 1);
    EXPECT_EQ(trace.err,
              "cardsim: the trace of the last run was lost: 7q24.card.trace.1 cannot be written: "
              "No space left on device\n");
    EXPECT_FALSE(fs::exists(disk.folder / "7q24.card.trace.1"));
}

}  // namespace
}  // namespace hardening
