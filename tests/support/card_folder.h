// The card file in a test's folder: a card the test puts there, and the card
// it finds there afterwards.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "card/card_file.h"
#include "support/temp_folder.h"

namespace testing_support {

inline void saveCard(const TempFolder& folder, const card::CardState& state) {
    std::string problem;
    EXPECT_EQ(card::saveCardFile((folder / card::CARD_FILE_NAME).string(), state, problem), 0)
        << problem;
}

// The card as the file holds it; a file that does not load fails the test.
inline card::CardState loadCard(const TempFolder& folder) {
    card::CardState state;
    std::string problem;
    EXPECT_EQ(card::loadCardFile((folder / card::CARD_FILE_NAME).string(), state, problem),
              card::LoadResult::Loaded)
        << problem;
    return state;
}

// The card as the file holds it, without what it says of the last run
// (every run rewrites that); nothing when it can't be loaded.
inline std::optional<card::CardState> cardState(const TempFolder& folder) {
    card::CardState state;
    std::string problem;
    if (card::loadCardFile((folder / card::CARD_FILE_NAME).string(), state, problem) !=
        card::LoadResult::Loaded) {
        return std::nullopt;
    }
    state.last = card::LastRun{};
    return state;
}

}  // namespace testing_support
