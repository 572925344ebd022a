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
        ASSERT_NE(row, nullptr) << s.text;
        EXPECT_EQ(platform::SETUP_ITEMS[row->item].keyword, s.text);
        items.insert(row->item);
    }
    EXPECT_EQ(items.size(), std::size_t(platform::SETUP_ITEM_COUNT));
    for (uint16_t token : {0, 10, 256, 277, 283, 287, 300}) {
        EXPECT_EQ(statementFor(token), nullptr) << token;
    }
}

// The parser finds each word of an item's statement by its token, with the
// catalogue's code; a numeric item takes "off" alone, as code 0.
TEST(StatementTable, EachRowTakesTheWordsOfItsCatalogueItem) {
    for (const StatementRow& row : STATEMENTS) {
        const platform::SetupItem& item = platform::SETUP_ITEMS[row.item];
        std::set<uint16_t> tokens;
        for (const platform::SetupWord& word : item.words) {
            const uint16_t token = token_index::tokenSpelled(word.text);
            EXPECT_EQ(spelling(Token(token)), word.text);
            const platform::SetupWord* found = valueWordFor(row, token);
            ASSERT_NE(found, nullptr) << item.keyword << " " << word.text;
            EXPECT_EQ(found->code, word.code) << item.keyword << " " << word.text;
            tokens.insert(token);
        }
        for (const TokenSpelling& s : VALUE_WORD_SPELLINGS) {
            EXPECT_EQ(valueWordFor(row, s.token) != nullptr, tokens.count(s.token) == 1)
                << item.keyword << " " << s.text;
        }
        bool takesNumbers = row.number != NumberValue::NOT_A_VALUE;
        EXPECT_EQ(takesNumbers, item.encoding != platform::ItemEncoding::Words) << item.keyword;
        if (takesNumbers && row.item != platform::USER_INFO_ITEM && !item.words.empty()) {
            EXPECT_EQ(item.words.size(), 1u) << item.keyword;
            EXPECT_EQ(item.words[0].text, "off") << item.keyword;
            EXPECT_EQ(item.words[0].code, 0) << item.keyword;
        }
    }
}

TEST(StatementTable, EveryRowHasItsMessages) {
    for (const StatementRow& row : STATEMENTS) {
        SCOPED_TRACE(platform::SETUP_ITEMS[row.item].keyword);
        EXPECT_TRUE(row.unableToSet.starts_with("Unable to set "));
        if (row.item == platform::USER_INFO_ITEM) {
            EXPECT_TRUE(row.missingValue.empty());
        } else {
            EXPECT_TRUE(row.missingValue.starts_with("Missing "));
        }
    }
}

}  // namespace
