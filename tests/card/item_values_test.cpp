// The service's value check: the setting rules item by item, at the values
// on either side of each rule's edges; and the check against the item
// catalogue read the plain way, for every 16-bit value of every item and of
// item numbers past the last.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "card/item_values.h"
#include "rom/setup_items.h"

namespace {

bool catalogueTakes(uint8_t item, uint16_t v) {
    using rom::ItemEncoding;
    if (item >= rom::SETUP_ITEM_COUNT) {
        return false;
    }
    const rom::SetupItem& entry = rom::SETUP_ITEMS[item];
    switch (entry.encoding) {
        case ItemEncoding::Words:
            return !rom::wordOfCode(entry, v).empty();
        case ItemEncoding::BaudDivisor:
            for (const rom::BaudRate& b : rom::baudDivisorTable) {
                if (b.divisor == v) {
                    return true;
                }
            }
            return false;
        case ItemEncoding::LptSelector:
            for (const rom::LptAddress& l : rom::lptAddressTable) {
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

TEST(ItemValues, TheSettingRulesItemByItem) {
    constexpr bool OK = true;
    constexpr bool REFUSED = false;
    const struct {
        unsigned item;
        uint16_t value;
        bool taken;
    } cases[] = {
        // on/off items: 1 and 0, nothing else.
        {0, 0, OK},
        {0, 1, OK},
        {0, 2, REFUSED},
        {0, 256, REFUSED},
        {5, 1, OK},
        {5, 2, REFUSED},
        {6, 1, OK},
        {6, 2, REFUSED},
        {12, 1, OK},
        {12, 2, REFUSED},
        {13, 0, OK},
        {13, 2, REFUSED},
        {14, 1, OK},
        {14, 2, REFUSED},
        // The baud rate: the UART divisor of one of the sixteen rates.
        {1, 12, OK},
        {1, 13, REFUSED},
        {1, 1, OK},
        {1, 2, OK},
        {1, 3, OK},
        {1, 4, REFUSED},
        {1, 0, REFUSED},
        {1, 58, OK},
        {1, 1047, OK},
        {1, 1048, REFUSED},
        // COM ports: off, primary, secondary.
        {2, 0, OK},
        {2, 2, OK},
        {2, 3, REFUSED},
        {3, 2, OK},
        {3, 3, REFUSED},
        // LPT: off or the selector of 3BCh, 378h, 278h.
        {4, 0, OK},
        {4, 3, OK},
        {4, 4, REFUSED},
        {4, 0x378, REFUSED},
        // User information: any address.
        {7, 0, OK},
        {7, 0xFFFF, OK},
        // Floppy: auto, none, a_only; IDE checks: off, master, master_and_slave.
        {8, 2, OK},
        {8, 3, REFUSED},
        {9, 2, OK},
        {9, 3, REFUSED},
        {10, 2, OK},
        {10, 3, REFUSED},
        // Video memory: off, or kilobytes up to 4096 in steps of 128.
        {11, 0, OK},
        {11, 128, OK},
        {11, 4096, OK},
        {11, 4097, REFUSED},
        {11, 4224, REFUSED},
        {11, 127, REFUSED},
        {11, 129, REFUSED},
        // No item past the last.
        {15, 0, REFUSED},
        {255, 0, REFUSED},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(card::validItemValue(uint8_t(c.item), c.value), c.taken)
            << "item " << c.item << ", value " << c.value;
    }
}

TEST(ItemValues, EveryValueOfEveryItemIsCheckedAsTheCatalogueSays) {
    for (unsigned item = 0; item <= rom::SETUP_ITEM_COUNT + 1; ++item) {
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
