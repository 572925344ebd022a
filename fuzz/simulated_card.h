// The simulated card as a fuzz target drives it, without the host session:
// a card record that the target can inspect afterwards, its bus and setup
// service, and the host's own ROM BIOS and hardware adapters over them. What
// is the target's own: a store only counts, nothing is saved, and the card's
// reset ends the run by throwing CardReset.
#pragma once

#include <utility>

#include "card/bus.h"
#include "card/card_state.h"
#include "card/setup_service.h"
#include "platform/host/block_registry.h"
#include "platform/host/host_adapters.h"

namespace fuzzing {

// Thrown by the bus's reset hook: the card reset ends the run, as on the host.
struct CardReset {};

struct SimulatedCard final : card::StoreSink {
    explicit SimulatedCard(card::CardState state) : card(std::move(state)) {}
    SimulatedCard(const SimulatedCard&) = delete;
    SimulatedCard& operator=(const SimulatedCard&) = delete;

    int saveAfterStore() override {
        ++stores;
        return 0;
    }

    card::CardState card;
    card::Bus bus{card, card::BusHooks{[] { throw CardReset{}; }, [] {}}, nullptr};
    platform::BlockRegistry blocks;
    card::SetupService service = card::makeSetupService(card, blocks, *this);
    platform::HostRomBios bios{bus, service, blocks};
    platform::HostHardware hardware{bus};
    int stores = 0;
};

}  // namespace fuzzing
