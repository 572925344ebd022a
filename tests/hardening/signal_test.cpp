// Signals and faults at the moments that matter: a console break at each
// program's question and during a flash write, the process killed outright
// in the middle of a run, and a disk that fills up when the card is saved.
// Whatever happens, the card file loads afterwards and holds the state from
// before the run or a complete later one.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "card/card_state.h"
#include "card_checks.h"
#include "flash/expected_texts.h"
#include "setup/expected_texts.h"

namespace hardening {
namespace {

namespace fs = std::filesystem;

void pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// 128 KB of bytes that no page of the factory chip holds.
std::string fullImage() {
    std::string bytes(card::CHIP_SIZE, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = char(i * 13 + i / 128);
    }
    return bytes;
}

// The chip after `image` went in whole at E0000h.
std::vector<uint8_t> chipHolding(const std::string& image) {
    return std::vector<uint8_t>(image.begin(), image.end());
}

// BRENDAX or ZIRL (`path`: the host build's) as `build` runs it.
Launch program(const ProgramBuild& build, const char* path, std::vector<std::string> args) {
    Launch launch;
    launch.program = path;
    launch.args = std::move(args);
    return onBuild(build, launch);
}

using Files = std::vector<std::pair<std::string, std::string>>;

struct Fresh {
    TempFolder folder;
    card::CardState before;

