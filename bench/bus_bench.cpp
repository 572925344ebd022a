// The cost of one simulated bus access with the trace off: the accesses that
// a flash write makes by the million (timer reads in the beeps' delay, reads
// of the chip, and the polling reads of a page that is programming).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "card/bus.h"
#include "card/card_state.h"

namespace {

constexpr uint16_t TIMER0_PORT = 0x40;
constexpr uint32_t CHIP_ADDRESS = 0xF0000;
constexpr uint32_t POLLED_ADDRESS = card::CHIP_BASE + card::CHIP_PAGE_SIZE - 1;

// The access inlined into the loop, as the host's forwarding makes it.
template <typename Access>
void measure(benchmark::State& state, card::Bus& bus, Access access) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(access(bus));
    }
    state.SetItemsProcessed(state.iterations());
}

void readTimerPort(benchmark::State& state) {
    card::CardState card = card::factoryCard();
    card::Bus bus(card, card::BusHooks{}, nullptr);
    measure(state, bus, [](card::Bus& b) { return b.inPort(TIMER0_PORT); });
}

void readChipArray(benchmark::State& state) {
    card::CardState card = card::factoryCard();
    card::Bus bus(card, card::BusHooks{}, nullptr);
    measure(state, bus, [](card::Bus& b) { return b.readMemory(CHIP_ADDRESS); });
}

// The page under chip.fail-page never finishes programming, so every read
// of the loop takes the status-byte path that ZIRL's polling takes.
void pollProgrammingPage(benchmark::State& state) {
    card::CardState card = card::factoryCard();
    card.chip.failPage = 0;
    card::Bus bus(card, card::BusHooks{}, nullptr);
    const uint32_t commandBase = card::CHIP_BASE & 0xF0000;
    bus.writeMemory(commandBase + 0x5555, 0xAA);
    bus.writeMemory(commandBase + 0x2AAA, 0x55);
    bus.writeMemory(commandBase + 0x5555, 0xA0);
    for (uint32_t i = 0; i < card::CHIP_PAGE_SIZE; ++i) {
        bus.writeMemory(card::CHIP_BASE + i, uint8_t(i));
    }
    measure(state, bus, [](card::Bus& b) { return b.readMemory(POLLED_ADDRESS); });
}

}  // namespace

BENCHMARK(readTimerPort)->Name("bus/in 040h");
BENCHMARK(readChipArray)->Name("bus/rd F0000h (chip array)");
BENCHMARK(pollProgrammingPage)->Name("bus/rd E007Fh (page programming)");

BENCHMARK_MAIN();
