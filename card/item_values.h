// The setup service's check of a value for an item: whether the value is one
// of the item's encodings in the catalogue. The service checks every set
// request with it; cardsim's keys check a value set by hand the same way.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "rom/setup_items.h"

namespace card {

// The value checks of validItemValue, worked out at compile time: the
// service checks a value on every set request. Each item's good values are
// bits of one bitmap, taken at (value >> shift) for values whose low bits
// under lowMask are clear; video memory counts in 128 KB steps.
namespace item_rules {

struct Rule {
    bool any;          // item 7: every value
    uint16_t lowMask;  // these bits must be clear
    uint8_t shift;
    uint16_t limit;  // (value >> shift) below this
    uint16_t first;  // bit of the bitmap for (value >> shift) == 0
};

constexpr uint16_t maxBaudDivisor() {
    uint16_t most = 0;
    for (const rom::BaudRate& b : rom::baudDivisorTable) {
        most = b.divisor > most ? b.divisor : most;
    }
    return most;
}

constexpr uint16_t maxLptSelector() {
    uint16_t most = 0;
    for (const rom::LptAddress& l : rom::lptAddressTable) {
        most = l.selector > most ? l.selector : most;
    }
    return most;
}

// Each item's rule, without its place in the bitmap.
constexpr Rule ruleOf(const rom::SetupItem& entry) {
    using rom::ItemEncoding;
    switch (entry.encoding) {
        case ItemEncoding::Words:
            return {false, 0, 0, rom::wordCodeCount(entry), 0};
        case ItemEncoding::BaudDivisor:
            return {false, 0, 0, uint16_t(maxBaudDivisor() + 1), 0};
        case ItemEncoding::LptSelector:
            return {false, 0, 0, uint16_t(maxLptSelector() + 1), 0};
        case ItemEncoding::VideoKilobytes:
            return {false, rom::VIDEO_MEMORY_STEP_KB - 1, 7,
                    rom::VIDEO_MEMORY_MAX_KB / rom::VIDEO_MEMORY_STEP_KB + 1, 0};
        case ItemEncoding::UserBytes:
            break;
    }
    return {true, 0, 0, 0, 0};
}
static_assert(rom::VIDEO_MEMORY_STEP_KB == 1u << 7);

// Whether step `n` of an item's rule is a good value.
constexpr bool goodStep(const rom::SetupItem& entry, uint16_t n) {
    using rom::ItemEncoding;
    switch (entry.encoding) {
        case ItemEncoding::BaudDivisor:
            for (const rom::BaudRate& b : rom::baudDivisorTable) {
                if (b.divisor == n) {
                    return true;
                }
            }
            return false;
        case ItemEncoding::LptSelector:
            if (n == 0) {
                return true;
            }
            for (const rom::LptAddress& l : rom::lptAddressTable) {
                if (l.selector == n) {
                    return true;
                }
            }
            return false;
        default:
            return true;  // every step below the limit
    }
}

constexpr std::array<Rule, rom::SETUP_ITEM_COUNT> makeRules() {
    std::array<Rule, rom::SETUP_ITEM_COUNT> rules{};
    uint16_t next = 0;
    for (const rom::SetupItem& entry : rom::SETUP_ITEMS) {
        Rule r = ruleOf(entry);
        r.first = next;
        next = uint16_t(next + r.limit);
        rules[entry.number] = r;
    }
    return rules;
}
constexpr std::array<Rule, rom::SETUP_ITEM_COUNT> RULES = makeRules();
constexpr std::size_t BITMAP_WORDS =
    (RULES.back().first + RULES.back().limit + std::size_t{63}) / 64;

constexpr std::array<uint64_t, BITMAP_WORDS> makeBitmap() {
    std::array<uint64_t, BITMAP_WORDS> bits{};
    for (const rom::SetupItem& entry : rom::SETUP_ITEMS) {
        const Rule& r = RULES[entry.number];
        for (uint16_t n = 0; n < r.limit; ++n) {
            if (goodStep(entry, n)) {
                std::size_t bit = std::size_t(r.first) + n;
                bits[bit / 64] |= uint64_t{1} << (bit % 64);
            }
        }
    }
    return bits;
}
constexpr std::array<uint64_t, BITMAP_WORDS> BITMAP = makeBitmap();

}  // namespace item_rules

// Whether `value` is one of item `item`'s encodings (item 7 excepted: any).
constexpr bool validItemValue(uint8_t item, uint16_t v) {
    if (item >= rom::SETUP_ITEM_COUNT) {
        return false;
    }
    const item_rules::Rule& r = item_rules::RULES[item];
    if (r.any) {
        return true;
    }
    uint32_t step = uint32_t(v) >> r.shift;
    if ((v & r.lowMask) != 0 || step >= r.limit) {
        return false;
    }
    uint32_t bit = r.first + step;
    return (item_rules::BITMAP[bit / 64] >> (bit % 64) & 1) != 0;
}

}  // namespace card
