// cardrun's hold on the simulated card: the host side's card session, which
// opens, locks, checks and saves the card and records the run, exactly as for
// a run of the host build. cardrun adds only the emulated program's memory,
// which the setup service reads its requests from.
#pragma once

#include <functional>
#include <string_view>

#include "session/card_session.h"

namespace cardrun {

class CardLink {
  public:
    // Opens, locks and checks the card, 7q24.card or the one Q24_CARD names
    // (a factory card when there is none; the program's own environment
    // holds no variables, so it never sees Q24_CARD). Returns 0; or 69 for a
    // card that is busy or damaged, its message written. The setup service
    // reads requests from `memory`. When the card resets, the program is
    // gone: `onReset` stops it, and the run ends with end(0, true) once the
    // emulator has stopped.
    int open(std::string_view program, card::ProgramMemory& memory, std::function<void()> onReset);

    card::Bus& bus() { return *session_.bus; }
    card::CardState& state() { return session_.card; }
    // The far call to the setup service with its request at `request`.
    void callService(rom::RealAddress request) { card::callService(*session_.service, request); }
    // Records the run as ended with `code` and saves the card; returns the
    // process's exit code (74 when that save fails and the code was 0).
    // `reset` when the card reset.
    int end(int code, bool reset = false);

  private:
    session::CardSession session_;
};

}  // namespace cardrun
