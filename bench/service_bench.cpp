// The host's path of one setup-service call, as BRENDAX makes one per
// statement: the far call, the bus's note of it, the request resolved to the
// program's block, the item checked and set, and the log. Past the log's
// first lines the calls are only counted; "logged" keeps the log short, so
// every call writes its line.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "card/bus.h"
#include "card/card_state.h"
#include "card/setup_service.h"
#include "platform/host/host_run.h"
#include "rom/setup_abi.h"

namespace {

// A host run over a factory card in memory: no card file, no lock.
struct ServiceRig {
    platform::HostRun run;
    rom::SetupRequest request{};
    rom::RealAddress address;

    ServiceRig() {
        run.card = card::factoryCard();
        run.bus.emplace(run.card, card::BusHooks{}, nullptr);
        run.service.emplace(card::makeSetupService(run.card, run.blocks, run));
        run.bios.emplace(*run.bus, *run.service, run.blocks);
        address = run.bios->addressOf(request.bytes.data(), request.bytes.size());
    }
    void call() { run.bios->farCall(rom::SETUP_SERVICE_ENTRY, address.segment, address.offset); }
};

// The baud divisor for 9600: the table is searched for it.
void setBaud(ServiceRig& rig) {
    rom::setRequestFunction(rig.request, rom::SETUP_FN_SET_ITEM);
    rom::setRequestItem(rig.request, rom::CONSOLE_BAUD_ITEM);
    rom::setRequestValue16(rig.request, 12);
}

void pastTheLog(benchmark::State& state) {
    ServiceRig rig;
    setBaud(rig);
    rig.run.card.last.serviceLog.assign(card::SERVICE_LOG_LIMIT, "set 1 12 -> 0");
    for (auto _ : state) {
        rig.call();
        benchmark::DoNotOptimize(rig.request.bytes[rom::REQUEST_STATUS]);
    }
    if (rig.run.service->working.values[rom::CONSOLE_BAUD_ITEM] != 12) {
        state.SkipWithError("the set request was not taken");
    }
    state.SetItemsProcessed(state.iterations());
}

void logged(benchmark::State& state) {
    ServiceRig rig;
    setBaud(rig);
    auto& log = rig.run.card.last.serviceLog;
    for (auto _ : state) {
        if (log.size() == card::SERVICE_LOG_LIMIT) {
            log.clear();
        }
        rig.call();
        benchmark::DoNotOptimize(rig.request.bytes[rom::REQUEST_STATUS]);
    }
    if (log.empty() || log.back() != "set 1 12 -> 0") {
        state.SkipWithError("the call was not logged as expected");
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(pastTheLog)->Name("service/set item (past the log)");
BENCHMARK(logged)->Name("service/set item (logged)");

BENCHMARK_MAIN();
