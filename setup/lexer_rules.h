// The setup-file scanner's rules as inline code: yylex (lexer.cpp) is the
// scanner for every caller, and the parser's token loop takes the same code
// into itself, so that a token costs no call.
//
// A longest-match scanner over the rules of the setup language, written by
// hand, with one road for every match. Each rule follows the characters the
// way a table-driven scanner over all rules at once would, and no match may
// take more characters than the token buffer holds, the character that ends
// it included. Every table the rules use is made at compile time from the
// one character table, CHAR_CLASS, and the spellings of the words.
//
// Case: the text stays in the buffer as the file gave it. The rules compare
// letters without regard to case (the words through their masks, the digits,
// "0x" and "h" of numbers through lower()), unrecognised text is lowered as
// it is echoed, and strings and message lines are copied as they stand. That
// is what folding each character once, as it is first read, would give: a
// character read ahead while folding is on is never taken by a string or a
// message line (the quote and "message:" end their matches with nothing read
// ahead, and only a continued line reads far ahead, whose failure sends the
// rest of its line to the unrecognised text).
#pragma once

#include <array>
#include <bit>
#include <cstring>

#include "rom/setup_values.h"
#include "setup/lexer.h"

namespace setup::lexer_rules {

// The token codes that the parser and its tables are written against.
static_assert(END_OF_INPUT == 0 && NEWLINE == 10 && SERIAL_CONSOLE_ENABLE == 257 &&
                  IDE_BOOT_SWAP == 276 && YES == 277 && SECONDARY == 282 && NUMBER == 283 &&
                  EOF_IN_STRING == 287,
              "token codes 0, 10 and 257 to 287");
constexpr bool spellingsHoldTheirCodes() {
    for (std::size_t i = 0; i < KEYWORD_SPELLINGS.size(); ++i) {
        if (KEYWORD_SPELLINGS[i].token != SERIAL_CONSOLE_ENABLE + i) {
            return false;
        }
    }
    for (std::size_t i = 0; i < VALUE_WORD_SPELLINGS.size(); ++i) {
        if (VALUE_WORD_SPELLINGS[i].token != YES + i) {
            return false;
        }
    }
    return true;
}
static_assert(spellingsHoldTheirCodes(), "keywords 257 to 276, value words 277 to 282");

// A result of the rule functions that hands no token to the parser: the
// scanner goes on with the next match. Code 1 is never a token.
inline constexpr uint16_t SCAN_ON = 1;
// The token of the "message:" word, which is the lexer's own.
inline constexpr uint16_t MESSAGE_LINE = 0xFFFF;
inline constexpr std::string_view MESSAGE_SPELLING = "message:";

// The rules that are rare in a setup file, out of line in lexer.cpp.
[[gnu::cold]] void failTokenOverflow(Lexer& lexer);
void fillAhead(Lexer& lexer);
uint16_t lexUnrecognised(Lexer& lexer);
uint16_t lexContinuedLine(Lexer& lexer);
uint16_t lexString(Lexer& lexer);
uint16_t copyHighByte(Lexer& lexer);
uint16_t scanMessage(Lexer& lexer, char c);
uint16_t scanUnknown(Lexer& lexer, char c);

// Character classes of the file's bytes, both cases alike: the one table of
// the scanner, from which every other is made. Bytes 128 to 255 are in none
// but CLASS_PLAIN: they end every rule outside strings. The line feed is in
// none, so it ends every run, the buffer's last included.
enum : uint8_t {
    CLASS_ANY = 1,     // "any character": 0 to 127 but the line feed
    CLASS_BLANK = 2,   // blank, horizontal tab, form feed
    CLASS_HEX = 4,     // 0 to 9, a to f, A to F
    CLASS_DIGIT = 8,   // 0 to 9
    CLASS_WORD = 16,   // letters and "_": what the words are made of before their colon
    CLASS_UPPER = 32,  // A to Z: the bit that makes them lower case
    CLASS_PLAIN = 64,  // in a string, a character that stands for itself alone
    CLASS_LETTER = 128,
};
static_assert(CLASS_UPPER == 'a' - 'A', "lower() sets the class bit itself");

inline constexpr std::array<uint8_t, 256> CHAR_CLASS = [] {
    std::array<uint8_t, 256> classes{};
    for (int c = 0; c < 128; ++c) {
        if (c != '\n') {
            classes[c] |= CLASS_ANY;
        }
    }
    classes[' '] |= CLASS_BLANK;
    classes['\t'] |= CLASS_BLANK;
    classes['\f'] |= CLASS_BLANK;
    for (int c = '0'; c <= '9'; ++c) {
        classes[c] |= CLASS_HEX | CLASS_DIGIT;
    }
    for (int c = 0; c < 6; ++c) {
        classes['a' + c] |= CLASS_HEX;
        classes['A' + c] |= CLASS_HEX;
    }
    for (int c = 0; c < 26; ++c) {
        classes['a' + c] |= CLASS_WORD | CLASS_LETTER;
        classes['A' + c] |= CLASS_WORD | CLASS_LETTER | CLASS_UPPER;
    }
    classes['_'] |= CLASS_WORD;
    for (int c = 1; c < 256; ++c) {
        if (c != '"' && c != '\\' && c != '\n') {
            classes[c] |= CLASS_PLAIN;
        }
    }
    return classes;
}();

constexpr bool inClass(char c, uint8_t cls) {
    return (CHAR_CLASS[uint8_t(c)] & cls) != 0;
}

// The lower-case form of a byte: A to Z become a to z, all others stay.
constexpr char lower(char c) {
    return char(uint8_t(c) | (CHAR_CLASS[uint8_t(c)] & CLASS_UPPER));
}

// What a character starts in SCAN_NORMAL.
enum class Start : uint8_t {
    UNRECOGNISED,
    LINE_FEED,
    BLANK,
    COMMENT,
    CONTINUED_LINE,
    STRING,
    DIGIT,
    LETTER,
    HIGH_BYTE,
};

inline constexpr std::array<Start, 256> STARTS = [] {
    std::array<Start, 256> starts{};
    for (int c = 0; c < 256; ++c) {
        const char ch = char(c);
        starts[c] = c == '\n'                   ? Start::LINE_FEED
                    : c == ';'                  ? Start::COMMENT
                    : c == '\\'                 ? Start::CONTINUED_LINE
                    : c == '"'                  ? Start::STRING
                    : inClass(ch, CLASS_BLANK)  ? Start::BLANK
                    : inClass(ch, CLASS_DIGIT)  ? Start::DIGIT
                    : inClass(ch, CLASS_LETTER) ? Start::LETTER
                    : !inClass(ch, CLASS_ANY)   ? Start::HIGH_BYTE
                                                : Start::UNRECOGNISED;
    }
    return starts;
}();

// The words of rules 1, 5 and 6 and "message:", each in the form in which
// the text is compared with it: a machine word of bytes at a time (8 on the
// host, 4 on the card, whose 32-bit registers hold one without spilling),
// the text's bytes XOR the word's under a mask that must leave 0. The mask
// takes the word's bytes only, and of its letters all bits but the case
// bit: a letter matches in either case, every other byte only itself.
using Chunk = std::uintptr_t;
inline constexpr std::size_t CHUNK_BYTES = sizeof(Chunk);
static_assert(std::endian::native == std::endian::little, "byte i of a chunk is its i-th lowest");
inline constexpr std::size_t WORD_ROOM = 32;
inline constexpr std::size_t WORD_CHUNKS = WORD_ROOM / CHUNK_BYTES;
struct WordRow {
    uint16_t token;
    uint8_t length;
    uint8_t chunkCount;
    Chunk chunks[WORD_CHUNKS];
    Chunk masks[WORD_CHUNKS];
};

inline constexpr std::size_t WORD_COUNT =
    KEYWORD_SPELLINGS.size() + VALUE_WORD_SPELLINGS.size() + 1;

// The spellings in the order in which the matcher tries them: by first
// letter, and the longer first, so that the first that the text begins
// with is the longest.
inline constexpr std::array<TokenSpelling, WORD_COUNT> WORD_ORDER = [] {
    std::array<TokenSpelling, WORD_COUNT> words{};
    std::size_t n = 0;
    for (const TokenSpelling& s : KEYWORD_SPELLINGS) {
        words[n++] = s;
    }
    for (const TokenSpelling& s : VALUE_WORD_SPELLINGS) {
        words[n++] = s;
    }
    words[n++] = TokenSpelling{Token(MESSAGE_LINE), MESSAGE_SPELLING};
    for (std::size_t i = 1; i < n; ++i) {
        for (std::size_t j = i; j > 0; --j) {
            const TokenSpelling& a = words[j - 1];
            const TokenSpelling& b = words[j];
            if (a.text[0] < b.text[0] ||
                (a.text[0] == b.text[0] && a.text.size() >= b.text.size())) {
                break;
            }
            const TokenSpelling t = words[j - 1];
            words[j - 1] = words[j];
            words[j] = t;
        }
    }
    return words;
}();

constexpr WordRow makeWordRow(const TokenSpelling& spelling) {
    const std::string_view text = spelling.text;
    WordRow row{uint16_t(spelling.token),
                uint8_t(text.size()),
                uint8_t((text.size() + CHUNK_BYTES - 1) / CHUNK_BYTES),
                {},
                {}};
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int shift = int(8 * (i % CHUNK_BYTES));
        const uint8_t mask = inClass(text[i], CLASS_LETTER) ? uint8_t(~CLASS_UPPER) : 0xFF;
        row.chunks[i / CHUNK_BYTES] |= Chunk(uint8_t(text[i])) << shift;
        row.masks[i / CHUNK_BYTES] |= Chunk(mask) << shift;
    }
    return row;
}

