// A run saves its card at a store and again at its end. The second save is
// skipped only while the file holds exactly what the first one wrote;
// anything else is written out as always.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include "card/card_file.h"
#include "support/temp_folder.h"

namespace {

ino_t inodeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_ino;
}

TEST(CardSave, TheSameBytesAgainAreNotRewrittenAnythingElseIs) {
    struct Case {
        const char* name;
        // What happens between the first save and the second.
        std::function<void(const std::string& path, card::CardState& s)> between;
        bool rewritten;
    };
    const Case cases[] = {
        {"nothing", [](const std::string&, card::CardState&) {}, false},
        {"the run's exit code", [](const std::string&, card::CardState& s) { s.last.exitCode = 3; },
         true},
        {"a byte of the chip",
         [](const std::string&, card::CardState& s) { s.chip.contents[77] = 0x00; }, true},
        {"the file replaced by another card",
         [](const std::string& path, card::CardState&) {
             std::string problem;
             ASSERT_EQ(card::saveCardFile(path, card::factoryCard(), problem), 0) << problem;
         },
         true},
        // Same length as before: only the file's bytes tell the difference.
        {"the file's checksum field damaged",
         [](const std::string& path, card::CardState&) {
             std::string bytes = testing_support::readFile(path);
             bytes[16] = char(bytes[16] ^ 0xFF);
             testing_support::writeFile(path, bytes);
         },
         true},
        {"the file cut short",
         [](const std::string& path, card::CardState&) {
             std::string bytes = testing_support::readFile(path);
             testing_support::writeFile(path, bytes.substr(0, bytes.size() - 1));
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempFolder dir;
        const std::string path = (dir / "7q24.card").string();
        card::CardState s = card::factoryCard();
        s.last.program = "BRENDAX";
        s.last.serviceLog = {"identify -> 0", "store -> 0"};
        card::SavedCard saved;
        std::string problem;
        ASSERT_EQ(card::saveCardFile(path, s, problem, card::SaveFault::None, &saved), 0);
        c.between(path, s);
        const ino_t before = inodeOf(path);
        ASSERT_EQ(card::saveCardFile(path, s, problem, card::SaveFault::None, &saved), 0);
        EXPECT_EQ(inodeOf(path) != before, c.rewritten);
        card::CardState back;
        ASSERT_EQ(card::loadCardFile(path, back, problem), card::LoadResult::Loaded) << problem;
        EXPECT_TRUE(back == s);
    }
}

// A failed save leaves nothing to rely on: the next one writes, even with
// the same bytes as the save before the failure.
TEST(CardSave, AfterAFailedSaveTheNextOneWrites) {
    testing_support::TempFolder dir;
    const std::string path = (dir / "7q24.card").string();
    card::CardState s = card::factoryCard();
    card::SavedCard saved;
    std::string problem;
    ASSERT_EQ(card::saveCardFile(path, s, problem, card::SaveFault::None, &saved), 0);
    EXPECT_EQ(card::saveCardFile(path, s, problem, card::SaveFault::Rename, &saved), -1);
    EXPECT_FALSE(saved.valid);
    const ino_t before = inodeOf(path);
    ASSERT_EQ(card::saveCardFile(path, s, problem, card::SaveFault::None, &saved), 0);
    EXPECT_NE(inodeOf(path), before);
}

}  // namespace
