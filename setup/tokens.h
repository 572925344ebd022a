// Token codes of the setup language, as the lexer returns them and the
// parser reads them. The words of the language (the statement keywords and
// the value words) are the rows of two ordered tables, the rules of the
// scanner that match them: a word's code is its place in them, counted from
// FIRST_WORD_CODE. A keyword is spelled as its item's row of the catalogue
// spells it, a value word as rom/setup_values.h spells it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "rom/setup_items.h"
#include "rom/setup_values.h"

namespace setup {

// The keyword of an item, as the catalogue spells it.
constexpr std::string_view keywordOf(rom::SetupItemNumber item) {
    return rom::SETUP_ITEMS[item].keyword;
}

// Rule 1 of the scanner, in code order: the statement keywords, each named
// by its item, and the value words that share their rule.
inline constexpr std::array KEYWORD_RULE_WORDS{
    keywordOf(rom::SERIAL_CONSOLE_ITEM),
    keywordOf(rom::CONSOLE_BAUD_ITEM),
    keywordOf(rom::COM_A_LOCATION_ITEM),
    keywordOf(rom::COM_B_LOCATION_ITEM),
    keywordOf(rom::KEYBOARD_LOCK_ITEM),
    keywordOf(rom::KEYBOARD_TEST_ITEM),
    keywordOf(rom::LPT_LOCATION_ITEM),
    keywordOf(rom::FLOPPY_DETECT_ITEM),
    rom::value_word::AUTO,
    rom::value_word::NONE,
    rom::value_word::A_ONLY,
    keywordOf(rom::VIDEO_MEMORY_ITEM),
    keywordOf(rom::VIDEO_ENABLE_ITEM),
    keywordOf(rom::USB_ENABLE_ITEM),
    keywordOf(rom::USER_INFO_ITEM),
    keywordOf(rom::PRIMARY_IDE_CHECK_ITEM),
    keywordOf(rom::SECONDARY_IDE_CHECK_ITEM),
    rom::value_word::MASTER,
    rom::value_word::MASTER_AND_SLAVE,
    keywordOf(rom::BOOT_SWAP_ITEM),
};

// Rule 5, in code order: the value words of their own rule, coded after
// rule 1's words.
inline constexpr std::array VALUE_RULE_WORDS{
    rom::value_word::YES, rom::value_word::NO,      rom::value_word::ON,
    rom::value_word::OFF, rom::value_word::PRIMARY, rom::value_word::SECONDARY,
};

inline constexpr uint16_t FIRST_WORD_CODE = 257;
inline constexpr uint16_t FIRST_VALUE_RULE_CODE =
    uint16_t(FIRST_WORD_CODE + KEYWORD_RULE_WORDS.size());
inline constexpr uint16_t WORD_CODES_END =
    uint16_t(FIRST_VALUE_RULE_CODE + VALUE_RULE_WORDS.size());

// The tokens that are no word; the codes from FIRST_WORD_CODE to the one
// before WORD_CODES_END (NUMBER) are the words'.
enum Token : uint16_t {
    END_OF_INPUT = 0,
    NEWLINE = 10,
    ERROR_TOKEN = 256,  // the parser's own `error`, never produced by the lexer
    NUMBER = WORD_CODES_END,
    STRING,
    UNKNOWN_TEXT,
    UNTERMINATED_STRING,
    EOF_IN_STRING,
};

struct TokenSpelling {
    Token token;
    std::string_view text;
};

// Every word with its code, rule 1's first: the lexer's words and the
// names that the tests give tokens.
inline constexpr std::array<TokenSpelling, WORD_CODES_END - FIRST_WORD_CODE> WORD_SPELLINGS = [] {
    std::array<TokenSpelling, WORD_CODES_END - FIRST_WORD_CODE> spellings{};
    std::size_t n = 0;
    for (std::string_view text : KEYWORD_RULE_WORDS) {
        spellings[n] = {Token(FIRST_WORD_CODE + n), text};
        ++n;
    }
    for (std::string_view text : VALUE_RULE_WORDS) {
        spellings[n] = {Token(FIRST_WORD_CODE + n), text};
        ++n;
    }
    return spellings;
}();

// The token that a word is spelled as, END_OF_INPUT for none.
constexpr Token wordToken(std::string_view text) {
    for (const TokenSpelling& s : WORD_SPELLINGS) {
        if (s.text == text) {
            return s.token;
        }
    }
    return END_OF_INPUT;
}

// The token of an item's statement keyword.
constexpr Token keywordToken(rom::SetupItemNumber item) {
    return wordToken(keywordOf(item));
}

constexpr bool everyItemHasAKeywordOfRuleOne() {
    for (const rom::SetupItem& item : rom::SETUP_ITEMS) {
        const Token token = keywordToken(rom::SetupItemNumber(item.number));
        if (token < FIRST_WORD_CODE || token >= FIRST_VALUE_RULE_CODE) {
            return false;
        }
    }
    return true;
}
static_assert(everyItemHasAKeywordOfRuleOne(), "the lexer reads every keyword of the catalogue");

// The codes are the language's: the tables above give these today.
static_assert(keywordToken(rom::SERIAL_CONSOLE_ITEM) == 257 &&
                  keywordToken(rom::BOOT_SWAP_ITEM) == 276 &&
                  wordToken(rom::value_word::YES) == 277 &&
                  wordToken(rom::value_word::SECONDARY) == 282 && NUMBER == 283 &&
                  EOF_IN_STRING == 287,
              "token codes 257 to 287");

}  // namespace setup
