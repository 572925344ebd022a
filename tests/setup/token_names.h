// A token's name as the grammar writes it ("NUMBER", "USB_ENABLE"), for the
// lexer's tests and their diagnostics. A keyword's or value word's name is
// its spelling in capitals, without the keyword's colon.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "setup/tokens.h"

namespace setup {

// A spelling in capitals, without a keyword's colon.
inline std::string capitals(std::string_view text) {
    std::string name;
    for (char c : text) {
        if (c != ':') {
            name += c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
        }
    }
    return name;
}

inline std::string tokenName(uint16_t token) {
    for (const TokenSpelling& s : WORD_SPELLINGS) {
        if (s.token == token) {
            return capitals(s.text);
        }
    }
    switch (token) {
        case END_OF_INPUT:
            return "END_OF_INPUT";
        case NEWLINE:
            return "NEWLINE";
        case ERROR_TOKEN:
            return "error";
        case NUMBER:
            return "NUMBER";
        case STRING:
            return "STRING";
        case UNKNOWN_TEXT:
            return "UNKNOWN_TEXT";
        case UNTERMINATED_STRING:
            return "UNTERMINATED_STRING";
        case EOF_IN_STRING:
            return "EOF_IN_STRING";
        default:
            return "?";
    }
}

}  // namespace setup