inline constexpr std::array<WordRow, WORD_COUNT> WORDS = [] {
    std::array<WordRow, WORD_COUNT> rows{};
    for (std::size_t w = 0; w < WORD_COUNT; ++w) {
        rows[w] = makeWordRow(WORD_ORDER[w]);
    }
    return rows;
}();

// The rows of the words that begin with each letter: from WORDS_FROM[l] up
// to WORDS_FROM[l + 1], letter l counted from a.
inline constexpr std::array<uint8_t, 27> WORDS_FROM = [] {
    std::array<uint8_t, 27> from{};
    std::size_t w = 0;
    for (int letter = 0; letter <= 26; ++letter) {
        while (w < WORD_COUNT && WORD_ORDER[w].text[0] - 'a' < letter) {
            ++w;
        }
        from[std::size_t(letter)] = uint8_t(w);
    }
    return from;
}();

// Each letter's key position: the first at which the words of the letter
// that are longer than it all differ. A text holds at most one of those
// "long" words, the one whose byte at the key position the text has there;
// the letter's other words, its "short" ones, are the last of its rows.
inline constexpr std::array<uint8_t, 26> KEY_AT = [] {
    std::array<uint8_t, 26> at{};
    for (std::size_t letter = 0; letter < 26; ++letter) {
        const std::size_t from = WORDS_FROM[letter];
        const std::size_t to = WORDS_FROM[letter + 1];
        std::size_t p = 1;
        for (;; ++p) {
            bool distinct = true;
            for (std::size_t a = from; a < to; ++a) {
                for (std::size_t b = a + 1; b < to; ++b) {
                    if (WORDS[a].length > p && WORDS[b].length > p &&
                        WORD_ORDER[a].text[p] == WORD_ORDER[b].text[p]) {
                        distinct = false;
                    }
                }
            }
            if (distinct) {
                break;
            }
        }
        at[letter] = uint8_t(p);
    }
    return at;
}();

