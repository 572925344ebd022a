// The fifteen setting statements as rows of one table, made at compile time
// from the item catalogue (keyword, item, what a number goes through) and the
// statement's messages; the value words and the code each one sends are the
// item's in the catalogue. The steps that carry a statement out (the value
// checks, the request, the user-information steps) read the row.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "rom/addresses.h"
#include "rom/setup_items.h"
#include "setup/messages.h"
#include "setup/tokens.h"

namespace setup {

struct Brendax;

struct StatementRow {
    Token keyword;
    rom::SetupItemNumber item;
    // The item's encoding: a NUMBER after the keyword is a value, with the
    // statement's own checks, for every item that is not Words.
    rom::ItemEncoding encoding;
    std::string_view missingValue;  // empty: the statement has none (user information)
    std::string_view unableToSet;
};

// The statements' messages, by item: all that a setting's statement has of
// its own beside its row of the catalogue.
struct ItemMessages {
    rom::SetupItemNumber item;
    std::string_view missingValue;  // empty: none (user information)
    std::string_view unableToSet;
};

inline constexpr std::array<ItemMessages, rom::SETUP_ITEM_COUNT> ITEM_MESSAGES{{
    {rom::SERIAL_CONSOLE_ITEM, text::MISSING_SERIAL_CONSOLE, text::UNABLE_SERIAL_CONSOLE},
    {rom::CONSOLE_BAUD_ITEM, text::MISSING_BAUD_RATE, text::UNABLE_BAUD_RATE},
    {rom::COM_A_LOCATION_ITEM, text::MISSING_COM_PORT, text::UNABLE_COM_PORT},
    {rom::COM_B_LOCATION_ITEM, text::MISSING_COM_PORT, text::UNABLE_COM_PORT},
    {rom::LPT_LOCATION_ITEM, text::MISSING_LPT_PORT, text::UNABLE_LPT_PORT},
    {rom::KEYBOARD_TEST_ITEM, text::MISSING_KEYBOARD_TEST, text::UNABLE_KEYBOARD_TEST},
    {rom::KEYBOARD_LOCK_ITEM, text::MISSING_KEYBOARD_LOCK, text::UNABLE_KEYBOARD_LOCK},
    {rom::USER_INFO_ITEM, {}, text::UNABLE_USER_INFO},
    {rom::FLOPPY_DETECT_ITEM, text::MISSING_FLOPPY, text::UNABLE_FLOPPY},
    {rom::PRIMARY_IDE_CHECK_ITEM, text::MISSING_PRIMARY_IDE, text::UNABLE_PRIMARY_IDE},
    {rom::SECONDARY_IDE_CHECK_ITEM, text::MISSING_SECONDARY_IDE, text::UNABLE_SECONDARY_IDE},
    {rom::VIDEO_MEMORY_ITEM, text::MISSING_VIDEO_MEMORY, text::UNABLE_VIDEO_MEMORY},
    {rom::VIDEO_ENABLE_ITEM, text::MISSING_VIDEO, text::UNABLE_VIDEO},
    {rom::USB_ENABLE_ITEM, text::MISSING_USB, text::UNABLE_USB},
    {rom::BOOT_SWAP_ITEM, text::MISSING_BOOT_SWAP, text::UNABLE_BOOT_SWAP},
}};

constexpr bool messagesInItemOrder() {
    for (std::size_t i = 0; i < ITEM_MESSAGES.size(); ++i) {
        if (ITEM_MESSAGES[i].item != i) {
            return false;
        }
    }
    return true;
}
static_assert(messagesInItemOrder(), "the messages of item N are ITEM_MESSAGES[N]");

// The keyword token that the catalogue's keyword of an item is spelled as.
constexpr Token keywordToken(std::string_view keyword) {
    for (const TokenSpelling& s : KEYWORD_SPELLINGS) {
        if (s.text == keyword) {
            return s.token;
        }
    }
    return END_OF_INPUT;
}

// In item order: each row made from the item's row of the catalogue and its
// messages.
inline constexpr std::array<StatementRow, rom::SETUP_ITEM_COUNT> STATEMENTS = [] {
    std::array<StatementRow, rom::SETUP_ITEM_COUNT> rows{};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const rom::SetupItem& item = rom::SETUP_ITEMS[i];
        rows[i] = {keywordToken(item.keyword), rom::SetupItemNumber(item.number), item.encoding,
                   ITEM_MESSAGES[i].missingValue, ITEM_MESSAGES[i].unableToSet};
    }
    return rows;
}();

constexpr bool everyItemHasItsKeyword() {
    for (const StatementRow& row : STATEMENTS) {
        if (row.keyword < SERIAL_CONSOLE_ENABLE || row.keyword > IDE_BOOT_SWAP) {
            return false;
        }
    }
    return true;
}
static_assert(everyItemHasItsKeyword(), "the lexer reads every keyword of the catalogue");

