// The fifteen setting statements as rows of one table: keyword, item, the
// value words with the code each one sends, what a number goes through, and
// the statement's messages. The steps that carry a statement out (the value
// checks, the request, the user-information steps) read the row.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/addresses.h"
#include "platform/setup_items.h"
#include "setup/tokens.h"

namespace setup {

struct Brendax;

struct ValueWord {
    Token token;
    uint16_t code;
};

// What a NUMBER after the keyword is: not a value of the statement, or a
// value with the statement's own checks.
enum class NumberValue { NOT_A_VALUE, BAUD_RATE, LPT_ADDRESS, VIDEO_KILOBYTES, USER_BYTES };

struct StatementRow {
    Token keyword;
    platform::SetupItemNumber item;
    std::span<const ValueWord> words;
    NumberValue number;
    std::string_view missingValue;  // empty: the statement has none (user information)
    std::string_view unableToSet;
};

extern const std::array<StatementRow, platform::SETUP_ITEM_COUNT> STATEMENTS;

// The row of a statement keyword, or nullptr for every other token.
const StatementRow* statementFor(uint16_t token);

// The row's word for `token`, or nullptr when the token is no word of the row.
const ValueWord* valueWordFor(const StatementRow& row, uint16_t token);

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
