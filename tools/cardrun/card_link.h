// cardrun's hold on the simulated card: the host side's card session, which
// opens, locks, checks and saves the card and records the run, exactly as for
// a run of the host build. cardrun adds only the emulated program's memory,
// which the setup service reads its requests from.
#pragma once

#include <memory>
#include <string_view>

#include "card/bus.h"
#include "card/card_state.h"
#include "card/setup_service.h"
#include "platform/addresses.h"

namespace cardrun {

struct CardSession;

class CardLink {
  public:
    CardLink();
    ~CardLink();
    CardLink(const CardLink&) = delete;
    CardLink& operator=(const CardLink&) = delete;

    // Opens, locks and checks 7q24.card (a factory card when there is none);
    // a card that is busy or damaged ends the process with its message and
    // 69. The setup service reads requests from `memory`.
    void open(std::string_view program, card::ProgramMemory& memory);

    card::Bus& bus();
    card::CardState& state();
    // The far call to the setup service with its request at `request`.
    void callService(platform::RealAddress request);
    // Records the run as ended with `code`, saves the card and ends the
    // process (74 when that save fails and the code was 0).
    [[noreturn]] void end(int code);

  private:
    std::unique_ptr<CardSession> session_;
};

}  // namespace cardrun