    explicit Fresh(const Files& files = {}) {
        cardsim(folder, {"init"});
        for (const auto& [name, bytes] : files) {
            writeFile(folder / name, bytes);
        }
        before = *cardState(folder);
    }
};

class ConsoleBreak : public EachBuild<ProgramBuild> {};
INSTANTIATE_TEST_SUITE_P(Builds, ConsoleBreak, ::testing::ValuesIn(BUILDS), buildName);
class FullDisk : public EachBuild<ProgramBuild> {};
INSTANTIATE_TEST_SUITE_P(Builds, FullDisk, ::testing::ValuesIn(BUILDS), buildName);
class SuddenDeath : public EachBuild<ProgramBuild> {};
INSTANTIATE_TEST_SUITE_P(Builds, SuddenDeath, ::testing::ValuesIn(BUILDS), buildName);

TEST_P(ConsoleBreak, AtTheQuestionEndsWith255AndChangesNothing) {
    const std::string page(128, '\x5A');
    struct Case {
        const char* name;
        Launch launch;
        std::string prompt;
        int signal;
        std::string out;
    };
    const std::string brendaxOut = expected::BANNER + expected::LOADING + "\n" + expected::QUESTION;
    const std::string zirlOut = flash_test::BANNER +
                                "\nStart address is F0000H\nFile size is 00080H bytes\n"
                                "File checksum is 00002D00H\n" +
                                flash_test::PROMPT;
    const std::vector<Case> cases = {
        {"BRENDAX, SIGINT", program(build(), BRENDAX_PATH, {"s.set"}), "(Y/[N]) -> ", SIGINT,
         brendaxOut},
        {"BRENDAX, SIGTERM", program(build(), BRENDAX_PATH, {"s.set"}), "(Y/[N]) -> ", SIGTERM,
         brendaxOut},
        {"ZIRL, SIGINT", program(build(), ZIRL_PATH, {"F000", "0", "p.img"}), "y/(n)? ", SIGINT,
         zirlOut},
        {"ZIRL, SIGTERM", program(build(), ZIRL_PATH, {"F000", "0", "p.img"}), "y/(n)? ", SIGTERM,
         zirlOut},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        Fresh card({{"s.set", "usb_enable: off\nvideo_enable: off\n"}, {"p.img", page}});
        c.launch.keepInputOpen = true;
        Child child(card.folder, c.launch);
        ASSERT_TRUE(child.waitForOutput(c.prompt));
        child.signal(c.signal);
        const Outcome o = child.wait();
        EXPECT_EQ(o.exitCode, 255);
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.err, "");
        EXPECT_TRUE(*cardState(card.folder) == card.before);
    }
}

TEST_P(ConsoleBreak, DuringAFlashWriteIsHeldBackAndTheWriteCompletes) {
    const std::string image = fullImage();
    Fresh card({{"full.img", image}});
    Launch launch = program(build(), ZIRL_PATH, {"E000", "0", "full.img"});
    launch.keepInputOpen = true;
    Child child(card.folder, launch);
    ASSERT_TRUE(child.waitForOutput("y/(n)? "));
    child.type("y\n");
    ASSERT_TRUE(child.waitForInputTaken());
    // Breaks keep coming while the pages are written, with interrupts off.
    const fs::path cardFile = card.folder / card::CARD_FILE_NAME;
    const auto savedBefore = fs::last_write_time(cardFile);
    for (int i = 0; i < 200 && fs::last_write_time(cardFile) == savedBefore; ++i) {
        child.signal(i % 2 == 0 ? SIGINT : SIGTERM);
        pause(5);
    }
    const Outcome o = child.wait();
    EXPECT_EQ(o.exitCode, 0);  // the operator's reset after the completion signal
    EXPECT_TRUE(o.out.ends_with(flash_test::PROMPT));
    const card::CardState after = *cardState(card.folder);
    EXPECT_EQ(after.chip.contents, chipHolding(image));
    EXPECT_EQ(after.recorded, card.before.recorded);
}

// Kills at each save of a run, before it writes and once it is in place:
// the card then holds what the save before left (the card from before the
// run for the first) or what this save left. `reference` is the run to its
// end in a folder of its own, and `fresh` makes the folder of each kill.
template <typename MakeFresh>
void expectEachKillLeavesTheLastSave(const SavedRun& reference, const MakeFresh& fresh,
                                     const Launch& launch) {
    for (const SaveStop& stop : eachSaveStop(reference.saves.size())) {
        SCOPED_TRACE("killed " + nameOf(stop));
        auto card = fresh();
        const SavedRun killed = runToSave(card->folder, launch, stop);
        ASSERT_TRUE(killed.stopped);
        EXPECT_EQ(killed.outcome.signal, SIGKILL);
        const card::CardState& expected =
            stop.kind == SaveStop::AfterRename ? reference.saves[std::size_t(stop.save - 1)]
            : stop.save == 1                   ? card->before
                                               : reference.saves[std::size_t(stop.save - 2)];
        const std::optional<card::CardState> after = cardState(card->folder);
        ASSERT_TRUE(after.has_value());
        EXPECT_TRUE(*after == expected);
        EXPECT_EQ(cardsim(card->folder, {"show"}).exitCode, 0);
    }
}

TEST_P(SuddenDeath, KillDuringA128KWriteLeavesTheChipAsBeforeOrWhole) {
    const std::string image = fullImage();
    const std::vector<uint8_t> written = chipHolding(image);
    auto fresh = [&] { return std::make_unique<Fresh>(Files{{"full.img", image}}); };
    Launch launch = program(build(), ZIRL_PATH, {"E000", "0", "full.img"});
    launch.input = "y\n";
    auto first = fresh();
    const SavedRun reference = runToSave(first->folder, launch);
    ASSERT_EQ(reference.outcome.exitCode, 0);
    ASSERT_FALSE(reference.saves.empty());
    // No save ever holds part of the image.
    for (const card::CardState& saved : reference.saves) {
        EXPECT_TRUE(saved.chip.contents == first->before.chip.contents ||
                    saved.chip.contents == written);
    }
    EXPECT_EQ(reference.saves.back().chip.contents, written);
    expectEachKillLeavesTheLastSave(reference, fresh, launch);
}
// A file that sets every item away from the factory's value, many times over.
std::string everyItemMany() {
    const std::string once =
        "serial_console_enable: on\nserial_console_baud: 19200\nlocal_com_port_a: secondary\n"
        "local_com_port_b: off\nlocal_lpt_port: 278h\nkeyboard_test: off\nkeyboard_lock: on\n"
        "user_information: \"kill test\"\nfloppy_setup: a_only\n"
        "ide_drive_check: master_and_slave\nide_drive_check_secondary: master\n"
        "video_memory_allocation: 2048\nvideo_enable: off\nusb_enable: off\nide_boot_swap: yes\n";
    std::string text;
    for (int i = 0; i < 700; ++i) {
        text += once;
    }
    return text;
}

TEST_P(SuddenDeath, KillDuringABrendaxRunLeavesTheSetupAsBeforeOrStoredWhole) {
    const std::string text = everyItemMany();
    auto fresh = [&] { return std::make_unique<Fresh>(Files{{"s.set", text}}); };
    const Launch launch = program(build(), BRENDAX_PATH, {"/q", "s.set"});
    auto first = fresh();
    const SavedRun reference = runToSave(first->folder, launch);
    ASSERT_EQ(reference.outcome.exitCode, 0);
    ASSERT_FALSE(reference.saves.empty());
    const card::CardState& stored = reference.saves.back();
    ASSERT_FALSE(stored.recorded == first->before.recorded);
    // A save holds the setup from before the run or the whole store, and
    // never touches the setup in use.
    for (const card::CardState& saved : reference.saves) {
        EXPECT_TRUE(saved.recorded == first->before.recorded || saved.recorded == stored.recorded);
        EXPECT_TRUE(saved.inUse == first->before.inUse);
    }
    expectEachKillLeavesTheLastSave(reference, fresh, launch);
}

TEST_P(SuddenDeath, AStoreAnsweredIsNotLostWhenTheRunIsKilledAfterIt) {
    Fresh card(Files{{"s.set", "usb_enable: off\n"}});
    const Launch launch = program(build(), BRENDAX_PATH, {"/q", "s.set"});
    card::CardState expected = card.before;
    expected.recorded.values[rom::USB_ENABLE_ITEM] = 0;
    // The save of the store is the first that holds it.
    std::size_t store = 0;
    {
        Fresh reference(Files{{"s.set", "usb_enable: off\n"}});
        const SavedRun run = runToSave(reference.folder, launch);
        ASSERT_EQ(run.outcome.exitCode, 0);
        while (store < run.saves.size() && !(run.saves[store].recorded == expected.recorded)) {
            ++store;
        }
        ASSERT_LT(store, run.saves.size());
    }
    const SavedRun killed =
        runToSave(card.folder, launch, SaveStop{SaveStop::AfterRename, int(store + 1)});
    ASSERT_TRUE(killed.stopped);
    EXPECT_EQ(killed.outcome.signal, SIGKILL);
    EXPECT_TRUE(*cardState(card.folder) == expected);
    EXPECT_EQ(cardsim(card.folder, {"get", "last.exit"}).out, "not ended\n");
    EXPECT_NE(cardsim(card.folder, {"show"}).out.find("Last run    BRENDAX, not ended, "),
              std::string::npos);
}

// What cardsim tells of the last run: the program, and its bus accesses and
// setup-service calls counted twice, once as the card records them and once
// in the run's trace. Of one run as of one save, the two agree.
struct Told {
    std::string program;
    uint64_t bus = 0;
    uint64_t calls = 0;
    uint64_t tracedBus = 0;
    uint64_t tracedCalls = 0;
};

Told told(const TempFolder& folder) {
    Told t;
    t.program = cardsim(folder, {"get", "last.program"}).out;
    t.bus = std::stoull("0" + cardsim(folder, {"get", "last.bus"}).out);
    std::istringstream log(cardsim(folder, {"log"}).out);
    for (std::string line; std::getline(log, line);) {
        uint64_t more = 0;
        t.calls += std::sscanf(line.c_str(), "... and %llu more calls",
                               reinterpret_cast<unsigned long long*>(&more)) == 1
                       ? more
                       : 1;
    }
    const Outcome trace = cardsim(folder, {"trace"});
    EXPECT_EQ(trace.exitCode, 0) << trace.err;
    std::istringstream lines(trace.out);
    for (std::string line; std::getline(lines, line);) {
        std::size_t times = line.rfind(" x");
        uint64_t count = times == std::string::npos ? 1 : std::stoull(line.substr(times + 2));
        std::string kind = line.substr(0, line.find(' '));
        if (kind == "call") {
            t.tracedCalls += count;
        } else if (kind == "in" || kind == "out" || kind == "rd" || kind == "wr") {
            t.tracedBus += count;
        }
    }
    return t;
}

// The card's record and its trace tell of one run as of one save; returns
// that run's program.
std::string expectOneRun(const TempFolder& folder) {
    const Told t = told(folder);
    EXPECT_EQ(t.tracedBus, t.bus) << t.program;
    EXPECT_EQ(t.tracedCalls, t.calls) << t.program;
    const std::string program = t.program.substr(0, t.program.find('\n'));
    const std::string show = cardsim(folder, {"show"}).out;
    // A run killed after its store never ended; one that ended has its exit code.
    const std::string ending =
        cardsim(folder, {"get", "last.exit"}).out == "not ended\n" ? ", not ended, " : ", exit ";
    EXPECT_NE(show.find("Last run    " + program + ending), std::string::npos) << show;
    EXPECT_NE(show.find(" us, " + std::to_string(t.bus) + " bus accesses, " +
                        std::to_string(t.calls) + " service calls"),
              std::string::npos)
        << show;
    return program;
}

// With the trace on, a killed run leaves the previous run's record and trace,
// or its own as of its last save: never one run's record with another's trace.
// `launch` runs in the folder that `fresh` makes, after `first`; `fresh`
// gives the folder and the first run's program.
template <typename MakeFresh, typename Check>
void expectEachKillLeavesOneRunsRecordAndTrace(const MakeFresh& fresh, const Launch& launch,
                                               const std::string& name, const Check& check) {
    std::size_t saves = 0;
    {
        auto card = fresh();
        const SavedRun reference = runToSave(card->folder, launch);
        saves = reference.saves.size();
        ASSERT_GT(saves, 0u);
        EXPECT_EQ(expectOneRun(card->folder), name);
    }
    for (const SaveStop& stop : eachSaveStop(saves)) {
        SCOPED_TRACE("killed " + nameOf(stop));
        auto card = fresh();
        const std::string firstProgram = expectOneRun(card->folder);
        ASSERT_TRUE(runToSave(card->folder, launch, stop).stopped);
        const std::string program = expectOneRun(card->folder);
        EXPECT_EQ(program,
                  stop.kind == SaveStop::BeforeWrite && stop.save == 1 ? firstProgram : name);
        check(stop, card->folder);
    }
}

TEST_P(SuddenDeath, KillDuringATracedZirlWriteLeavesOneRunsRecordAndTrace) {
    const std::string image = fullImage().substr(0, 16384);
    auto fresh = [&] {
        auto card =
            std::make_unique<Fresh>(Files{{"s.set", "usb_enable: off\n"}, {"part.img", image}});
        cardsim(card->folder, {"set", "trace=on"});
        EXPECT_EQ(run(card->folder, program(build(), BRENDAX_PATH, {"/q", "s.set"})).exitCode, 0);
        return card;
    };
    Launch launch = program(build(), ZIRL_PATH, {"F000", "0", "part.img"});
    launch.input = "y\n";
    expectEachKillLeavesOneRunsRecordAndTrace(fresh, launch, "ZIRL",
                                              [](const SaveStop&, const TempFolder&) {});
}

TEST_P(SuddenDeath, KillDuringATracedBrendaxRunBeforeOrAfterItsStore) {
    auto fresh = [&] {
        auto card = std::make_unique<Fresh>(
            Files{{"first.set", "usb_enable: off\n"}, {"s.set", everyItemMany()}});
        cardsim(card->folder, {"set", "trace=on"});
        EXPECT_EQ(run(card->folder, program(build(), BRENDAX_PATH, {"/q", "first.set"})).exitCode,
                  0);
        return card;
    };
    // The first run's four calls until the second's first save, then all of
    // the second's, stored.
    const uint64_t firstCalls = [&] { return told(fresh()->folder).calls; }();
    expectEachKillLeavesOneRunsRecordAndTrace(
        fresh, program(build(), BRENDAX_PATH, {"/q", "s.set"}), "BRENDAX",
        [&](const SaveStop& stop, const TempFolder& folder) {
            const bool first = stop.kind == SaveStop::BeforeWrite && stop.save == 1;
            EXPECT_EQ(told(folder).calls, first ? firstCalls : 3 + 700 * 15);
        });
}

TEST_P(FullDisk, ASaveThatDoesNotFitTellsTheUserAndKeepsTheOldCard) {
    struct Case {
        const char* name;
        Launch launch;
        std::string out;
        std::string err;
        int exitCode;
    };
    const std::string noRoom = "7q24.card: cannot save the card: File too large\n";
    std::vector<Case> cases = {
        // The store's save fails, so the store fails; the save at the end too.
        {"BRENDAX store", program(build(), BRENDAX_PATH, {"/q", "s.set"}),
         expected::BANNER + expected::LOADING + "\n\nSaving setup parameters...",
         noRoom + "\n\aUnable to update setup information.\n" + noRoom, 16},
        // The page is written, but the card that holds it can't be saved.
        {"ZIRL write", program(build(), ZIRL_PATH, {"F000", "0", "p.img"}),
         flash_test::BANNER +
             "\nStart address is F0000H\nFile size is 00080H bytes\n"
             "File checksum is 00002D00H\n" +
             flash_test::PROMPT,
         noRoom, 74},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        Fresh card({{"s.set", "usb_enable: off\n"}, {"p.img", std::string(128, '\x5A')}});
        const std::string bytesBefore = cardBytes(card.folder);
        c.launch.input = "y\n";
        c.launch.fileSizeLimit = 65536;  // the card file needs twice that
        const Outcome o = run(card.folder, c.launch);
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.err, c.err);
        EXPECT_EQ(o.exitCode, c.exitCode);
        EXPECT_EQ(cardBytes(card.folder), bytesBefore);
        for (const auto& entry : fs::directory_iterator(card.folder.path)) {
            EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos)
                << entry.path();
        }
    }
}