// The first short word of each letter.
inline constexpr std::array<uint8_t, 26> SHORT_FROM = [] {
    std::array<uint8_t, 26> from{};
    for (std::size_t letter = 0; letter < 26; ++letter) {
        std::size_t w = WORDS_FROM[letter];
        while (w < WORDS_FROM[letter + 1] && WORDS[w].length > KEY_AT[letter]) {
            ++w;
        }
        from[letter] = uint8_t(w);
    }
    return from;
}();

// The long word that a letter and the text's byte at its key position can
// be: one slot for each long word, the byte folded, the slots of other
// pairs empty or another's (the comparison then fails).
inline constexpr std::size_t WORD_SLOTS = 256;
inline constexpr uint8_t NO_WORD = 0xFF;
constexpr std::size_t slotOf(unsigned letter, char key) {
    return (letter * 41 + uint8_t(lower(key))) % WORD_SLOTS;
}
inline constexpr std::array<uint8_t, WORD_SLOTS> WORD_IN_SLOT = [] {
    std::array<uint8_t, WORD_SLOTS> slots{};
    slots.fill(NO_WORD);
    for (unsigned letter = 0; letter < 26; ++letter) {
        for (std::size_t w = WORDS_FROM[letter]; w < SHORT_FROM[letter]; ++w) {
            slots[slotOf(letter, WORD_ORDER[w].text[KEY_AT[letter]])] = uint8_t(w);
        }
    }
    return slots;
}();
constexpr bool everyLongWordHasItsOwnSlot() {
    for (unsigned letter = 0; letter < 26; ++letter) {
        for (std::size_t w = WORDS_FROM[letter]; w < SHORT_FROM[letter]; ++w) {
            if (WORD_IN_SLOT[slotOf(letter, WORD_ORDER[w].text[KEY_AT[letter]])] != w) {
                return false;
            }
        }
    }
    return true;
}
static_assert(everyLongWordHasItsOwnSlot());

