// A card with its bus for the hardware tests, and the access patterns that
// ZIRL makes, written out here so that the tests depend on nothing of flash/.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "card/bus.h"
#include "card/card_state.h"

namespace card::testing {

using Page = std::array<uint8_t, CHIP_PAGE_SIZE>;

// A page of distinct bytes starting at `first`.
inline Page patternPage(uint8_t first) {
    Page page{};
    for (std::size_t i = 0; i < page.size(); ++i) {
        page[i] = static_cast<uint8_t>(first + i * 7);
    }
    return page;
}

struct BusRig {
    explicit BusRig(ChipType type = ChipType::At29c010a, std::FILE* trace = nullptr)
        : state(factoryCard(type)), bus(state, hooks(), trace) {}

    BusHooks hooks() {
        return BusHooks{[this] { ++resets; }, [this] { ++interruptsEnabled; }};
    }

    CardState state;
    int resets = 0;
    int interruptsEnabled = 0;
    Bus bus;
};

// The page-write command with its command bytes in the 64 KB block of `commandBase`.
inline void sendPageCommand(Bus& bus, uint32_t commandBase) {
    bus.writeMemory(commandBase + 0x5555, 0xAA);
    bus.writeMemory(commandBase + 0x2AAA, 0x55);
    bus.writeMemory(commandBase + 0x5555, 0xA0);
}

inline void writeBytes(Bus& bus, uint32_t address, const Page& page, std::size_t count = 128) {
    for (std::size_t i = 0; i < count; ++i) {
        bus.writeMemory(address + static_cast<uint32_t>(i), page[i]);
    }
}

// Reads `address` until it gives `expected`; returns how many reads did not.
inline uint32_t pollUntil(Bus& bus, uint32_t address, uint8_t expected, uint32_t limit = 50000) {
    uint32_t misses = 0;
    while (misses < limit && bus.readMemory(address) != expected) {
        ++misses;
    }
    return misses;
}

// A page written as ZIRL writes one: command, 128 bytes, polling the last.
inline uint32_t writePage(Bus& bus, uint32_t pageBase, const Page& page) {
    sendPageCommand(bus, pageBase & 0xF0000);
    writeBytes(bus, pageBase, page);
    return pollUntil(bus, pageBase + 127, page[127]);
}

inline Page readPage(Bus& bus, uint32_t pageBase) {
    Page page{};
    for (std::size_t i = 0; i < page.size(); ++i) {
        page[i] = bus.readMemory(pageBase + static_cast<uint32_t>(i));
    }
    return page;
}

inline void delayRounds(Bus& bus, uint32_t n) {
    for (uint32_t i = 0; i < (n + 1) * 1920; ++i) {
        bus.inPort(0x40);
    }
}

inline void beep(Bus& bus, uint16_t divisor, uint32_t n) {
    bus.outPort(0x43, 0xB6);
    bus.outPort(0x42, static_cast<uint8_t>(divisor));
    bus.outPort(0x42, static_cast<uint8_t>(divisor >> 8));
    bus.outPort(0x61, bus.inPort(0x61) | 0x03);
    delayRounds(bus, n);
    bus.outPort(0x61, bus.inPort(0x61) & 0xFC);
}

inline void pulseBoardBit5(Bus& bus) {
    uint8_t v = bus.inPort(0x206);
    bus.outPort(0x206, v & 0xDF);
    bus.outPort(0x206, v | 0x20);
}

// Everything written to a temporary stream, as text.
inline std::string streamText(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, n);
    }
    return text;
}

}  // namespace card::testing