// The trace may grow past what the disk takes: the run goes on without it,
// with the output and exit code of a run without the trace, and the card
// says why the trace was lost.
TEST_P(FullDisk, ATraceThatDoesNotFitIsLostAndTheRunGoesOn) {
    const std::string image = fullImage().substr(0, 16384);
    Launch launch = program(build(), ZIRL_PATH, {"F000", "0", "part.img"});
    launch.input = "y\n";
    launch.fileSizeLimit = 1 << 20;  // the card fits, the trace of 128 pages does not
    Fresh plain({{"part.img", image}});
    const Outcome expected = run(plain.folder, launch);
    ASSERT_EQ(expected.exitCode, 0);
    Fresh card({{"part.img", image}});
    cardsim(card.folder, {"set", "trace=on"});
    const Outcome o = run(card.folder, launch);
    EXPECT_EQ(o.exitCode, expected.exitCode);
    EXPECT_EQ(o.out, expected.out);
    EXPECT_EQ(o.err, expected.err);
    EXPECT_EQ(cardState(card.folder)->chip.contents, cardState(plain.folder)->chip.contents);
    const Outcome trace = cardsim(card.folder, {"trace"});
    EXPECT_EQ(trace.exitCode, 1);
    EXPECT_EQ(trace.out, "");
    EXPECT_EQ(trace.err,
              "cardsim: the trace of the last run was lost: 7q24.card.trace.1 cannot be written: "
              "File too large\n");
    EXPECT_FALSE(fs::exists(card.folder / "7q24.card.trace.1"));  // nothing half kept
}

}  // namespace
}  // namespace hardening
