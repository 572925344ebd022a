// The card a hardening test starts from and what it holds afterwards.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "card/card_file.h"
#include "card/card_state.h"
#include "support/child_program.h"
#include "support/program_build.h"

namespace hardening {

using namespace testing_support;

inline Outcome cardsim(const TempFolder& folder, const std::vector<std::string>& args,
                       bool asNobody = false) {
    Launch launch;
    launch.program = CARDSIM_PATH;
    launch.args = args;
    launch.asNobody = asNobody;
    return run(folder, launch);
}

// The card as the card file holds it, without what it says of the last run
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

inline std::string cardBytes(const TempFolder& folder) {
    return readFile(folder / card::CARD_FILE_NAME);
}

}  // namespace hardening
