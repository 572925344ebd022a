/*
 * Translates a token code into its grammar name by a linear search of a fixed table, and answers
 * "?" for a code that the table lacks.
 */
#include "setup/tokens.h"

namespace setup {

std::string_view tokenName(uint16_t token) {
    struct Name {
        uint16_t token;
        std::string_view name;
    };
    // The returned views point at string literals, so they stay valid for the whole run. The names
    // are the grammar's, not the words matched in a setup file: 270 gives "USB_ENABLE", not
    // "usb_enable:".
    static constexpr Name names[] = {
        {END_OF_INPUT, "END_OF_INPUT"},
        {NEWLINE, "NEWLINE"},
        {ERROR_TOKEN, "error"},
        {SERIAL_CONSOLE_ENABLE, "SERIAL_CONSOLE_ENABLE"},
        {SERIAL_CONSOLE_BAUD, "SERIAL_CONSOLE_BAUD"},
        {LOCAL_COM_PORT_A, "LOCAL_COM_PORT_A"},
        {LOCAL_COM_PORT_B, "LOCAL_COM_PORT_B"},
        {KEYBOARD_LOCK, "KEYBOARD_LOCK"},
        {KEYBOARD_TEST, "KEYBOARD_TEST"},
        {LOCAL_LPT_PORT, "LOCAL_LPT_PORT"},
        {FLOPPY_SETUP, "FLOPPY_SETUP"},
        {AUTO, "AUTO"},
        {NONE, "NONE"},
        {A_ONLY, "A_ONLY"},
        {VIDEO_MEMORY_ALLOCATION, "VIDEO_MEMORY_ALLOCATION"},
        {VIDEO_ENABLE, "VIDEO_ENABLE"},
        {USB_ENABLE, "USB_ENABLE"},
        {USER_INFORMATION, "USER_INFORMATION"},
        {IDE_DRIVE_CHECK, "IDE_DRIVE_CHECK"},
        {IDE_DRIVE_CHECK_SECONDARY, "IDE_DRIVE_CHECK_SECONDARY"},
        {MASTER, "MASTER"},
        {MASTER_AND_SLAVE, "MASTER_AND_SLAVE"},
        {IDE_BOOT_SWAP, "IDE_BOOT_SWAP"},
        {YES, "YES"},
        {NO, "NO"},
        {ON, "ON"},
        {OFF, "OFF"},
        {PRIMARY, "PRIMARY"},
        {SECONDARY, "SECONDARY"},
        {NUMBER, "NUMBER"},
        {STRING, "STRING"},
        {UNKNOWN_TEXT, "UNKNOWN_TEXT"},
        {UNTERMINATED_STRING, "UNTERMINATED_STRING"},
        {EOF_IN_STRING, "EOF_IN_STRING"},
    };
    for (const Name& n : names) {
        if (n.token == token) {
            return n.name;
        }
    }
    // Code 288, one past the last enumerator, ends up here, and so would a new token added to the
    // enum without a row above.
    return "?";
}

}  // namespace setup
