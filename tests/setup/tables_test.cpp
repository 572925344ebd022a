// Self-checks over the statement table: every statement keyword has its row,
// rows agree with the item catalogue that the simulated card and cardsim
// read, and each row carries its messages.
#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include "rom/setup_items.h"
#include "setup/statements.h"
#include "setup/tokens.h"

namespace {

using namespace setup;

// Searches the keyword spellings before the value words and returns the first match, so a token
// with several spellings yields only the earliest one.
std::string_view spelling(Token token) {
    for (const TokenSpelling& s : KEYWORD_SPELLINGS) {
        if (s.token == token) {
            return s.text;
        }
    }
    for (const TokenSpelling& s : VALUE_WORD_SPELLINGS) {
        if (s.token == token) {
            return s.text;
        }
    }
    // An empty view means neither table spells the token; for a numeric item's word, the
    // comparison with "off" then fails.
    return {};
}

TEST(StatementTable, EveryKeywordHasTheRowOfItsCatalogueItem) {
    std::set<int> items;
    for (const TokenSpelling& s : KEYWORD_SPELLINGS) {
        const StatementRow* row = statementFor(s.token);
        if (!s.text.ends_with(':')) {
            EXPECT_EQ(row, nullptr) << s.text;  // a value word
            continue;
        }
        // Fatal, because the next lines dereference the row.
        ASSERT_NE(row, nullptr) << s.text;
        EXPECT_EQ(platform::SETUP_ITEMS[row->item].keyword, s.text);
        items.insert(row->item);
    }
    // The set drops duplicates, so two keywords leading to one item count once and cannot hide an
    // item that no keyword reaches.
    EXPECT_EQ(items.size(), std::size_t(platform::SETUP_ITEM_COUNT));
    for (uint16_t token : {0, 10, 256, 277, 283, 287, 300}) {
        EXPECT_EQ(statementFor(token), nullptr) << token;
    }
}

TEST(StatementTable, WordCodesAgreeWithTheCataloguesWords) {
    for (const StatementRow& row : STATEMENTS) {
        const platform::SetupItem& item = platform::SETUP_ITEMS[row.item];
        for (const ValueWord& word : row.words) {
            // Must come before the indexing below and be fatal: with two catalogued words, code 2
            // would read past the end.
            ASSERT_LT(word.code, item.words.size()) << item.keyword;
            std::string_view catalogued = item.words[word.code];
            // "yes" and "no" are the catalogue's "on" and "off".
            std::string_view text = spelling(word.token);
            if (text == "yes") {
                text = "on";
            } else if (text == "no") {
                text = "off";
            }
            if (item.encoding == platform::ItemEncoding::Words) {
                EXPECT_EQ(catalogued, text) << item.keyword;
            } else {
                EXPECT_EQ(text, "off") << item.keyword;  // the one word of a numeric item
                EXPECT_EQ(word.code, 0) << item.keyword;
            }
        }
        // Compared as an equality, so it fails both when a numeric item's row refuses numbers and
        // when a word item's row accepts them.
        bool takesNumbers = row.number != NumberValue::NOT_A_VALUE;
        EXPECT_EQ(takesNumbers, item.encoding != platform::ItemEncoding::Words) << item.keyword;
    }
}

TEST(StatementTable, EveryRowHasItsMessages) {
    for (const StatementRow& row : STATEMENTS) {
        // Names the item in any failure below, since those expectations print no keyword
        // themselves.
        SCOPED_TRACE(platform::SETUP_ITEMS[row.item].keyword);
        EXPECT_TRUE(row.unableToSet.starts_with("Unable to set "));
        // This item's row must have no missing-value text at all, while an empty text in any other
        // row fails the prefix check.
        if (row.item == platform::USER_INFO_ITEM) {
            EXPECT_TRUE(row.missingValue.empty());
        } else {
            EXPECT_TRUE(row.missingValue.starts_with("Missing "));
        }
    }
}

}  // namespace
