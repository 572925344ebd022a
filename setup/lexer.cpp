// The setup-file scanner: a longest-match scanner over the rules of the setup
// language, written by hand, with one road for every match. Each rule
// follows the characters the way a table-driven scanner over all rules at
// once would, and no match may take more characters than the token buffer
// holds, the character that ends it included.
//
// Case: the rules compare letters without regard to case, unrecognised text
// is echoed in lower case, and strings and message lines keep the file's
// case. Folding each character once, as it is first read, gives the same:
// a character read ahead while folding is on is never taken by a string or
// a message line (the quote and "message:" end their matches with nothing
// read ahead, and only a continued line reads far ahead, whose failure
// sends the rest of its line to the unrecognised text).
#include "setup/lexer.h"

#include <array>
#include <bit>
#include <cstring>

#include "rom/setup_values.h"

namespace setup {

namespace {

// A result of the rule functions that hands no token to the parser: the
// scanner goes on with the next match. Code 1 is never a token.
constexpr uint16_t SCAN_ON = 1;
// The token of the "message:" word, which is the lexer's own.
constexpr uint16_t MESSAGE_LINE = 0xFFFF;
constexpr std::string_view MESSAGE_SPELLING = "message:";

// Character classes of the file's bytes, both cases alike. Bytes 128 to 255
// are in none but CLASS_PLAIN: they end every rule outside strings. The
// line feed is in none, so it ends every run, the buffer's last included.
enum : uint8_t {
    CLASS_ANY = 1,     // "any character": 0 to 127 but the line feed
    CLASS_BLANK = 2,   // blank, horizontal tab, form feed
    CLASS_HEX = 4,     // 0 to 9, a to f, A to F
    CLASS_DIGIT = 8,   // 0 to 9
    CLASS_WORD = 16,   // letters and "_": what the words are made of before their colon
    CLASS_PLAIN = 32,  // in a string, a character that stands for itself alone
};

constexpr std::array<uint8_t, 256> CHAR_CLASS = [] {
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
        classes['a' + c] |= CLASS_WORD;
        classes['A' + c] |= CLASS_WORD;
    }
    classes['_'] |= CLASS_WORD;
    for (int c = 1; c < 256; ++c) {
        if (c != '"' && c != '\\' && c != '\n') {
            classes[c] |= CLASS_PLAIN;
        }
    }
    return classes;
}();

inline bool inClass(char c, uint8_t cls) {
    return (CHAR_CLASS[uint8_t(c)] & cls) != 0;
}

// The lower-case form of each byte: A to Z become a to z.
constexpr std::array<char, 256> LOWER = [] {
    std::array<char, 256> lower{};
    for (int c = 0; c < 256; ++c) {
        lower[c] = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return lower;
}();

inline char lower(char c) {
    return LOWER[uint8_t(c)];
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

constexpr std::array<Start, 256> STARTS = [] {
    std::array<Start, 256> starts{};
    starts['\n'] = Start::LINE_FEED;
    starts[' '] = starts['\t'] = starts['\f'] = Start::BLANK;
    starts[';'] = Start::COMMENT;
    starts['\\'] = Start::CONTINUED_LINE;
    starts['"'] = Start::STRING;
    for (int c = '0'; c <= '9'; ++c) {
        starts[c] = Start::DIGIT;
    }
    for (int c = 0; c < 26; ++c) {
        starts['a' + c] = starts['A' + c] = Start::LETTER;
    }
    for (int c = 128; c < 256; ++c) {
        starts[c] = Start::HIGH_BYTE;
    }
    return starts;
}();

// The words of rules 1, 5 and 6, each also in the form in which a run of
// word characters is compared with it: a machine word of bytes at a time,
// every byte with bit 5 set (which folds the letters and keeps "_" and ":"
// apart from every other word character), and the mask of the word's bytes
// in each chunk. A chunk is the machine's word (8 bytes on the host, 4 on
// the card), so that the card's 32-bit registers hold it without spilling.
using Chunk = std::uintptr_t;
constexpr std::size_t CHUNK_BYTES = sizeof(Chunk);
constexpr std::size_t WORD_ROOM = 32;
constexpr std::size_t WORD_CHUNKS = WORD_ROOM / CHUNK_BYTES;
struct WordRow {
    uint16_t token;
    uint8_t length;
    char text[WORD_ROOM];
    Chunk chunks[WORD_CHUNKS];
    Chunk masks[WORD_CHUNKS];
};

constexpr std::size_t WORD_COUNT = KEYWORD_SPELLINGS.size() + VALUE_WORD_SPELLINGS.size() + 1;

constexpr WordRow makeWordRow(uint16_t token, std::string_view text) {
    WordRow row{token, uint8_t(text.size()), {}, {}, {}};
    for (std::size_t i = 0; i < text.size(); ++i) {
        row.text[i] = text[i];
        const int shift = int(8 * (i % CHUNK_BYTES));
        row.chunks[i / CHUNK_BYTES] |= Chunk(uint8_t(text[i]) | 0x20) << shift;
        row.masks[i / CHUNK_BYTES] |= Chunk(0xFF) << shift;
    }
    return row;
}

constexpr std::array<WordRow, WORD_COUNT> WORDS = [] {
    std::array<WordRow, WORD_COUNT> rows{};
    std::size_t n = 0;
    for (const TokenSpelling& s : KEYWORD_SPELLINGS) {
        rows[n++] = makeWordRow(s.token, s.text);
    }
    for (const TokenSpelling& s : VALUE_WORD_SPELLINGS) {
        rows[n++] = makeWordRow(s.token, s.text);
    }
    rows[n++] = makeWordRow(MESSAGE_LINE, MESSAGE_SPELLING);
    return rows;
}();

constexpr uint32_t LONGEST_WORD = [] {
    uint32_t longest = 0;
    for (const WordRow& w : WORDS) {
        longest = w.length > longest ? w.length : longest;
    }
    return longest;
}();
// The word matcher's chunk loads from a word's start stay within the
// buffer's room behind its text and within each row.
static_assert(LOAD_ROOM >= WORD_ROOM && WORD_ROOM % CHUNK_BYTES == 0 && LONGEST_WORD < WORD_ROOM);

// The word that a run of word characters of a given length can be: found
// by its first letter, its length and its next-to-last character, each with
// bit 5 set (which folds the letters), then compared whole.
constexpr std::size_t WORD_HASH_SIZE = 256;
constexpr uint8_t NO_WORD = 0xFF;

constexpr std::size_t wordHash(char first, uint32_t length, char beforeLast) {
    return (std::size_t(uint8_t(first) | 0x20) + length * 2 +
            std::size_t(uint8_t(beforeLast) | 0x20) * 6) %
           WORD_HASH_SIZE;
}

constexpr std::size_t hashOf(const WordRow& w) {
    return wordHash(w.text[0], w.length, w.text[w.length - 2]);
}

constexpr std::array<uint8_t, WORD_HASH_SIZE> WORD_BY_HASH = [] {
    std::array<uint8_t, WORD_HASH_SIZE> slots{};
    slots.fill(NO_WORD);
    for (std::size_t w = 0; w < WORDS.size(); ++w) {
        slots[hashOf(WORDS[w])] = uint8_t(w);
    }
    return slots;
}();

constexpr bool everyWordHasItsOwnSlot() {
    for (std::size_t w = 0; w < WORDS.size(); ++w) {
        if (WORD_BY_HASH[hashOf(WORDS[w])] != w) {
            return false;
        }
    }
    return true;
}
static_assert(everyWordHasItsOwnSlot());

// The word matcher relies on these: every word is two or more lower-case
// word characters with at most a final colon, so a word that matches lies
// within the run of word characters (and its colon) where it starts; and no
// word is a number of the "h" form, so a word and a number never tie.
constexpr bool wordsSuitTheMatcher() {
    for (const WordRow& w : WORDS) {
        if (w.length < 2 || w.length >= WORD_ROOM || w.text[0] < 'a' || w.text[0] > 'z') {
            return false;
        }
        const bool colon = w.text[w.length - 1] == ':';
        for (uint32_t i = 0; i + (colon ? 1 : 0) < w.length; ++i) {
            if (!((w.text[i] >= 'a' && w.text[i] <= 'z') || w.text[i] == '_')) {
                return false;
            }
        }
        uint32_t hex = 0;
        while (hex < w.length && ((w.text[hex] >= '0' && w.text[hex] <= '9') ||
                                  (w.text[hex] >= 'a' && w.text[hex] <= 'f'))) {
            ++hex;
        }
        if (hex + 1 == w.length && w.text[hex] == 'h') {
            return false;
        }
    }
    return true;
}
static_assert(wordsSuitTheMatcher());

// The escapes of a quoted string that stand for a control character; every
// other escaped character stands for itself.
struct Escape {
    char letter;
    uint8_t value;
};
constexpr std::array<Escape, 7> CONTROL_ESCAPES{{
    {'a', 7},
    {'b', 8},
    {'f', 12},
    {'n', 10},
    {'r', 13},
    {'t', 9},
    {'v', 11},
}};

// Ends the run (exit code 1). Callers stay within their buffers all the
// same, in case an exit ever came back.
[[gnu::cold]] void failTokenOverflow(Lexer& lexer) {
    lexer.dos->writeErr("yylex: Token buffer overflow\n");
    lexer.dos->exit(1);
}

// The one reader of the file: moves the pending characters to the front
// and reads behind them until a whole match's worth lies ahead or the text
// has ended, then puts the line feed behind the text.
[[gnu::noinline]] void fillAhead(Lexer& lexer) {
    TextBuffer& b = lexer.buffer;
    const uint32_t kept = b.end - b.next;
    std::memmove(b.text + PUSH_BACK_ROOM, b.text + b.next, kept);
    b.next = PUSH_BACK_ROOM;
    b.end = PUSH_BACK_ROOM + kept;
    while (b.end - b.next < TOKEN_TEXT_SIZE) {
        const std::size_t got =
            lexer.dos->readText(lexer.input, b.text + b.end, INPUT_AREA_END - b.end);
        if (got == 0) {
            b.inputEnded = true;
            break;
        }
        b.end += uint32_t(got);
    }
    b.text[b.end] = '\n';
}

// Takes the first `length` characters at `next` as the match.
inline void takeMatch(Lexer& lexer, uint32_t length) {
    lexer.buffer.next += length;
}

// Takes a match that ends with the line feed of its line: the one line feed
// a match can hold. It counts when the next match starts (yylex).
inline void takeLineEnd(Lexer& lexer, uint32_t length) {
    takeMatch(lexer, length);
    lexer.matchEndedLine = true;
}

constexpr Chunk EVERY_BYTE = Chunk(-1) / 0xFF;
constexpr Chunk HIGH_BITS = EVERY_BYTE * 0x80;
constexpr Chunk CASE_BITS = EVERY_BYTE * 0x20;

inline Chunk loadChunk(const char* at) {
    Chunk v;
    std::memcpy(&v, at, CHUNK_BYTES);
    return v;
}

// The end of the run of class `cls` from `from`, for the match that starts
// at `next`. A match that would take a 101st character (the one that ends
// the run counts) overflows the token buffer.
inline uint32_t runEnd(Lexer& lexer, uint32_t from, uint8_t cls) {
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
constexpr Chunk notAnyBytes(Chunk bytes) {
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
inline uint32_t lineRunEnd(Lexer& lexer, uint32_t from) {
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
    const platform::NumberForm m = platform::matchNumberForm(lexer.buffer.text + lexer.buffer.next);
    if (m.scanned >= uint32_t(TOKEN_TEXT_SIZE)) {
        failTokenOverflow(lexer);
    }
    return {m.length, m.value};
}

struct WordMatch {
    uint32_t length = 0;  // 0: no word
    uint16_t token = 0;
};

// The high bit of each of the chunk's bytes that is in CLASS_WORD. Each sum
// stays within its byte.
constexpr Chunk wordBytes(Chunk bytes) {
    const Chunk low7 = bytes & ~HIGH_BITS;
    const Chunk folded = (bytes | CASE_BITS) & ~HIGH_BITS;
    const Chunk fromA = folded + EVERY_BYTE * (0x80 - 'a');
    const Chunk pastZ = folded + EVERY_BYTE * (0x80 - 'z' - 1);
    const Chunk notUnderscore = (low7 ^ (EVERY_BYTE * '_')) + EVERY_BYTE * 0x7F;
    return ((fromA & ~pastZ) | ~notUnderscore) & ~bytes & HIGH_BITS;
}

constexpr bool wordBytesAgreeWithTheClasses() {
    for (int c = 0; c < 256; ++c) {
        const bool word = (wordBytes(Chunk(c) << 24) >> 24) == 0x80;
        if (word != ((CHAR_CLASS[c] & CLASS_WORD) != 0)) {
            return false;
        }
    }
    return true;
}
static_assert(wordBytesAgreeWithTheClasses());
static_assert(std::endian::native == std::endian::little, "words are compared a chunk at a time");

// Whether the word stands at `text`, which holds at least the word's length
// of word characters (the last may be its colon).
inline bool wordAt(const char* text, const WordRow& word) {
    Chunk differs = 0;
    for (std::size_t i = 0; i < WORD_CHUNKS; ++i) {
        differs |=
            ((loadChunk(text + CHUNK_BYTES * i) | CASE_BITS) & word.masks[i]) ^ word.chunks[i];
    }
    return differs == 0;
}

// Rule 1, 5 or 6 at `next`, which holds a letter: the longest word that the
// text begins with. It lies within the run of word characters there, with
// the run's colon, so each length from the run's down is looked up once.
// The run is followed a chunk at a time; the buffer has room behind its
// line feed for the loads, and a word is never longer than the room.
WordMatch matchWord(const Lexer& lexer) {
    const char* const text = lexer.buffer.text + lexer.buffer.next;
    uint32_t run = 0;
    for (;;) {
        const Chunk chunk = loadChunk(text + run);
        const Chunk others = ~wordBytes(chunk) & HIGH_BITS;
        if (others != 0) {
            // The character that ends the run comes from the chunk in hand:
            // the lookup waits on whether it is the colon.
            const int endBit = std::countr_zero(others);
            run += uint32_t(endBit) / 8 + (((chunk >> (endBit - 7)) & 0xFF) == ':' ? 1 : 0);
            break;
        }
        run += CHUNK_BYTES;
        if (run >= LONGEST_WORD) {
            break;
        }
    }
    for (uint32_t length = run < LONGEST_WORD ? run : LONGEST_WORD; length >= 2; --length) {
        const uint8_t w = WORD_BY_HASH[wordHash(text[0], length, text[length - 2])];
        if (w != NO_WORD && WORDS[w].length == length && wordAt(text, WORDS[w])) {
            return {length, WORDS[w].token};
        }
    }
    return {};
}

// Rule 11: the single character at `next` starts no token. Its diagnostic
// opens here; the rest of the line follows in SCAN_UNKNOWN.
[[gnu::noinline]] uint16_t lexUnrecognised(Lexer& lexer) {
    const char c = lower(lexer.buffer.text[lexer.buffer.next]);
    takeMatch(lexer, 1);
    printLinePrefix(lexer);
    lexer.dos->writeErr(": I don't know what \"");
    lexer.dos->writeErr(std::string_view(&c, 1));
    lexer.scanMode = ScanMode::SCAN_UNKNOWN;
    return SCAN_ON;
}

// lexNumber: [0-9]+ | 0x[0-9a-f]+ | [0-9a-f]+h
uint16_t lexNumber(Lexer& lexer) {
    const NumberMatch m = matchNumber(lexer);
    takeMatch(lexer, m.length);
    lexer.tokenValue = m.value;
    return NUMBER;
}

// lexWord: keyword | value word | "message:" | [a-f][0-9a-f]*h
uint16_t lexWord(Lexer& lexer) {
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
uint16_t lexBlanks(Lexer& lexer) {
    takeMatch(lexer, runEnd(lexer, lexer.buffer.next + 1, CLASS_BLANK) - lexer.buffer.next);
    return SCAN_ON;
}

// lexComment: ";" .* (skipped, the line feed left)
uint16_t lexComment(Lexer& lexer) {
    takeMatch(lexer, lineRunEnd(lexer, lexer.buffer.next + 1) - lexer.buffer.next);
    return SCAN_ON;
}

// lexContinuedLine: "\" .* "\n" (skipped, the line feed included); without
// its line feed the backslash is unrecognised text.
[[gnu::noinline]] uint16_t lexContinuedLine(Lexer& lexer) {
    const TextBuffer& b = lexer.buffer;
    const uint32_t stop = lineRunEnd(lexer, b.next + 1);
    if (stop < b.end && b.text[stop] == '\n') {
        takeLineEnd(lexer, stop + 1 - b.next);
        return SCAN_ON;
    }
    return lexUnrecognised(lexer);
}

// lexString: "\"" then the string's characters up to its closing quote, the
// end of its line or the end of the input.
[[gnu::noinline]] uint16_t lexString(Lexer& lexer) {
    takeMatch(lexer, 1);
    std::memset(lexer.stringBuffer, 0, sizeof lexer.stringBuffer);
    lexer.tokenValue = 0;
    TextBuffer& b = lexer.buffer;
    int stored = 0;
    bool truncated = false;
    auto store = [&lexer, &stored, &truncated](const char* from, int count) {
        const int fits = count < STRING_BUFFER_SIZE - stored ? count : STRING_BUFFER_SIZE - stored;
        std::memcpy(lexer.stringBuffer + stored, from, std::size_t(fits));
        stored += fits;
        if (fits < count && !truncated) {
            truncated = true;
            reportError(lexer, "String too long - truncated to 100 characters.");
        }
    };
    for (;;) {
        // Characters that stand for themselves go in as one run; taking them
        // one by one through readStringChar gives the same. The line feed
        // behind the text ends the run.
        uint32_t plainEnd = b.next;
        while (inClass(b.text[plainEnd], CLASS_PLAIN)) {
            ++plainEnd;
        }
        store(b.text + b.next, plainEnd - b.next);
        b.next = plainEnd;
        const int ch = lexerReadChar(lexer);
        if (ch < 0) {
            return EOF_IN_STRING;
        }
        if (ch == '\n') {
            lexerPushBack(lexer, ch);
            return UNTERMINATED_STRING;
        }
        if (ch == '"') {
            return STRING;
        }
        lexerPushBack(lexer, ch);
        const int value = readStringChar(lexer);
        if (value < 0) {
            // A 0 byte is put back after its report and would be met again
            // for ever: it ends the string here instead.
            const int after = lexerReadChar(lexer);
            if (after == 0) {
                return UNTERMINATED_STRING;
            }
            if (after > 0) {
                lexerPushBack(lexer, after);
            }
            continue;
        }
        const char c = char(value);
        store(&c, 1);
    }
}

// lexText: .+ in SCAN_MESSAGE and SCAN_UNKNOWN. Returns the piece matched.
std::string_view lexText(Lexer& lexer) {
    const uint32_t start = lexer.buffer.next;
    const uint32_t stop = lineRunEnd(lexer, start + 1);
    takeMatch(lexer, stop - start);
    return std::string_view(lexer.buffer.text + start, stop - start);
}

// The starts of a statement's parts come first, in the order in which they
// follow one another, each with a branch of its own to predict.
uint16_t scanNormal(Lexer& lexer) {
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
            // No rule takes these bytes: they are copied out and consumed.
            // They are written from the buffer, so that `c` can stay in a
            // register on the card.
            lexer.dos->writeOut(std::string_view(b.text + b.next, 1));
            takeMatch(lexer, 1);
            return SCAN_ON;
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

// SCAN_MESSAGE: .+ is copied to standard output as the file has it; the
// line feed ends the message line without a token.
[[gnu::noinline]] uint16_t scanMessage(Lexer& lexer, char c) {
    if (c == '\n') {
        takeLineEnd(lexer, 1);
        lexer.scanMode = ScanMode::SCAN_NORMAL;
        return SCAN_ON;
    }
    lexer.dos->writeOut(lexText(lexer));
    return SCAN_ON;
}

// SCAN_UNKNOWN: .+ is echoed to standard error in lower case; the line feed
// closes the diagnostic and is the UNKNOWN_TEXT token.
[[gnu::noinline]] uint16_t scanUnknown(Lexer& lexer, char c) {
    if (c == '\n') {
        takeLineEnd(lexer, 1);
        lexer.dos->writeErr("\" means.");
        lexer.scanMode = ScanMode::SCAN_NORMAL;
        return UNKNOWN_TEXT;
    }
    const std::string_view piece = lexText(lexer);
    char folded[TOKEN_TEXT_SIZE];
    for (std::size_t i = 0; i < piece.size(); ++i) {
        folded[i] = lower(piece[i]);
    }
    lexer.dos->writeErr(std::string_view(folded, piece.size()));
    return SCAN_ON;
}

// One match at `next` by the rules of the current mode.
uint16_t scanMatch(Lexer& lexer) {
    if (lexer.scanMode == ScanMode::SCAN_NORMAL) {
        return scanNormal(lexer);
    }
    const char c = lexer.buffer.text[lexer.buffer.next];
    if (uint8_t(c) >= 128) {
        lexer.dos->writeOut(std::string_view(lexer.buffer.text + lexer.buffer.next, 1));
        takeMatch(lexer, 1);
        return SCAN_ON;
    }
    return lexer.scanMode == ScanMode::SCAN_MESSAGE ? scanMessage(lexer, c) : scanUnknown(lexer, c);
}

int hexDigitValue(int ch) {
    if (ch >= '0' && ch <= '9') {
        return ch - '0';
    }
    if (ch >= 'a' && ch <= 'f') {
        return ch - 'a' + 10;
    }
    if (ch >= 'A' && ch <= 'F') {
        return ch - 'A' + 10;
    }
    return -1;
}

// "\" followed by up to three octal digits, the first already taken.
int readOctalEscape(Lexer& lexer, int first) {
    int value = first - '0';
    for (int digits = 1; digits < 3; ++digits) {
        const int ch = lexerReadChar(lexer);
        if (ch < '0' || ch > '7') {
            if (ch >= 0) {
                lexerPushBack(lexer, ch);
            }
            break;
        }
        value = value * 8 + (ch - '0');
    }
    return value;
}

// "\x" followed by up to three hex digits; with none it is the letter x.
int readHexEscape(Lexer& lexer) {
    int value = 0;
    int digits = 0;
    for (; digits < 3; ++digits) {
        const int ch = lexerReadChar(lexer);
        const int digit = hexDigitValue(ch);
        if (digit < 0) {
            if (ch >= 0) {
                lexerPushBack(lexer, ch);
            }
            break;
        }
        value = value * 16 + digit;
    }
    return digits == 0 ? 'x' : value;
}

}  // namespace

void initLexer(Lexer& lexer, platform::Dos& dos) {
    lexer.dos = &dos;
    lexer.input = -1;
    lexer.tokenValue = 0;
    std::memset(lexer.stringBuffer, 0, sizeof lexer.stringBuffer);
    lexer.lineNumber = 1;
    lexer.buffer.next = lexer.buffer.end = PUSH_BACK_ROOM;
    lexer.buffer.inputEnded = false;
    lexer.matchEndedLine = false;
    lexer.scanMode = ScanMode::SCAN_NORMAL;
}

void setLexerInput(Lexer& lexer, int textHandle) {
    lexer.input = textHandle;
}

uint16_t yylex(Lexer& lexer) {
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

int lexerReadChar(Lexer& lexer) {
    TextBuffer& b = lexer.buffer;
    if (b.next == b.end) {
        if (!b.inputEnded) {
            fillAhead(lexer);
        }
        if (b.next == b.end) {
            return -1;
        }
    }
    const uint8_t c = uint8_t(b.text[b.next++]);
    if (c == '\n') {
        ++lexer.lineNumber;
    }
    return c;
}

void lexerPushBack(Lexer& lexer, int ch) {
    TextBuffer& b = lexer.buffer;
    if (b.next == 0) {
        failTokenOverflow(lexer);
        return;
    }
    b.text[--b.next] = char(ch);
    if (ch == '\n') {
        --lexer.lineNumber;
    }
}

int readStringChar(Lexer& lexer) {
    for (;;) {
        const int ch = lexerReadChar(lexer);
        if (ch < 0) {
            return -1;
        }
        if (ch == 0 || ch == '\n') {
            reportError(lexer, "unterminated string");
            lexerPushBack(lexer, ch);
            return -1;
        }
        if (ch != '\\') {
            return ch;
        }
        const int escaped = lexerReadChar(lexer);
        if (escaped == '\n') {
            continue;  // a continued line inside the string: both vanish
        }
        for (const Escape& e : CONTROL_ESCAPES) {
            if (escaped == e.letter) {
                return e.value;
            }
        }
        if (escaped >= '0' && escaped <= '7') {
            return readOctalEscape(lexer, escaped);
        }
        if (escaped == 'x') {
            return readHexEscape(lexer);
        }
        return escaped;  // the character itself, -1 at the end of the input
    }
}

void printLinePrefix(Lexer& lexer) {
    char text[16] = "\nLine ";
    char digits[8];
    int n = 0;
    unsigned value = lexer.lineNumber;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    std::size_t length = 6;
    while (n > 0) {
        text[length++] = digits[--n];
    }
    lexer.dos->writeErr(std::string_view(text, length));
}

void reportError(Lexer& lexer, std::string_view message) {
    printLinePrefix(lexer);
    lexer.dos->writeErr(": ");
    lexer.dos->writeErr(message);
    lexer.dos->writeErr("\n");
}

}  // namespace setup
