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
#include "setup/messages.h"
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

namespace values {

inline constexpr ValueWord ON_OFF_WORDS[] = {{ON, 1}, {YES, 1}, {OFF, 0}, {NO, 0}};
inline constexpr ValueWord COM_PORT_WORDS[] = {{OFF, 0}, {PRIMARY, 1}, {SECONDARY, 2}};
inline constexpr ValueWord OFF_WORD[] = {{OFF, 0}};
// The drive checks take "no" and "off" but not "yes" or "on".
inline constexpr ValueWord IDE_CHECK_WORDS[] = {
    {OFF, 0}, {NO, 0}, {MASTER, 1}, {MASTER_AND_SLAVE, 2}};
inline constexpr ValueWord FLOPPY_WORDS[] = {{AUTO, 0}, {NONE, 1}, {A_ONLY, 2}};
// The statements that take only a number, or bytes.
inline constexpr std::span<const ValueWord> NO_WORDS{};
// The user information has no missing-value message.
inline constexpr std::string_view NO_MESSAGE{};

}  // namespace values

// In item order.
inline constexpr std::array<StatementRow, platform::SETUP_ITEM_COUNT> STATEMENTS{{
    {SERIAL_CONSOLE_ENABLE, platform::SERIAL_CONSOLE_ITEM, values::ON_OFF_WORDS,
     NumberValue::NOT_A_VALUE, text::MISSING_SERIAL_CONSOLE, text::UNABLE_SERIAL_CONSOLE},
    {SERIAL_CONSOLE_BAUD, platform::CONSOLE_BAUD_ITEM, values::NO_WORDS, NumberValue::BAUD_RATE,
     text::MISSING_BAUD_RATE, text::UNABLE_BAUD_RATE},
    {LOCAL_COM_PORT_A, platform::COM_A_LOCATION_ITEM, values::COM_PORT_WORDS,
     NumberValue::NOT_A_VALUE, text::MISSING_COM_PORT, text::UNABLE_COM_PORT},
    {LOCAL_COM_PORT_B, platform::COM_B_LOCATION_ITEM, values::COM_PORT_WORDS,
     NumberValue::NOT_A_VALUE, text::MISSING_COM_PORT, text::UNABLE_COM_PORT},
    {LOCAL_LPT_PORT, platform::LPT_LOCATION_ITEM, values::OFF_WORD, NumberValue::LPT_ADDRESS,
     text::MISSING_LPT_PORT, text::UNABLE_LPT_PORT},
    {KEYBOARD_TEST, platform::KEYBOARD_TEST_ITEM, values::ON_OFF_WORDS, NumberValue::NOT_A_VALUE,
     text::MISSING_KEYBOARD_TEST, text::UNABLE_KEYBOARD_TEST},
    {KEYBOARD_LOCK, platform::KEYBOARD_LOCK_ITEM, values::ON_OFF_WORDS, NumberValue::NOT_A_VALUE,
     text::MISSING_KEYBOARD_LOCK, text::UNABLE_KEYBOARD_LOCK},
    {USER_INFORMATION, platform::USER_INFO_ITEM, values::NO_WORDS, NumberValue::USER_BYTES,
     values::NO_MESSAGE, text::UNABLE_USER_INFO},
    {FLOPPY_SETUP, platform::FLOPPY_DETECT_ITEM, values::FLOPPY_WORDS, NumberValue::NOT_A_VALUE,
     text::MISSING_FLOPPY, text::UNABLE_FLOPPY},
    {IDE_DRIVE_CHECK, platform::PRIMARY_IDE_CHECK_ITEM, values::IDE_CHECK_WORDS,
     NumberValue::NOT_A_VALUE, text::MISSING_PRIMARY_IDE, text::UNABLE_PRIMARY_IDE},
    {IDE_DRIVE_CHECK_SECONDARY, platform::SECONDARY_IDE_CHECK_ITEM, values::IDE_CHECK_WORDS,
     NumberValue::NOT_A_VALUE, text::MISSING_SECONDARY_IDE, text::UNABLE_SECONDARY_IDE},
    {VIDEO_MEMORY_ALLOCATION, platform::VIDEO_MEMORY_ITEM, values::OFF_WORD,
     NumberValue::VIDEO_KILOBYTES, text::MISSING_VIDEO_MEMORY, text::UNABLE_VIDEO_MEMORY},
    {VIDEO_ENABLE, platform::VIDEO_ENABLE_ITEM, values::ON_OFF_WORDS, NumberValue::NOT_A_VALUE,
     text::MISSING_VIDEO, text::UNABLE_VIDEO},
    {USB_ENABLE, platform::USB_ENABLE_ITEM, values::ON_OFF_WORDS, NumberValue::NOT_A_VALUE,
     text::MISSING_USB, text::UNABLE_USB},
    {IDE_BOOT_SWAP, platform::BOOT_SWAP_ITEM, values::ON_OFF_WORDS, NumberValue::NOT_A_VALUE,
     text::MISSING_BOOT_SWAP, text::UNABLE_BOOT_SWAP},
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