// The word matcher relies on these: every word is two or more lower-case
// word characters with at most a final colon, shorter than the room that
// the buffer keeps behind its text for the loads (so a word that would reach
// past the text meets the line feed there, which no word holds); and no
// word is a number of the "h" form, so a word and a number never tie.
constexpr bool wordsSuitTheMatcher() {
    for (const TokenSpelling& s : WORD_ORDER) {
        const std::string_view w = s.text;
        if (w.size() < 2 || w.size() >= WORD_ROOM || !inClass(w[0], CLASS_LETTER) ||
            lower(w[0]) != w[0]) {
            return false;
        }
        const bool colon = w.back() == ':';
        for (std::size_t i = 0; i + (colon ? 1 : 0) < w.size(); ++i) {
            if (!inClass(w[i], CLASS_WORD) || lower(w[i]) != w[i]) {
                return false;
            }
        }
        std::size_t hex = 0;
        while (hex < w.size() && inClass(w[hex], CLASS_HEX)) {
            ++hex;
        }
        if (hex + 1 == w.size() && w[hex] == 'h') {
            return false;
        }
    }
    return true;
}
static_assert(wordsSuitTheMatcher());
static_assert(LOAD_ROOM >= WORD_ROOM && WORD_ROOM % CHUNK_BYTES == 0);
// The key byte lies within the room behind the text.
static_assert([] {
    for (uint8_t p : KEY_AT) {
        if (p >= WORD_ROOM) {
            return false;
        }
    }
    return true;
}());

// Takes the first `length` characters at `next` as the match.
[[gnu::always_inline]] inline void takeMatch(Lexer& lexer, uint32_t length) {
    lexer.buffer.next += length;
}

// Takes a match that ends with the line feed of its line: the one line feed
// a match can hold. It counts when the next match starts (yylex).
[[gnu::always_inline]] inline void takeLineEnd(Lexer& lexer, uint32_t length) {
    takeMatch(lexer, length);
    lexer.matchEndedLine = true;
}

inline constexpr Chunk EVERY_BYTE = Chunk(-1) / 0xFF;
inline constexpr Chunk HIGH_BITS = EVERY_BYTE * 0x80;

[[gnu::always_inline]] inline Chunk loadChunk(const char* at) {
    Chunk v;
    std::memcpy(&v, at, CHUNK_BYTES);
    return v;
}

// The end of the run of class `cls` from `from`, for the match that starts
// at `next`. A match that would take a 101st character (the one that ends
// the run counts) overflows the token buffer.
[[gnu::always_inline]] inline uint32_t runEnd(Lexer& lexer, uint32_t from, uint8_t cls) {
    const char* const text = lexer.buffer.text;
    const char* p = text + from;
    while (inClass(*p, cls)) {
        ++p;
    }
    const uint32_t stop = uint32_t(p - text);
    if (stop - lexer.buffer.next >= TOKEN_TEXT_SIZE) {
        failTokenOverflow(lexer);
    }
    return stop;
}

// The high bit of each of the chunk's bytes that is not in CLASS_ANY: a line
// feed, or 128 and above. Each sum stays within its byte.
inline constexpr Chunk notAnyBytes(Chunk bytes) {
    const Chunk notLineFeed = ((bytes & ~HIGH_BITS) ^ (EVERY_BYTE * '\n')) + EVERY_BYTE * 0x7F;
    return (bytes | ~notLineFeed) & HIGH_BITS;
}

