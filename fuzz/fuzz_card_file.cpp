// The card-file reader over arbitrary bytes. Each input is read twice: as it
// is, which tries the header's checks, and with its length and checksum
// made right, which takes it past them into the sections. A card the reader
// accepts must then work on the bus and survive a save and a second read
// unchanged: what the reader took is what the writer keeps.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "card/bus.h"
#include "card/card_file.h"
#include "card/card_state.h"

namespace {

constexpr std::size_t HEADER_SIZE = 20;
constexpr std::size_t HEADER_LENGTH = 12;
constexpr std::size_t HEADER_CRC = 16;

void putU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = uint8_t(v >> (8 * i));
    }
}

// Every address the programs can reach, once, and a reset: a card that
// loads must not take the bus outside its chip.
void exercise(card::CardState& state) {
    card::Bus bus(state, card::BusHooks{}, nullptr);
    for (uint32_t a = card::CHIP_BASE; a < card::CHIP_BASE + card::CHIP_SIZE; a += 61) {
        bus.readMemory(a);
    }
    for (uint32_t a = 0xFFF00; a <= 0xFFFFF; ++a) {
        bus.readMemory(a);
    }
    bus.inPort(0x23);
    bus.endRun();
    card::resetCard(state);
}

void readAndCheck(const uint8_t* data, std::size_t size) {
    card::CardState state;
    std::string problem;
    if (card::decodeCard(data, size, state, problem) != 0) {
        if (problem.empty()) {
            std::abort();  // a refused card always says what is wrong with it
        }
        return;
    }
    const std::vector<uint8_t> saved = card::encodeCard(state);
    card::CardState again;
    if (card::decodeCard(saved.data(), saved.size(), again, problem) != 0 || !(again == state) ||
        card::encodeCard(again) != saved) {
        std::abort();
    }
    exercise(again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    readAndCheck(data, size);
    if (size < HEADER_SIZE) {
        return 0;
    }
    std::vector<uint8_t> fixed(data, data + size);
    putU32(fixed.data() + HEADER_LENGTH, uint32_t(size));
    putU32(fixed.data() + HEADER_CRC, 0);
    putU32(fixed.data() + HEADER_CRC, card::crc32(fixed.data(), size));
    readAndCheck(fixed.data(), size);
    return 0;
}
