// Cards named by Q24_CARD instead of the folder's 7q24.card: several cards
// prepared and written from one folder, each with its own lock and trace;
// one card under two names shares one lock; a path that can be no card is
// refused before anything is made beside it; a card saved before the traces
// were named after their card still shows its trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "card_checks.h"
#include "flash/expected_texts.h"
#include "rom/setup_items.h"

namespace hardening {
namespace {

namespace fs = std::filesystem;

Launch named(Launch launch, const std::string& card) {
    launch.environment.push_back({"Q24_CARD", card});
    return launch;
}

Launch program(const ProgramBuild& build, const char* path, std::vector<std::string> args,
               const std::string& card) {
    Launch launch;
    launch.program = path;
    launch.args = std::move(args);
    return named(onBuild(build, launch), card);
}

Outcome cardsimOn(const TempFolder& folder, const std::string& card,
                  const std::vector<std::string>& args) {
    Launch launch;
    launch.program = CARDSIM_PATH;
    launch.args = args;
    return run(folder, named(launch, card));
}

// The names in `folder` and below it, as paths relative to it.
std::vector<std::string> namesIn(const TempFolder& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder.path)) {
        names.push_back(fs::relative(entry.path(), folder.path).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class NamedCard : public EachBuild<ProgramBuild> {};
INSTANTIATE_TEST_SUITE_P(Builds, NamedCard, ::testing::ValuesIn(BUILDS), buildName);

// Three traced cards, two of them side by side in one folder, prepared and
// written in turn from one working folder: each run changes its own card and
// trace and nothing else, and no card of the working folder's own is made.
// Each card's files are its own by their whole name, not by how it begins.
TEST_P(NamedCard, CardsPreparedAndWrittenInALoopFromOneFolder) {
    TempFolder work;
    fs::create_directory(work / "fleet");
    // The second card's name begins as the third's save temporaries do.
    const std::vector<std::string> cards = {"a.card", work.path / "fleet/b.card.tmp1.card",
                                            "fleet/b.card"};
    struct Kept {
        std::string card;
        std::string trace;
    };
    std::vector<Kept> kept;
    for (std::size_t i = 0; i < cards.size(); ++i) {
        const std::string& card = cards[i];
        SCOPED_TRACE(card);
        ASSERT_EQ(cardsimOn(work, card, {"init"}).exitCode, 0);
        ASSERT_EQ(cardsimOn(work, card, {"set", "trace=on", "reset-after-signal=0"}).exitCode, 0);
        const std::string image(128, char('A' + i));
        writeFile(work / "p.img", image);
        Launch zirl = program(build(), ZIRL_PATH, {"F000", "0", "p.img"}, card);
        zirl.input = "y\n";
        const Outcome o = run(work, zirl);
        EXPECT_EQ(o.exitCode, 0) << o.err;

        const std::string cardFile = (work.path / card).string();  // an absolute one as it is
        EXPECT_EQ(cardsimOn(work, card, {"flash", "verify", "p.img", "F000", "0"}).out,
                  "identical\n");
        const Outcome trace = cardsimOn(work, card, {"trace"});
        EXPECT_EQ(trace.exitCode, 0) << trace.err;
        EXPECT_NE(trace.out.find(std::string("wr F0000 4") + char('1' + i) + "\n"),
                  std::string::npos);
        EXPECT_TRUE(trace.out.ends_with("reset\n"));
        EXPECT_EQ(trace.out, readFile(cardFile + ".trace.1"));
        kept.push_back({readFile(cardFile), readFile(cardFile + ".trace.1")});
    }
    for (std::size_t i = 0; i < cards.size(); ++i) {
        const std::string cardFile = (work.path / cards[i]).string();
        EXPECT_EQ(readFile(cardFile), kept[i].card) << cards[i];
        EXPECT_EQ(readFile(cardFile + ".trace.1"), kept[i].trace) << cards[i];
    }
    EXPECT_EQ(namesIn(work),
              (std::vector<std::string>{"a.card", "a.card.lock", "a.card.trace.1", "child.err",
                                        "child.out", "fleet", "fleet/b.card", "fleet/b.card.lock",
                                        "fleet/b.card.tmp1.card", "fleet/b.card.tmp1.card.lock",
                                        "fleet/b.card.tmp1.card.trace.1", "fleet/b.card.trace.1",
                                        "p.img"}));
    // An empty Q24_CARD is no name: the folder's own card.
    EXPECT_EQ(cardsimOn(work, "", {"init"}).exitCode, 0);
    EXPECT_TRUE(fs::exists(work / card::CARD_FILE_NAME));
}

// A program holds the card while it waits at its question; a second one on
// the same card, named the same or through another link, waits for it, then
// runs, and both runs' work is on the card. The lock is the card file's own.
TEST_P(NamedCard, ASecondProgramOnTheSameCardWaits) {
    struct Case {
        const char* name;
        const char* first;
        const char* second;
    } cases[] = {
        {"one name", "store/x.card", "store/x.card"},
        {"two links", "one.card", "links/two.card"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder work;
        fs::create_directory(work / "store");
        fs::create_directory(work / "links");
        fs::create_symlink("store/x.card", work / "one.card");
        fs::create_symlink("../store/x.card", work / "links/two.card");
        ASSERT_EQ(cardsimOn(work, c.first, {"init"}).exitCode, 0);
        writeFile(work / "p.img", std::string(128, '\x5A'));
        writeFile(work / "s.set", "usb_enable: off\n");

        Launch zirl = program(build(), ZIRL_PATH, {"F000", "FF80", "p.img"}, c.first);
        zirl.keepInputOpen = true;
        zirl.tag = "zirl";
        Child first(work, zirl);
        ASSERT_TRUE(first.waitForOutput(flash_test::PROMPT));
        Launch brendax = program(build(), BRENDAX_PATH, {"/q", "s.set"}, c.second);
        brendax.tag = "brendax";
        Child second(work, brendax);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        first.type("y\n");
        first.endInput();
        EXPECT_EQ(first.wait().exitCode, 0);
        const Outcome o = second.wait();
        EXPECT_EQ(o.exitCode, 0) << o.err;

        card::CardState after;
        std::string problem;
        ASSERT_EQ(card::loadCardFile((work / "store/x.card").string(), after, problem),
                  card::LoadResult::Loaded);
        EXPECT_EQ(after.recorded.values[rom::USB_ENABLE_ITEM], 0);
        EXPECT_EQ(after.last.program, "BRENDAX");
        EXPECT_EQ(cardsimOn(work, c.second, {"flash", "verify", "p.img", "F000", "FF80"}).out,
                  "identical\n");
        EXPECT_TRUE(fs::exists(work / "store/x.card.lock"));
        EXPECT_FALSE(fs::exists(work / "one.card.lock"));
        EXPECT_FALSE(fs::exists(work / "links/two.card.lock"));
        EXPECT_TRUE(fs::is_symlink(work / "one.card"));
    }
}

// A path that can be no card file is refused as a card that can't be
// opened: by the programs before they print anything, and by cardsim, init
// too; nothing is made beside it, and the message begins with the path as
// the user gave it.
TEST_P(NamedCard, APathThatCanBeNoCardIsRefused) {
    struct Case {
        const char* name;
        std::string card;
        std::string err;
    } cases[] = {
        {"a folder", "fleet", "fleet: not a regular file\n"},
        {"a folder's path", "fleet/", "fleet/: not a regular file\n"},
        {"a folder not there", "new/", "new/: not a regular file\n"},
        {"a folder that is not there", "missing/x.card",
         "missing/x.card: the card's folder cannot be reached: No such file or directory\n"},
        {"through a file", "p.img/x.card", "p.img/x.card: cannot be opened: Not a directory\n"},
        {"control characters", "\x1b[2J/x.card",
         "\\x1B[2J/x.card: the card's folder cannot be reached: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder work;
        fs::create_directory(work / "fleet");
        writeFile(work / "p.img", std::string(128, '\x5A'));
        const std::vector<std::string> before = namesIn(work);

        Launch zirl = program(build(), ZIRL_PATH, {"F000", "FF80", "p.img"}, c.card);
        zirl.input = "y\n";
        zirl.tag = "/tmp/q24-" + std::to_string(::getpid()) + "-child";  // outside the folder
        const Outcome o = run(work, zirl);
        EXPECT_EQ(o.exitCode, 69);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, c.err);
        fs::remove(zirl.tag + ".out");
        fs::remove(zirl.tag + ".err");
        EXPECT_EQ(namesIn(work), before);

        for (const std::vector<std::string>& words :
             std::vector<std::vector<std::string>>{{"show"}, {"init"}, {"init", "--force"}}) {
            Launch launch;
            launch.program = CARDSIM_PATH;
            launch.args = words;
            launch.tag = zirl.tag;
            const Outcome s = run(work, named(launch, c.card));
            EXPECT_EQ(s.exitCode, 69) << words.size();
            EXPECT_EQ(s.err, c.err) << words.size();
            fs::remove(zirl.tag + ".out");
            fs::remove(zirl.tag + ".err");
        }
        EXPECT_EQ(namesIn(work), before);
    }
}

// A card saved before the traces were named after their card names
// 7q24.trace.1: cardsim still shows that trace, and the card's next traced
// run writes its own trace file and removes the old one.
TEST_P(NamedCard, ACardThatNamesAnOldTraceFileIsRead) {
    TempFolder work;
    fs::create_directory(work / "old");
    card::CardState s = card::factoryCard();
    s.trace = true;
    s.last.program = "ZIRL";
    s.last.trace = {"7q24.trace.1", 13, "reset\n", ""};
    std::string problem;
    ASSERT_EQ(card::saveCardFile((work / "old/7q24.card").string(), s, problem), 0) << problem;
    writeFile(work / "old/7q24.trace.1", "in 040 -> 00\n");
    const Outcome old = cardsimOn(work, "old/7q24.card", {"trace"});
    EXPECT_EQ(old.exitCode, 0) << old.err;
    EXPECT_EQ(old.out, "in 040 -> 00\nreset\n");

    writeFile(work / "s.set", "usb_enable: off\n");
    const Outcome o = run(work, program(build(), BRENDAX_PATH, {"/q", "s.set"}, "old/7q24.card"));
    EXPECT_EQ(o.exitCode, 0) << o.err;
    const Outcome trace = cardsimOn(work, "old/7q24.card", {"trace"});
    EXPECT_EQ(trace.exitCode, 0) << trace.err;
    EXPECT_EQ(trace.out, readFile(work / "old/7q24.card.trace.1"));
    EXPECT_NE(trace.out.find("call F000:FFE6"), std::string::npos);
    EXPECT_FALSE(fs::exists(work / "old/7q24.trace.1"));
}

}  // namespace
}  // namespace hardening
