/*
 * Builds a setup file as one string from a seeded random stream, and reads the statement count
 * back out of such a text. The text starts with two comment lines, the second giving the count;
 * then each pass of one loop may add a comment or blank line and adds one statement: keyword, gap,
 * value, perhaps a trailing comment. All helpers append to the same string and draw from the same
 * Random, so adding, dropping or reordering a draw or a table entry changes the bytes a seed
 * gives.
 */
#include "bench/setup_text.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <string_view>

#include "rom/setup_items.h"

namespace bench {

namespace {

constexpr std::array<std::string_view, 12> LINE_COMMENTS{{
    "; console on the rack's serial line",
    "; keep the keyboard test: the field units have no keyboard",
    "; ports as wired on the backplane",
    "; video memory for the panel display",
    "; second IDE channel is unused on this build",
    "; lab bench 7, revision C boards",
    "; USB needed for the service stick",
    "; printer port for the label printer",
    ";",
    "; ---------------------------------------------",
    "; boot from the second drive while the first is imaged",
    "; floppy drive removed",
}};

constexpr std::array<std::string_view, 8> TRAILING_COMMENTS{{
    "; default",
    "; as wired",
    "; per customer",
    "; was on",
    "; lab only",
    "; see note",
    "; field units",
    "; changed",
}};

// At most 32 characters, the factory card's capacity, so no statement warns.
constexpr std::array<std::string_view, 8> USER_TEXTS{{
    "Lab bench 7",
    "Unit 0042 - north plant",
    "Property of Line 3",
    "Rack B, slot 4",
    "Service: call ext. 2210",
    "Calibrated 2003-10-16",
    "Test rig \\\"Bravo\\\"",
    "Panel PC\\tSerial 118\\n",
}};

// Declared apart from its definition because GCC rejects the attribute on a definition. 2 and 3
// are the positions of the format and of its first argument, which lets the compiler check the
// calls.
void appendNumber(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));

void appendNumber(std::string& text, const char* format, ...) {
    char digits[16];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(digits, sizeof digits, format, args);
    va_end(args);
    if (n > 0) {
        // vsnprintf returns the length the full text would have, so a result of 16 or more is cut
        // to the 15 characters that were stored. The longest number written here, ten characters,
        // fits.
        text.append(digits, std::size_t(n) < sizeof digits ? std::size_t(n) : sizeof digits - 1);
    }
}

// Upper-cases the first letter and each letter after an underscore, the way
// people copy keywords out of a manual ("Serial_Console_Baud:").
void appendCapitalised(std::string& text, std::string_view word) {
    bool start = true;
    for (char c : word) {
        text.push_back(start && c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c);
        start = c == '_';
    }
}

// Only a to z change; digits, underscores and punctuation pass through, whatever the locale.
void appendUpper(std::string& text, std::string_view word) {
    for (char c : word) {
        text.push_back(c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c);
    }
}

// One word of an item with ItemEncoding::Words, with the synonyms its
// statement also takes: yes/no for the on/off items, no for an IDE check's off.
std::string_view wordValue(const rom::SetupItem& item, Random& random) {
    uint32_t count = rom::wordCodeCount(item);
    uint32_t code = random.below(count);
    std::string_view word = rom::wordOfCode(item, uint16_t(code));
    // The kind of item is told by its word for code 1. The && below skips the percent draw for
    // other items, so the number of draws depends on the item.
    bool onOff = rom::wordOfCode(item, 1) == "on";
    bool ideCheck = rom::wordOfCode(item, 1) == "master";
    if (onOff && random.percent(30)) {
        return code == 1 ? "yes" : "no";
    }
    if (ideCheck && code == 0 && random.percent(50)) {
        return "no";
    }
    return word;
}

void appendValue(std::string& text, const rom::SetupItem& item, Random& random) {
    switch (item.encoding) {
        case rom::ItemEncoding::Words:
            text.append(wordValue(item, random));
            return;
        case rom::ItemEncoding::BaudDivisor: {
            // The common rates far more often than the odd ones.
            static constexpr std::array<uint32_t, 4> COMMON{{9600, 115200, 19200, 38400}};
            // The other 20% pick from the whole table by row, so the table must keep at least 16
            // rows.
            uint32_t rate = random.percent(80) ? COMMON[random.below(COMMON.size())]
                                               : rom::baudDivisorTable[random.below(16)].rate;
            appendNumber(text, "%u", rate);
            return;
        }
        case rom::ItemEncoding::LptSelector: {
            if (random.percent(15)) {
                text.append("off");
                return;
            }
            // "off" is already out, so decimal is 10% of the remaining 85%: 378h then appears as
            // 888.
            uint32_t address = rom::lptAddressTable[random.below(3)].address;
            if (random.percent(10)) {
                appendNumber(text, "%u", address);
                return;
            }
            // The ways a base address is written: 378h, 0x378, 3bch.
            switch (random.below(3)) {
                case 0:
                    appendNumber(text, "%Xh", address);
                    return;
                case 1:
                    appendNumber(text, "0x%x", address);
                    return;
                default:
                    appendNumber(text, "%xh", address);
                    return;
            }
        }
        case rom::ItemEncoding::VideoKilobytes: {
            if (random.percent(10)) {
                text.append("off");
                return;
            }
            // below(n) gives 0 to n - 1, so the factor runs from 1 to n: a multiple of the step,
            // never 0 and never above the maximum.
            uint32_t kb = rom::VIDEO_MEMORY_STEP_KB *
                          (1 + random.below(rom::VIDEO_MEMORY_MAX_KB / rom::VIDEO_MEMORY_STEP_KB));
            appendNumber(text, random.percent(20) ? "0x%x" : "%u", kb);
            return;
        }
        case rom::ItemEncoding::UserBytes: {
            if (random.percent(70)) {
                text.push_back('"');
                // Copied unescaped: the table's entries already hold their backslashes as the file
                // needs them.
                text.append(USER_TEXTS[random.below(USER_TEXTS.size())]);
                text.push_back('"');
                return;
            }
            // 2 to 8 bytes, well under the 32 of the factory card.
            uint32_t count = 2 + random.below(7);
            for (uint32_t i = 0; i < count; ++i) {
                if (i > 0) {
                    text.push_back(' ');
                }
                // 0x20 to 0x7E, printable ASCII. The first hex digit is thus 2 to 7, so a form
                // such as 7Eh starts with a decimal digit.
                uint32_t byte = 0x20 + random.below(0x5F);
                appendNumber(text, random.percent(50) ? "%u" : "%02Xh", byte);
            }
            return;
        }
    }
}

void appendStatement(std::string& text, Random& random) {
    const rom::SetupItem& item = rom::SETUP_ITEMS[random.below(rom::SETUP_ITEM_COUNT)];

    if (random.percent(3)) {
        text.push_back(random.percent(50) ? '\t' : ' ');
    }
    // 4% capitalised, 2% upper case, the rest as the table spells it.
    uint32_t style = random.below(100);
    if (style < 4) {
        appendCapitalised(text, item.keyword);
    } else if (style < 6) {
        appendUpper(text, item.keyword);
    } else {
        text.append(item.keyword);
    }

    // 1% continued line, 4% tab, 3% nothing, 92% space. No colon is added here: the keyword brings
    // its own, which is what makes the empty gap possible.
    uint32_t gap = random.below(100);
    if (gap < 1) {
        // The value on the next line, joined by a continued line.
        text.append(" \\ value below\n    ");
    } else if (gap < 5) {
        text.push_back('\t');
    } else if (gap < 8) {
        // "usb_enable:on" is written too.
    } else {
        text.push_back(' ');
    }
    appendValue(text, item, random);

    if (random.percent(11)) {
        text.append(random.percent(50) ? "  " : "\t");
        text.append(TRAILING_COMMENTS[random.below(TRAILING_COMMENTS.size())]);
    }
    text.push_back('\n');
}

}  // namespace

