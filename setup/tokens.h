// Token codes of the setup language, as the lexer returns them and the
// parser reads them, with the text that each keyword and value word matches.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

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

// Codes 257 to 276: the fifteen statement keywords and the value words that
// share their rule (rule 1 of the scanner). The value words are spelled as
// rom/setup_values.h spells them for every reader of a setup value.
constexpr std::array<TokenSpelling, 20> KEYWORD_SPELLINGS{{
    {SERIAL_CONSOLE_ENABLE, "serial_console_enable:"},
    {SERIAL_CONSOLE_BAUD, "serial_console_baud:"},
    {LOCAL_COM_PORT_A, "local_com_port_a:"},
    {LOCAL_COM_PORT_B, "local_com_port_b:"},
    {KEYBOARD_LOCK, "keyboard_lock:"},
    {KEYBOARD_TEST, "keyboard_test:"},
    {LOCAL_LPT_PORT, "local_lpt_port:"},
    {FLOPPY_SETUP, "floppy_setup:"},
    {AUTO, platform::value_word::AUTO},
    {NONE, platform::value_word::NONE},
    {A_ONLY, platform::value_word::A_ONLY},
    {VIDEO_MEMORY_ALLOCATION, "video_memory_allocation:"},
    {VIDEO_ENABLE, "video_enable:"},
    {USB_ENABLE, "usb_enable:"},
    {USER_INFORMATION, "user_information:"},
    {IDE_DRIVE_CHECK, "ide_drive_check:"},
    {IDE_DRIVE_CHECK_SECONDARY, "ide_drive_check_secondary:"},
    {MASTER, platform::value_word::MASTER},
    {MASTER_AND_SLAVE, platform::value_word::MASTER_AND_SLAVE},
    {IDE_BOOT_SWAP, "ide_boot_swap:"},
}};

// Codes 277 to 282: the value words of rule 5.
constexpr std::array<TokenSpelling, 6> VALUE_WORD_SPELLINGS{{
    {YES, platform::value_word::YES},
    {NO, platform::value_word::NO},
    {ON, platform::value_word::ON},
    {OFF, platform::value_word::OFF},
    {PRIMARY, platform::value_word::PRIMARY},
    {SECONDARY, platform::value_word::SECONDARY},
}};

// The token's name as the grammar writes it ("NUMBER", "USB_ENABLE"), for
// diagnostics of tests and tools.
std::string_view tokenName(uint16_t token);

}  // namespace setup
