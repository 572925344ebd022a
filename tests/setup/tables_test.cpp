// Checks over the statement rows that the item catalogue makes: the parser's
// indexes by token find each keyword's row and each row's value words, and
// each row carries its item's messages.
#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include "rom/setup_items.h"
#include "setup/statements.h"
#include "setup/tokens.h"

namespace {

using namespace setup;

TEST(StatementTable, EveryKeywordHasTheRowOfItsCatalogueItem) {
    std::set<int> items;
    for (const TokenSpelling& s : KEYWORD_SPELLINGS) {
        const StatementRow* row = statementFor(s.token);
        if (!s.text.ends_with(':')) {
            EXPECT_EQ(row, nullptr) << s.text;  // a value word
            continue;
        }
        ASSERT_NE(row, nullptr) << s.text;
        EXPECT_EQ(rom::SETUP_ITEMS[row->item].keyword, s.text);
        items.insert(row->item);
    }
    EXPECT_EQ(items.size(), std::size_t(rom::SETUP_ITEM_COUNT));
    for (uint16_t token : {0, 10, 256, 277, 283, 287, 300}) {
        EXPECT_EQ(statementFor(token), nullptr) << token;
    }
}

// The parser finds each word of an item's statement by its token, with the
// catalogue's code; a numeric item takes "off" alone, as code 0.
TEST(StatementTable, EachRowTakesTheWordsOfItsCatalogueItem) {
    for (const StatementRow& row : STATEMENTS) {
        const rom::SetupItem& item = rom::SETUP_ITEMS[row.item];
        std::set<uint16_t> tokens;
        for (const rom::SetupWord& word : item.words) {
            const uint16_t token = token_index::tokenSpelled(word.text);
            const rom::SetupWord* found = valueWordFor(row, token);
            ASSERT_NE(found, nullptr) << item.keyword << " " << word.text;
            EXPECT_EQ(found->code, word.code) << item.keyword << " " << word.text;
            tokens.insert(token);
        }
        for (const TokenSpelling& s : VALUE_WORD_SPELLINGS) {
            EXPECT_EQ(valueWordFor(row, s.token) != nullptr, tokens.count(s.token) == 1)
                << item.keyword << " " << s.text;
        }
        if (item.encoding != rom::ItemEncoding::Words && row.item != rom::USER_INFO_ITEM &&
            !item.words.empty()) {
            EXPECT_EQ(item.words.size(), 1u) << item.keyword;
            EXPECT_EQ(item.words[0].text, "off") << item.keyword;
            EXPECT_EQ(item.words[0].code, 0) << item.keyword;
        }
    }
}

// Each item's two messages, whole: two rows with their messages swapped, or
// one cut short, fail here.
TEST(StatementTable, EachRowHasItsItemsMessages) {
    struct Messages {
        int item;
        std::string_view missingValue;  // empty: none (user information)
        std::string_view unableToSet;
    };
    const Messages expected[] = {
        {0, "Missing serial console xable setting.", "Unable to set serial console xable."},
        {1, "Missing baud rate.", "Unable to set initial baud rate."},
        {2, "Missing COM port location selector.", "Unable to set COM port location."},
        {3, "Missing COM port location selector.", "Unable to set COM port location."},
        {4, "Missing LPT port location selector.", "Unable to set LPT port location."},
        {5, "Missing keyboard test xable setting.", "Unable to set keyboard test xable."},
        {6, "Missing keyboard lock setting.", "Unable to set keyboard lock."},
        {7, "", "Unable to set user information."},
        {8, "Missing floppy disk drive detection xable setting.",
         "Unable to set floppy disk drive detection mode."},
        {9, "Missing primary IDE drive check xable setting.",
         "Unable to set primary IDE interface check xable."},
        {10, "Missing secondary IDE drive check xable setting.",
         "Unable to set secondary IDE interface check xable."},
        {11, "Missing video memory size.", "Unable to set video memory allocation."},
        {12, "Missing video xable setting.", "Unable to set video enable."},
        {13, "Missing USB xable setting.", "Unable to set USB enable."},
        {14, "Missing boot device swap setting.", "Unable to set boot device swap setting."},
    };
    std::set<int> seen;
    for (const StatementRow& row : STATEMENTS) {
        SCOPED_TRACE(rom::SETUP_ITEMS[row.item].keyword);
        ASSERT_LT(row.item, std::size(expected));
        const Messages& m = expected[row.item];
        EXPECT_EQ(m.item, int(row.item));
        EXPECT_EQ(row.missingValue, m.missingValue);
        EXPECT_EQ(row.unableToSet, m.unableToSet);
        seen.insert(row.item);
    }
    EXPECT_EQ(seen.size(), std::size(expected));
}

}  // namespace