// The parser asks these for every token, so they are tables by token.
namespace token_index {

// Statement keywords and the rule-1 value words share the codes 257 to 276;
// this maps each of those codes to its row, -1 for the value words.
inline constexpr uint16_t FIRST_KEYWORD_CODE = SERIAL_CONSOLE_ENABLE;
inline constexpr uint16_t LAST_KEYWORD_CODE = IDE_BOOT_SWAP;

struct KeywordIndex {
    std::array<int8_t, LAST_KEYWORD_CODE - FIRST_KEYWORD_CODE + 1> row{};
};

inline constexpr KeywordIndex KEYWORD_INDEX = [] {
    KeywordIndex index;
    index.row.fill(-1);
    for (std::size_t i = 0; i < STATEMENTS.size(); ++i) {
        index.row[STATEMENTS[i].keyword - FIRST_KEYWORD_CODE] = int8_t(i);
    }
    return index;
}();

// The token that a value word is spelled as, 0 for none.
constexpr uint16_t tokenSpelled(std::string_view text) {
    for (const TokenSpelling& s : KEYWORD_SPELLINGS) {
        if (s.text == text) {
            return s.token;
        }
    }
    for (const TokenSpelling& s : VALUE_WORD_SPELLINGS) {
        if (s.text == text) {
            return s.token;
        }
    }
    return 0;
}

// Each row's value words by token: where in the item's words the token
// stands, -1 where it is none of them. Keywords and value words together
// cover the codes 257 to 282.
inline constexpr uint16_t FIRST_WORD_CODE = SERIAL_CONSOLE_ENABLE;
inline constexpr uint16_t LAST_WORD_CODE = SECONDARY;

struct ValueWordIndex {
    std::array<std::array<int8_t, LAST_WORD_CODE - FIRST_WORD_CODE + 1>, STATEMENTS.size()> word{};
};

inline constexpr ValueWordIndex VALUE_WORD_INDEX = [] {
    ValueWordIndex index;
    for (std::size_t r = 0; r < STATEMENTS.size(); ++r) {
        index.word[r].fill(-1);
        const std::span<const rom::SetupWord> words = rom::SETUP_ITEMS[STATEMENTS[r].item].words;
        for (std::size_t w = 0; w < words.size(); ++w) {
            index.word[r][tokenSpelled(words[w].text) - FIRST_WORD_CODE] = int8_t(w);
        }
    }
    return index;
}();

constexpr bool everyValueWordIsAWordToken() {
    for (const rom::SetupItem& item : rom::SETUP_ITEMS) {
        for (const rom::SetupWord& w : item.words) {
            const uint16_t token = tokenSpelled(w.text);
            if (token < FIRST_WORD_CODE || token > LAST_WORD_CODE) {
                return false;
            }
        }
    }
    return true;
}
static_assert(everyValueWordIsAWordToken(), "the lexer reads every value word of the catalogue");

}  // namespace token_index

// The row of a statement keyword, or nullptr for every other token.
inline const StatementRow* statementFor(uint16_t token) {
    using namespace token_index;
    if (token < FIRST_KEYWORD_CODE || token > LAST_KEYWORD_CODE) {
        return nullptr;
    }
    const int row = KEYWORD_INDEX.row[token - FIRST_KEYWORD_CODE];
    return row < 0 ? nullptr : &STATEMENTS[std::size_t(row)];
}

// The row's word for `token`, or nullptr when the token is no word of the row.
inline const rom::SetupWord* valueWordFor(const StatementRow& row, uint16_t token) {
    using namespace token_index;
    if (token < FIRST_WORD_CODE || token > LAST_WORD_CODE) {
        return nullptr;
    }
    const int8_t word = VALUE_WORD_INDEX.word[row.item][token - FIRST_WORD_CODE];
    return word < 0 ? nullptr : &rom::SETUP_ITEMS[row.item].words[std::size_t(word)];
}

// Fills setItemRequest with SETUP_FN_SET_ITEM, the item and, in the item's
// width, `value` (8- and 16-bit items) or `data` (the far-pointer item), and
// calls the service. 0 on success, -1 when the service refused.
int sendSetItem(Brendax& b, uint8_t item, uint16_t value, rom::RealAddress data = {});

// A value word or a number of the row has been taken: the value step and the
// request. 0 when the statement goes on to its NEWLINE, -1 when it ended the
// parse with failure (the message is out).
int carryOutSetting(Brendax& b, const StatementRow& row, uint16_t token, uint32_t number);

// The user information, string form: the string token has been taken.
int carryOutUserString(Brendax& b, uint16_t token);
// The user information, byte-list form: the first and every further number.
int takeFirstUserByte(Brendax& b, uint32_t number);
int takeFurtherUserByte(Brendax& b, uint32_t number);
// The byte list has ended: its request.
int sendUserByteList(Brendax& b);

}  // namespace setup