constexpr bool notAnyBytesAgreeWithTheClasses() {
    for (int c = 0; c < 256; ++c) {
        const bool any = (notAnyBytes(Chunk(c) << 24) >> 24) != 0x80;
        if (any != ((CHAR_CLASS[c] & CLASS_ANY) != 0)) {
            return false;
        }
    }
    return true;
}
static_assert(notAnyBytesAgreeWithTheClasses());

// runEnd for CLASS_ANY, the rules that run to the end of their line (a
// comment, a continued line, a message's text), a chunk at a time.
[[gnu::always_inline]] inline uint32_t lineRunEnd(Lexer& lexer, uint32_t from) {
    const char* const text = lexer.buffer.text;
    uint32_t at = from;
    for (;;) {
        const Chunk stops = notAnyBytes(loadChunk(text + at));
        if (stops != 0) {
            at += uint32_t(std::countr_zero(stops)) / 8;
            break;
        }
        at += CHUNK_BYTES;
    }
    if (at - lexer.buffer.next >= uint32_t(TOKEN_TEXT_SIZE)) {
        failTokenOverflow(lexer);
    }
    return at;
}

struct NumberMatch {
    uint32_t length = 0;  // 0: no number
    uint32_t value = 0;
};

// [0-9]+ | 0x[0-9a-f]+ | [0-9a-f]+h at `next`, which holds a hex digit, by
// the number forms that every reader of a setup value shares. A match that
// looks at a 101st character overflows the token buffer, as runEnd's do.
[[gnu::always_inline]] inline NumberMatch matchNumber(Lexer& lexer) {
    const rom::NumberForm m = rom::matchNumberForm(lexer.buffer.text + lexer.buffer.next);
    if (m.scanned >= uint32_t(TOKEN_TEXT_SIZE)) {
        failTokenOverflow(lexer);
    }
    return {m.length, m.value};
}

struct WordMatch {
    uint32_t length = 0;  // 0: no word
    uint16_t token = 0;
};

// Whether the text begins with the word (in any case). The loads reach at
// most WORD_ROOM bytes from the word's start. The host compares every chunk
// of the room, its loop unrolled: a count that varied with the word would
// cost a mispredicted branch per word, more than the chunks saved. The card
// compares the word's own chunks: there every instruction costs alike.
inline constexpr bool COMPARE_WHOLE_ROOM = CHUNK_BYTES >= 8;
[[gnu::always_inline]] inline bool wordAt(const char* text, const WordRow& word) {
    const std::size_t count = COMPARE_WHOLE_ROOM ? WORD_CHUNKS : word.chunkCount;
    Chunk differs = 0;
    for (std::size_t i = 0; i < count; ++i) {
        differs |= (loadChunk(text + CHUNK_BYTES * i) ^ word.chunks[i]) & word.masks[i];
    }
    return differs == 0;
}

// Rule 1, 5 or 6 at `next`, which holds a letter: the longest word that the
// text begins with. A long word that it begins with is the one in the slot
// of its key byte, and is longer than every short word; only without one
// are the short words tried, the longer first.
[[gnu::always_inline]] inline WordMatch matchWord(const Lexer& lexer) {
    const char* const text = lexer.buffer.text + lexer.buffer.next;
    const unsigned letter = unsigned(uint8_t(lower(text[0])) - 'a');
    const uint8_t slot = WORD_IN_SLOT[slotOf(letter, text[KEY_AT[letter]])];
    if (slot != NO_WORD && wordAt(text, WORDS[slot])) {
        return {WORDS[slot].length, WORDS[slot].token};
    }
    for (unsigned w = SHORT_FROM[letter]; w < WORDS_FROM[letter + 1]; ++w) {
        if (wordAt(text, WORDS[w])) {
            return {WORDS[w].length, WORDS[w].token};
        }
    }
    return {};
}

// lexNumber: [0-9]+ | 0x[0-9a-f]+ | [0-9a-f]+h
[[gnu::always_inline]] inline uint16_t lexNumber(Lexer& lexer) {
    const NumberMatch m = matchNumber(lexer);
    takeMatch(lexer, m.length);
    lexer.tokenValue = m.value;
    return NUMBER;
}

