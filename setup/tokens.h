// Token codes of the setup language, as the lexer returns them and the
// parser reads them, with the text that each keyword and value word matches:
// a keyword is spelled as its item's row of the catalogue spells it, a value
// word as rom/setup_values.h spells it. The codes themselves are fixed.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "rom/setup_items.h"
#include "rom/setup_values.h"

namespace setup {

enum Token : uint16_t {
    END_OF_INPUT = 0,
    NEWLINE = 10,
    ERROR_TOKEN = 256,  // the parser's own `error`, never produced by the lexer
    SERIAL_CONSOLE_ENABLE = 257,
    SERIAL_CONSOLE_BAUD = 258,
    LOCAL_COM_PORT_A = 259,
    LOCAL_COM_PORT_B = 260,
    KEYBOARD_LOCK = 261,
    KEYBOARD_TEST = 262,
    LOCAL_LPT_PORT = 263,
    FLOPPY_SETUP = 264,
    AUTO = 265,
    NONE = 266,
    A_ONLY = 267,
    VIDEO_MEMORY_ALLOCATION = 268,
    VIDEO_ENABLE = 269,
    USB_ENABLE = 270,
    USER_INFORMATION = 271,
    IDE_DRIVE_CHECK = 272,
    IDE_DRIVE_CHECK_SECONDARY = 273,
    MASTER = 274,
    MASTER_AND_SLAVE = 275,
    IDE_BOOT_SWAP = 276,
    YES = 277,
    NO = 278,
    ON = 279,
    OFF = 280,
    PRIMARY = 281,
    SECONDARY = 282,
    NUMBER = 283,
    STRING = 284,
    UNKNOWN_TEXT = 285,
    UNTERMINATED_STRING = 286,
    EOF_IN_STRING = 287,
};

struct TokenSpelling {
    Token token;
    std::string_view text;
};

// The keyword of an item, as the catalogue spells it.
constexpr std::string_view keywordOf(rom::SetupItemNumber item) {
    return rom::SETUP_ITEMS[item].keyword;
}

// Codes 257 to 276: the fifteen statement keywords and the value words that
// share their rule (rule 1 of the scanner).
constexpr std::array<TokenSpelling, 20> KEYWORD_SPELLINGS{{
    {SERIAL_CONSOLE_ENABLE, keywordOf(rom::SERIAL_CONSOLE_ITEM)},
    {SERIAL_CONSOLE_BAUD, keywordOf(rom::CONSOLE_BAUD_ITEM)},
    {LOCAL_COM_PORT_A, keywordOf(rom::COM_A_LOCATION_ITEM)},
    {LOCAL_COM_PORT_B, keywordOf(rom::COM_B_LOCATION_ITEM)},
    {KEYBOARD_LOCK, keywordOf(rom::KEYBOARD_LOCK_ITEM)},
    {KEYBOARD_TEST, keywordOf(rom::KEYBOARD_TEST_ITEM)},
    {LOCAL_LPT_PORT, keywordOf(rom::LPT_LOCATION_ITEM)},
    {FLOPPY_SETUP, keywordOf(rom::FLOPPY_DETECT_ITEM)},
    {AUTO, rom::value_word::AUTO},
    {NONE, rom::value_word::NONE},
    {A_ONLY, rom::value_word::A_ONLY},
    {VIDEO_MEMORY_ALLOCATION, keywordOf(rom::VIDEO_MEMORY_ITEM)},
    {VIDEO_ENABLE, keywordOf(rom::VIDEO_ENABLE_ITEM)},
    {USB_ENABLE, keywordOf(rom::USB_ENABLE_ITEM)},
    {USER_INFORMATION, keywordOf(rom::USER_INFO_ITEM)},
    {IDE_DRIVE_CHECK, keywordOf(rom::PRIMARY_IDE_CHECK_ITEM)},
    {IDE_DRIVE_CHECK_SECONDARY, keywordOf(rom::SECONDARY_IDE_CHECK_ITEM)},
    {MASTER, rom::value_word::MASTER},
    {MASTER_AND_SLAVE, rom::value_word::MASTER_AND_SLAVE},
    {IDE_BOOT_SWAP, keywordOf(rom::BOOT_SWAP_ITEM)},
}};

// Codes 277 to 282: the value words of rule 5.
constexpr std::array<TokenSpelling, 6> VALUE_WORD_SPELLINGS{{
    {YES, rom::value_word::YES},
    {NO, rom::value_word::NO},
    {ON, rom::value_word::ON},
    {OFF, rom::value_word::OFF},
    {PRIMARY, rom::value_word::PRIMARY},
    {SECONDARY, rom::value_word::SECONDARY},
}};

}  // namespace setup
