#include "tools/cardrun/card_link.h"

#include "platform/host/host_run.h"

namespace cardrun {

struct CardSession {
    platform::HostRun run;
};

CardLink::CardLink() : session_(std::make_unique<CardSession>()) {}
CardLink::~CardLink() = default;

void CardLink::open(std::string_view program, card::ProgramMemory& memory) {
    platform::HostRun& run = session_->run;
    platform::startRun(run, program, 0, nullptr);
    run.service.emplace(card::makeSetupService(run.card, memory, run));
}

card::Bus& CardLink::bus() {
    return *session_->run.bus;
}

card::CardState& CardLink::state() {
    return session_->run.card;
}

void CardLink::callService(platform::RealAddress request) {
    card::callService(*session_->run.service, request);
}

void CardLink::end(int code) {
    platform::finishRun(session_->run, code);
}

}  // namespace cardrun
