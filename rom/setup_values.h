// How a setup file spells a value: the number forms and the value words, with
// the code each word stands for. The setup compiler's lexer reads numbers and
// words by these rules, and cardsim takes a value in the same spellings, so
// the two never disagree about what a setup file may write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace rom {

// ---- numbers: [0-9]+ | 0x[0-9a-f]+ | [0-9a-f]+h, letters in either case

// A number's value past 32 bits saturates here, so that a huge number can
// never wrap into an accepted value.
constexpr uint32_t NUMBER_CEILING = 0xFFFFFFFFu;

constexpr bool isDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}
constexpr bool isHexDigit(char c) {
    return isDecimalDigit(c) || uint8_t((uint8_t(c) | 0x20) - 'a') < 6;
}
// Whether `c` is the letter `lowerCase` in either case.
constexpr bool isLetter(char c, char lowerCase) {
    return c == lowerCase || c == char(lowerCase - 'a' + 'A');
}

constexpr uint32_t digitValue(char c) {
    return isDecimalDigit(c) ? uint32_t(c - '0') : uint32_t((uint8_t(c) | 0x20) - 'a' + 10);
}
// The value of a hex digit of either case; -1 for any other character.
constexpr int hexDigitValue(char c) {
    return isHexDigit(c) ? int(digitValue(c)) : -1;
}

// The value of `count` digits in `base`, saturating at NUMBER_CEILING.
constexpr uint32_t digitsValue(const char* digits, uint32_t count, uint32_t base) {
    uint64_t value = 0;
    for (uint32_t i = 0; i < count && value <= NUMBER_CEILING; ++i) {
        value = value * base + digitValue(digits[i]);
    }
    return value <= NUMBER_CEILING ? uint32_t(value) : NUMBER_CEILING;
}

struct NumberForm {
    uint32_t length = 0;  // characters of the longest number at the text's start; 0: none
    uint32_t value = 0;
    // How far the match looked: the character that ended its longest run of
    // digits. A scanner with a bounded token takes that many at least.
    uint32_t scanned = 0;
};

// The longest number that `text` begins with. The text must end in a
// character that is neither a letter nor a digit (a line feed, a 00h byte).
// Without a decimal digit in front only the "h" form is a number: "a" or
// "ff" alone is none, "ffh" is 255.
constexpr NumberForm matchNumberForm(const char* text) {
    uint32_t decimalEnd = 0;
    while (isDecimalDigit(text[decimalEnd])) {
        ++decimalEnd;
    }
    uint32_t hexEnd = decimalEnd;
    while (isHexDigit(text[hexEnd])) {
        ++hexEnd;
    }
    if (hexEnd > 0 && isLetter(text[hexEnd], 'h')) {
        return {hexEnd + 1, digitsValue(text, hexEnd, 16), hexEnd};
    }
    if (text[0] == '0' && hexEnd == 1 && isLetter(text[1], 'x')) {
        uint32_t digitsEnd = 2;
        while (isHexDigit(text[digitsEnd])) {
            ++digitsEnd;
        }
        if (digitsEnd > 2) {
            return {digitsEnd, digitsValue(text + 2, digitsEnd - 2, 16), digitsEnd};
        }
        return {decimalEnd, 0, digitsEnd};
    }
    return {decimalEnd, digitsValue(text, decimalEnd, 10), hexEnd};
}

// ---- value words: letters in either case

namespace value_word {
inline constexpr std::string_view ON = "on";
inline constexpr std::string_view YES = "yes";
inline constexpr std::string_view OFF = "off";
inline constexpr std::string_view NO = "no";
inline constexpr std::string_view PRIMARY = "primary";
inline constexpr std::string_view SECONDARY = "secondary";
inline constexpr std::string_view AUTO = "auto";
inline constexpr std::string_view NONE = "none";
inline constexpr std::string_view A_ONLY = "a_only";
inline constexpr std::string_view MASTER = "master";
inline constexpr std::string_view MASTER_AND_SLAVE = "master_and_slave";
}  // namespace value_word

// A value word of a statement and the code that it sends. The first word of
// each code is the one written for it (cardsim export, show).
struct SetupWord {
    std::string_view text;
    uint16_t code;
};

namespace item_words {
using namespace value_word;
inline constexpr SetupWord ON_OFF[] = {{ON, 1}, {YES, 1}, {OFF, 0}, {NO, 0}};
inline constexpr SetupWord COM_PORT[] = {{OFF, 0}, {PRIMARY, 1}, {SECONDARY, 2}};
inline constexpr SetupWord OFF_ONLY[] = {{OFF, 0}};
// The drive checks take "no" and "off" but not "yes" or "on".
inline constexpr SetupWord IDE_CHECK[] = {{OFF, 0}, {NO, 0}, {MASTER, 1}, {MASTER_AND_SLAVE, 2}};
inline constexpr SetupWord FLOPPY[] = {{AUTO, 0}, {NONE, 1}, {A_ONLY, 2}};
inline constexpr std::span<const SetupWord> NONE_TAKEN{};
}  // namespace item_words

// Whether `written` is `word` (lower case) in any mix of case.
constexpr bool spellsWord(std::string_view written, std::string_view word) {
    if (written.size() != word.size()) {
        return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        char c = written[i];
        if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != word[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace rom
