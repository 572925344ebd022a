/*
 * Counts the guest's instructions and stores through two Unicorn hooks that add to one shared
 * record, which printStatistics reads at the end together with the card's own bus count, and only
 * if startStatistics ran first.
 */
#include "tools/cardrun/statistics.h"

#include <cinttypes>
#include <cstdio>

#include "session/host_console.h"

namespace cardrun {

namespace {

struct Statistics {
    bool started = false;
    uint64_t instructions = 0;
    uint64_t stores = 0;
};

Statistics statistics;

void countInstruction(uc_engine*, uint64_t, uint32_t, void*) {
    ++statistics.instructions;
}

void countStore(uc_engine*, uc_mem_type, uint64_t, int, int64_t, void*) {
    ++statistics.stores;
}

}  // namespace

void startStatistics(Machine& m) {
    uc_hook hook;
    // A begin of 1 above an end of 0 tells Unicorn to call the hook for every address.
    if (uc_hook_add(m.uc, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(countInstruction), &m, 1,
                    0) != UC_ERR_OK ||
        uc_hook_add(m.uc, &hook, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(countStore), &m, 1,
                    0) != UC_ERR_OK) {
        cannotRun(m, "cannot count the guest's instructions");
    }
    statistics.started = true;
}

void printStatistics(Machine& m) {
    if (!statistics.started) {
        return;
    }
    // Three 20-digit counts and the words make 107 characters, so the line fits.
    char line[160];
    const int n = std::snprintf(
        line, sizeof line,
        "cardrun: %" PRIu64 " instructions, %" PRIu64 " stores, %" PRIu64 " bus accesses\n",
        statistics.instructions, statistics.stores, m.card.bus().accesses());
    if (n > 0) {
        (void)session::writeAll(2, line, std::size_t(n) < sizeof line ? std::size_t(n) : 0);
    }
}

}  // namespace cardrun