std::string makeSetupText(uint32_t statements, uint64_t seed) {
    Random random{seed};
    std::string text;
    // Room for the average statement, to spare regrowing: 1000 statements reserve 28256 bytes. A
    // longer text still grows.
    text.reserve(std::size_t(statements) * 28 + 256);
    text.append("; 7Q24 setup for the production line\n; ");
    // statedStatementCount parses this line, so its wording must change in both places.
    appendNumber(text, "%u", statements);
    text.append(" setting statements, generated for the benchmarks\n\n");
    for (uint32_t i = 0; i < statements; ++i) {
        // 5% get a comment line before the statement, 6% a blank one. Neither counts as a
        // statement.
        uint32_t extra = random.below(100);
        if (extra < 5) {
            text.append(LINE_COMMENTS[random.below(LINE_COMMENTS.size())]);
            text.push_back('\n');
        } else if (extra < 11) {
            text.push_back('\n');
        }
        appendStatement(text, random);
    }
    return text;
}

int64_t statedStatementCount(std::string_view text) {
    std::size_t line = text.find('\n');
    // A text that ends at its first newline gives an empty substr here, not an exception, and so
    // -1.
    if (line == std::string_view::npos || text.substr(line + 1, 2) != "; ") {
        return -1;
    }
    int64_t count = 0;
    // Skips the newline, the semicolon and the space.
    std::size_t i = line + 3;
    // The 2^40 bound keeps the multiplication from overflowing. A longer number stops the loop at
    // a digit, which then fails the wording check below.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && count < (int64_t{1} << 40); ++i) {
        count = count * 10 + (text[i] - '0');
    }
    // No digits, or other words after them. "; 1000 setting statements, ..." gives 1000; the 19 is
    // the length of the compared phrase with its leading space.
    if (i == line + 3 || text.substr(i, 19) != " setting statements") {
        return -1;
    }
    return count;
}

}  // namespace bench
