// The fifteen setting statements as rows of one table: keyword, item, what a
// number goes through, and the statement's messages; the value words and the
// code each one sends are the item's in the catalogue. The steps that carry a statement out (the
// value checks, the request, the user-information steps) read the row.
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

// What a NUMBER after the keyword is: not a value of the statement, or a
// value with the statement's own checks.
enum class NumberValue { NOT_A_VALUE, BAUD_RATE, LPT_ADDRESS, VIDEO_KILOBYTES, USER_BYTES };

struct StatementRow {
    Token keyword;
    platform::SetupItemNumber item;
    NumberValue number;
    std::string_view missingValue;  // empty: the statement has none (user information)
    std::string_view unableToSet;
};

namespace values {

// The user information has no missing-value message.
inline constexpr std::string_view NO_MESSAGE{};

}  // namespace values

// In item order.
inline constexpr std::array<StatementRow, platform::SETUP_ITEM_COUNT> STATEMENTS{{
    {SERIAL_CONSOLE_ENABLE, platform::SERIAL_CONSOLE_ITEM, NumberValue::NOT_A_VALUE,
     text::MISSING_SERIAL_CONSOLE, text::UNABLE_SERIAL_CONSOLE},
    {SERIAL_CONSOLE_BAUD, platform::CONSOLE_BAUD_ITEM, NumberValue::BAUD_RATE,
     text::MISSING_BAUD_RATE, text::UNABLE_BAUD_RATE},
    {LOCAL_COM_PORT_A, platform::COM_A_LOCATION_ITEM, NumberValue::NOT_A_VALUE,
     text::MISSING_COM_PORT, text::UNABLE_COM_PORT},
    {LOCAL_COM_PORT_B, platform::COM_B_LOCATION_ITEM, NumberValue::NOT_A_VALUE,
     text::MISSING_COM_PORT, text::UNABLE_COM_PORT},
    {LOCAL_LPT_PORT, platform::LPT_LOCATION_ITEM, NumberValue::LPT_ADDRESS, text::MISSING_LPT_PORT,
     text::UNABLE_LPT_PORT},
    {KEYBOARD_TEST, platform::KEYBOARD_TEST_ITEM, NumberValue::NOT_A_VALUE,
     text::MISSING_KEYBOARD_TEST, text::UNABLE_KEYBOARD_TEST},
    {KEYBOARD_LOCK, platform::KEYBOARD_LOCK_ITEM, NumberValue::NOT_A_VALUE,
     text::MISSING_KEYBOARD_LOCK, text::UNABLE_KEYBOARD_LOCK},
    {USER_INFORMATION, platform::USER_INFO_ITEM, NumberValue::USER_BYTES, values::NO_MESSAGE,
     text::UNABLE_USER_INFO},
    {FLOPPY_SETUP, platform::FLOPPY_DETECT_ITEM, NumberValue::NOT_A_VALUE, text::MISSING_FLOPPY,
     text::UNABLE_FLOPPY},
    {IDE_DRIVE_CHECK, platform::PRIMARY_IDE_CHECK_ITEM, NumberValue::NOT_A_VALUE,
     text::MISSING_PRIMARY_IDE, text::UNABLE_PRIMARY_IDE},
    {IDE_DRIVE_CHECK_SECONDARY, platform::SECONDARY_IDE_CHECK_ITEM, NumberValue::NOT_A_VALUE,
     text::MISSING_SECONDARY_IDE, text::UNABLE_SECONDARY_IDE},
    {VIDEO_MEMORY_ALLOCATION, platform::VIDEO_MEMORY_ITEM, NumberValue::VIDEO_KILOBYTES,
     text::MISSING_VIDEO_MEMORY, text::UNABLE_VIDEO_MEMORY},
    {VIDEO_ENABLE, platform::VIDEO_ENABLE_ITEM, NumberValue::NOT_A_VALUE, text::MISSING_VIDEO,
     text::UNABLE_VIDEO},
    {USB_ENABLE, platform::USB_ENABLE_ITEM, NumberValue::NOT_A_VALUE, text::MISSING_USB,
     text::UNABLE_USB},
    {IDE_BOOT_SWAP, platform::BOOT_SWAP_ITEM, NumberValue::NOT_A_VALUE, text::MISSING_BOOT_SWAP,
     text::UNABLE_BOOT_SWAP},
}};

constexpr bool rowsInItemOrder() {
    for (std::size_t i = 0; i < STATEMENTS.size(); ++i) {
        if (STATEMENTS[i].item != i) {
            return false;
        }
    }
    return true;
}
static_assert(rowsInItemOrder(), "the row of item N is STATEMENTS[N]");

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
        const std::span<const platform::SetupWord> words =
            platform::SETUP_ITEMS[STATEMENTS[r].item].words;
        for (std::size_t w = 0; w < words.size(); ++w) {
            index.word[r][tokenSpelled(words[w].text) - FIRST_WORD_CODE] = int8_t(w);
        }
    }
    return index;
}();

constexpr bool everyValueWordIsAWordToken() {
    for (const platform::SetupItem& item : platform::SETUP_ITEMS) {
        for (const platform::SetupWord& w : item.words) {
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
inline const platform::SetupWord* valueWordFor(const StatementRow& row, uint16_t token) {
    using namespace token_index;
    if (token < FIRST_WORD_CODE || token > LAST_WORD_CODE) {
        return nullptr;
    }
    const int8_t word = VALUE_WORD_INDEX.word[row.item][token - FIRST_WORD_CODE];
    return word < 0 ? nullptr : &platform::SETUP_ITEMS[row.item].words[std::size_t(word)];
}

// Fills setItemRequest with SETUP_FN_SET_ITEM, the item and, in the item's
// width, `value` (8- and 16-bit items) or `data` (the far-pointer item), and
// calls the service. 0 on success, -1 when the service refused.
int sendSetItem(Brendax& b, uint8_t item, uint16_t value, platform::RealAddress data = {});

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
