// cardrun's hold on the simulated card: the host side's card session, which
// opens, locks, checks and saves the card and records the run, exactly as for
// a run of the host build. cardrun adds only the emulated program's memory,
// which the setup service reads its requests from.
#pragma once

#include <functional>
#include <string_view>

#include "platform/host/card_session.h"

namespace cardrun {

class CardLink {
  public:
    // Opens, locks and checks the card, 7q24.card or the one Q24_CARD names
    // (a factory card when there is none; the program's own environment
    // holds no variables, so it never sees Q24_CARD);
    // a card that is busy or damaged ends the process with its message and
    // 69. The setup service reads requests from `memory`. When the card
    // resets, the program is gone: `beforeReset` writes out what its console
    // still holds, and the run ends.
    void open(std::string_view program, card::ProgramMemory& memory,
              std::function<void()> beforeReset);

    card::Bus& bus() { return *session_.bus; }
    card::CardState& state() { return session_.card; }
    // The far call to the setup service with its request at `request`.
    void callService(platform::RealAddress request) {
        card::callService(*session_.service, request);
    }
    // Records the run as ended with `code`, saves the card and ends the
    // process (74 when that save fails and the code was 0); `reset` when the
    // card resets.
    [[noreturn]] void end(int code, bool reset = false);

  private:
    platform::CardSession session_;
};

}  // namespace cardrun