// lexWord: keyword | value word | "message:" | [a-f][0-9a-f]*h
[[gnu::always_inline]] inline uint16_t lexWord(Lexer& lexer) {
    const WordMatch word = matchWord(lexer);
    NumberMatch number;
    if (inClass(lexer.buffer.text[lexer.buffer.next], CLASS_HEX)) {
        number = matchNumber(lexer);
    }
    if (number.length > word.length) {
        takeMatch(lexer, number.length);
        lexer.tokenValue = number.value;
        return NUMBER;
    }
    if (word.length == 0) {
        return lexUnrecognised(lexer);
    }
    takeMatch(lexer, word.length);
    if (word.token == MESSAGE_LINE) {
        lexer.dos->writeOut("\n");
        lexer.scanMode = ScanMode::SCAN_MESSAGE;
        return SCAN_ON;
    }
    return word.token;
}

// lexBlanks: [ \t\f]+ (skipped)
[[gnu::always_inline]] inline uint16_t lexBlanks(Lexer& lexer) {
    takeMatch(lexer, runEnd(lexer, lexer.buffer.next + 1, CLASS_BLANK) - lexer.buffer.next);
    return SCAN_ON;
}

// lexComment: ";" .* (skipped, the line feed left)
[[gnu::always_inline]] inline uint16_t lexComment(Lexer& lexer) {
    takeMatch(lexer, lineRunEnd(lexer, lexer.buffer.next + 1) - lexer.buffer.next);
    return SCAN_ON;
}

// The starts of a statement's parts come first, in the order in which they
// follow one another, each with a branch of its own to predict.
[[gnu::always_inline]] inline uint16_t scanNormal(Lexer& lexer) {
    const TextBuffer& b = lexer.buffer;
    char c = b.text[b.next];
    Start start = STARTS[uint8_t(c)];
    if (start == Start::BLANK) {
        lexBlanks(lexer);
        // Blanks end no line: the next match follows at once, unless the
        // text ahead has become too short for one.
        if (b.end - b.next < TOKEN_TEXT_SIZE) {
            return SCAN_ON;
        }
        c = b.text[b.next];
        start = STARTS[uint8_t(c)];
    }
    if (start == Start::LETTER) {
        return lexWord(lexer);
    }
    if (start == Start::LINE_FEED) {
        takeLineEnd(lexer, 1);
        return NEWLINE;
    }
    if (start == Start::DIGIT) {
        return lexNumber(lexer);
    }
    if (start == Start::COMMENT) {
        return lexComment(lexer);
    }
    switch (start) {
        case Start::CONTINUED_LINE:
            return lexContinuedLine(lexer);
        case Start::STRING:
            return lexString(lexer);
        case Start::HIGH_BYTE:
            return copyHighByte(lexer);
        case Start::UNRECOGNISED:
            return lexUnrecognised(lexer);
        case Start::BLANK:
        case Start::LETTER:
        case Start::LINE_FEED:
        case Start::DIGIT:
        case Start::COMMENT:
            break;
    }
    return SCAN_ON;
}

// One match at `next` by the rules of the current mode.
[[gnu::always_inline]] inline uint16_t scanMatch(Lexer& lexer) {
    if (lexer.scanMode == ScanMode::SCAN_NORMAL) {
        return scanNormal(lexer);
    }
    const char c = lexer.buffer.text[lexer.buffer.next];
    if (STARTS[uint8_t(c)] == Start::HIGH_BYTE) {
        return copyHighByte(lexer);
    }
    return lexer.scanMode == ScanMode::SCAN_MESSAGE ? scanMessage(lexer, c) : scanUnknown(lexer, c);
}

// The next token: the whole of yylex, for it and for the parser's token
// path, which keeps the scanner's positions in registers across its loop.
[[gnu::always_inline]] inline uint16_t scanToken(Lexer& lexer) {
    TextBuffer& b = lexer.buffer;
    for (;;) {
        // The line feed of the match before counts only now, so that a
        // token carries the number of the line it stands on. Most matches
        // end no line: they store nothing here.
        if (lexer.matchEndedLine) {
            ++lexer.lineNumber;
            lexer.matchEndedLine = false;
        }
        if (b.end - b.next < TOKEN_TEXT_SIZE) {
            if (!b.inputEnded) {
                fillAhead(lexer);
            }
            if (b.next == b.end) {
                return END_OF_INPUT;
            }
        }
        const uint16_t token = scanMatch(lexer);
        if (token != SCAN_ON) {
            return token;
        }
    }
}

}  // namespace setup::lexer_rules
