// The service's value check against the item catalogue read the plain way,
// for every 16-bit value of every item and of item numbers past the last.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "card/item_values.h"
#include "rom/setup_items.h"

namespace {

bool catalogueTakes(uint8_t item, uint16_t v) {
    using platform::ItemEncoding;
    if (item >= platform::SETUP_ITEM_COUNT) {
        return false;
    }
    const platform::SetupItem& entry = platform::SETUP_ITEMS[item];
    switch (entry.encoding) {
        case ItemEncoding::Words:
            return !platform::wordOfCode(entry, v).empty();
        case ItemEncoding::BaudDivisor:
            for (const platform::BaudRate& b : platform::baudDivisorTable) {
                if (b.divisor == v) {
                    return true;
                }
            }
            return false;
        case ItemEncoding::LptSelector:
            for (const platform::LptAddress& l : platform::lptAddressTable) {
                if (l.selector == v) {
                    return true;
                }
            }
            return v == 0;
        case ItemEncoding::VideoKilobytes:
            return v <= 4096 && v % 128 == 0;
        case ItemEncoding::UserBytes:
            return true;
    }
    return false;
}

TEST(ItemValues, EveryValueOfEveryItemIsCheckedAsTheCatalogueSays) {
    for (unsigned item = 0; item <= platform::SETUP_ITEM_COUNT + 1; ++item) {
        std::string wrong;
        for (uint32_t v = 0; v <= 0xFFFF; ++v) {
            bool expected = catalogueTakes(uint8_t(item), uint16_t(v));
            if (card::validItemValue(uint8_t(item), uint16_t(v)) != expected && wrong.size() < 80) {
                wrong += std::to_string(v) + (expected ? " refused, " : " taken, ");
            }
        }
        EXPECT_EQ(wrong, "") << "item " << item;
    }
    EXPECT_FALSE(card::validItemValue(255, 0));
}

}  // namespace
