// The card's ROM BIOS setup service, simulated: it answers the far call to
// F000:FFE6 by reading the request record at CX:BX in the program's memory,
// working on the run's working setup, and writing the status (and a query's
// value, an identify's reply) back into the record. Every call is logged in
// the card's last-run record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "card/card_state.h"
#include "rom/addresses.h"

namespace card {

// The program's memory as the ROM sees it: a real-mode address resolves to
// the bytes from there to the end of the block it lies in. `size` 0: the
// address reaches no block of the program (reads give FFh, writes are lost).
struct MemoryWindow {
    uint8_t* bytes = nullptr;
    std::size_t size = 0;
};

class ProgramMemory {
  public:
    virtual ~ProgramMemory() = default;
    virtual MemoryWindow resolve(rom::RealAddress address) = 0;
};

// Saves the card after a store; returns 0, or -1 when the card could not be
// saved (the store then fails).
class StoreSink {
  public:
    virtual ~StoreSink() = default;
    virtual int saveAfterStore() = 0;
};

struct SetupService {
    CardState& card;
    ProgramMemory& memory;
    StoreSink& store;
    // The setup the requests of this run work on; recorded at a store.
    Setup working;
    // Item 7's bytes of a refused request, kept for the log: a taken request
    // reads them straight into the working setup.
    std::vector<uint8_t> refusedUserInfo;
};

// A service for one run; the working setup starts as the recorded one.
SetupService makeSetupService(CardState& card, ProgramMemory& memory, StoreSink& store);

// One far call with the request record at `request`.
void callService(SetupService& service, rom::RealAddress request);
// The same with the request already resolved in the program's memory, for a
// caller that resolves addresses itself (the host, without a virtual call).
void callServiceAt(SetupService& service, MemoryWindow request);

}  // namespace card
