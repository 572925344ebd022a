// The hex numbers and bytes of the host-side tools: digits, widths, the
// largest values, and what the parsers refuse.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "card/hex.h"

namespace {

// The width only adds leading zeros: 0xE0000 at width 8 gains three, while 0x1000000000 at width 5
// keeps its ten digits. Zero still gives one digit at width 0, so the text is not empty for any
// row.
TEST(HexNumber, WritesUpperCaseDigitsPaddedToTheWidth) {
    struct Case {
        uint64_t value;
        int digits;
        std::string_view text;
    } const cases[] = {
        {0, 0, "0"},
        {0, 2, "00"},
        {0xA, 1, "A"},
        {0xABCDEF, 2, "ABCDEF"},  // a width is a least, never a cut
        {0x378, 3, "378"},
        {0xFFFFF, 5, "FFFFF"},
        {0xE0000, 8, "000E0000"},
        {0xFFFFFFFF, 8, "FFFFFFFF"},
        {0x1000000000, 5, "1000000000"},
        {UINT64_MAX, 1, "FFFFFFFFFFFFFFFF"},
        {0x123456789ABCDEF0, 0, "123456789ABCDEF0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(card::hexNumber(c.value, c.digits), c.text) << c.value << " " << c.digits;
    }
}

// Bytes come out in memory order with no separator, and a byte below 0x10 keeps its leading zero.
// A count of 0 gives an empty text even though the pointer is valid.
TEST(HexBytes, WritesTwoDigitsABytes) {
    const uint8_t bytes[] = {0x00, 0x0F, 0x10, 0x7F, 0xA5, 0xFF};
    EXPECT_EQ(card::hexBytes(bytes, sizeof bytes), "000F107FA5FF");
    EXPECT_EQ(card::hexBytes(bytes, 0), "");
}

// Every control character and the backslash escaped; the rest, bytes above
// 7Fh included, as they are.
TEST(EscapedText, EscapesControlCharactersAndTheBackslash) {
    EXPECT_EQ(card::escapedText(""), "");
    EXPECT_EQ(card::escapedText("ZIRL"), "ZIRL");
    EXPECT_EQ(card::escapedText(std::string_view("a\0b\n\x1b[2J\x7f\x1f \\z\xe9", 14)),
              "a\\x00b\\x0A\\x1B[2J\\x7F\\x1F \\\\z\xe9");
}

// The limit is on the number of digits, not on the value, so eight zeros pass and nine digits do
// not. The single characters refused here are the neighbours of the digit ranges: / and : around
// 0-9, @ and G around A-F, ` and g around a-f. They catch a range check that is off by one. The
// last row gives its length explicitly because a plain literal would end at the NUL.
TEST(ParseHexNumber, TakesOneToEightDigitsOfEitherCase) {
    struct Case {
        std::string_view text;
        int rc;
        uint32_t value;
    } const cases[] = {
        {"0", 0, 0},
        {"F000", 0, 0xF000},
        {"f000", 0, 0xF000},
        {"aBcD", 0, 0xABCD},
        {"09af", 0, 0x09AF},
        {"00000000", 0, 0},
        {"FFFFFFFF", 0, 0xFFFFFFFF},
        {"", -1, 0},
        {"100000000", -1, 0},  // nine digits
        {"G", -1, 0},
        {"g", -1, 0},
        {"@", -1, 0},
        {"`", -1, 0},
        {"/", -1, 0},
        {":", -1, 0},
        {"F000h", -1, 0},
        {"0x10", -1, 0},
        {"-1", -1, 0},
        {"+1", -1, 0},
        {" 1", -1, 0},
        {"1 ", -1, 0},
        {std::string_view("1\0", 2), -1, 0},
    };
    for (const Case& c : cases) {
        // A pattern that no accepted row expects, so a refused text that still writes its output
        // shows up below.
        uint32_t value = 0x5A5A5A5A;
        EXPECT_EQ(card::parseHexNumber(c.text, value), c.rc) << c.text;
        EXPECT_EQ(value, c.rc == 0 ? c.value : 0x5A5A5A5A) << c.text;
    }
}

TEST(ParseHexBytes, TakesPairsUpToTheCapacity) {
    struct Case {
        std::string_view text;
        std::size_t capacity;
        int rc;
        std::vector<uint8_t> bytes;
    } const cases[] = {
        {"", 0, 0, {}},       {"", 4, 0, {}},      {"00ff7Fa5", 4, 0, {0x00, 0xFF, 0x7F, 0xA5}},
        {"0A", 4, 0, {0x0A}}, {"0A0B", 1, -1, {}},  // one pair too many
        {"A", 4, -1, {}},                           // half a pair
        {"0A0", 4, -1, {}},   {"0G", 4, -1, {}},   {"0A 0B", 4, -1, {}},
        {"0A-1", 4, -1, {}},
    };
    for (const Case& c : cases) {
        // One byte more than the parser is told about serves as a guard, and gives the capacity 0
        // rows real storage to point at.
        std::vector<uint8_t> bytes(c.capacity + 1, 0xEE);
        // No row yields 99 bytes, so finding it afterwards proves that a refusal left the size
        // alone.
        std::size_t size = 99;
        EXPECT_EQ(card::parseHexBytes(c.text, bytes.data(), c.capacity, size), c.rc) << c.text;
        if (c.rc == 0) {
            EXPECT_EQ(size, c.bytes.size()) << c.text;
            EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(size)), c.bytes)
                << c.text;
        } else {
            EXPECT_EQ(size, 99u) << c.text;
        }
        // Checked for accepted and refused texts alike; "0A0B" with room for one byte is the row
        // that tempts the parser to write here.
        EXPECT_EQ(bytes[c.capacity], 0xEE) << c.text << ": written past the capacity";
    }
}

}  // namespace
