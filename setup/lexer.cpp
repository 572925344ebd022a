// The setup-file scanner: a longest-match scanner over the rules of the setup
// language, written by hand. Every rule follows the characters the way a
// table-driven scanner over all rules at once would: it reads a character
// only while some rule can still be extended, leaves what it read beyond the
// match pending for the next scan, and never takes more characters for one
// match than the token buffer holds.
#include "setup/lexer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace setup {

namespace {

// A result of the rule functions that hands no token to the parser: the
// scanner goes on with the next match. Code 1 is never a token.
constexpr uint16_t SCAN_ON = 1;
// The token of the "message:" word, which is the lexer's own.
constexpr uint16_t MESSAGE_LINE = 0xFFFF;
constexpr std::string_view MESSAGE_SPELLING = "message:";

constexpr uint64_t NUMBER_CEILING = 0xFFFFFFFFu;

// Character classes of the stored (lower-case) form. Bytes 128 to 255 are in
// none of them: they end every rule.
enum : uint8_t {
    CLASS_ANY = 1,     // "any character": 0 to 127 but the line feed
    CLASS_BLANK = 2,   // blank, horizontal tab, form feed
    CLASS_HEX = 4,     // 0 to 9 and a to f
    CLASS_DIGIT = 8,   // 0 to 9
    CLASS_WORD = 16,   // a to z and "_": what the words are made of before their colon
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
    for (int c = 'a'; c <= 'f'; ++c) {
        classes[c] |= CLASS_HEX;
    }
    for (int c = 'a'; c <= 'z'; ++c) {
        classes[c] |= CLASS_WORD;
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

// The words of rules 1, 5 and 6, zero-padded so that they compare 8 bytes at
// a time.
constexpr std::size_t WORD_ROOM = 32;
struct WordRow {
    uint16_t token;
    uint8_t length;
    bool endsScan;  // no other word goes on from this one
    char text[WORD_ROOM];
};

constexpr std::size_t WORD_COUNT = KEYWORD_SPELLINGS.size() + VALUE_WORD_SPELLINGS.size() + 1;

constexpr WordRow makeWordRow(uint16_t token, std::string_view text) {
    WordRow row{token, uint8_t(text.size()), true, {}};
    for (std::size_t i = 0; i < text.size(); ++i) {
        row.text[i] = text[i];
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
    for (WordRow& row : rows) {
        for (const WordRow& other : rows) {
            const std::string_view shorter(row.text, row.length);
            if (other.length > row.length && std::string_view(other.text, row.length) == shorter) {
                row.endsScan = false;
            }
        }
    }
    return rows;
}();

// The words that begin with each letter a to z.
constexpr std::size_t MOST_WORDS_PER_LETTER = 4;
struct LetterWords {
    uint8_t count;
    uint8_t word[MOST_WORDS_PER_LETTER];
};

constexpr std::array<LetterWords, 26> WORDS_BY_LETTER = [] {
    std::array<LetterWords, 26> letters{};
    for (std::size_t w = 0; w < WORDS.size(); ++w) {
        LetterWords& l = letters[std::size_t(WORDS[w].text[0] - 'a')];
        l.word[l.count++] = uint8_t(w);
    }
    return letters;
}();

// The one word that a run of word characters (with its colon, if one
// follows) can be: found by its first letter, its length and its
// next-to-last character, then compared whole.
constexpr std::size_t WORD_HASH_SIZE = 256;
constexpr uint8_t NO_WORD = 0xFF;

constexpr std::size_t wordHash(char first, uint32_t length, char beforeLast) {
    return (std::size_t(uint8_t(first)) + length * 2 + std::size_t(uint8_t(beforeLast)) * 6) %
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

constexpr bool wordsFitTheirRows() {
    for (const WordRow& w : WORDS) {
        if (w.length < 2 || w.length >= WORD_ROOM || w.text[0] < 'a' || w.text[0] > 'z') {
            return false;
        }
    }
    return true;
}
static_assert(wordsFitTheirRows());
static_assert(std::endian::native == std::endian::little, "the word matcher compares words");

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
void failTokenOverflow(Lexer& lexer) {
    lexer.dos->writeErr("yylex: Token buffer overflow\n");
    lexer.dos->exit(1);
}

// The lower-case form of a block as read: A to Z become a to z.
void foldCase(const char* __restrict from, char* __restrict to, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const uint8_t c = uint8_t(from[i]);
        to[i] = char(c + (uint8_t(c - 'A') < 26 ? 'a' - 'A' : 0));
    }
}

// Moves the pending characters to the front and reads the file behind them
// until a whole token buffer's worth lies ahead or the text has ended.
void fillAhead(Lexer& lexer) {
    TokenBuffer& b = lexer.buffer;
    const uint32_t kept = b.end - b.next;
    std::memmove(b.raw + PUSH_BACK_ROOM, b.raw + b.next, kept);
    std::memmove(b.text + PUSH_BACK_ROOM, b.text + b.next, kept);
    b.readEnd = PUSH_BACK_ROOM + (b.readEnd - b.next);
    b.tokenStart = PUSH_BACK_ROOM;
    b.next = PUSH_BACK_ROOM;
    b.end = PUSH_BACK_ROOM + kept;
    while (b.end - b.next < uint32_t(TOKEN_TEXT_SIZE)) {
        const std::size_t got =
            lexer.dos->readText(lexer.input, b.raw + b.end, INPUT_AREA_END - b.end);
        if (got == 0) {
            b.inputEnded = true;
            return;
        }
        foldCase(b.raw + b.end, b.text + b.end, got);
        b.end += uint32_t(got);
    }
}

// Records that the scan has taken the characters up to `examinedEnd`. Those
// first taken now keep their file form when case folding is off.
inline void markTaken(Lexer& lexer, uint32_t examinedEnd) {
    TokenBuffer& b = lexer.buffer;
    if (examinedEnd > b.readEnd) {
        if (!lexer.caseFolding) {
            std::memcpy(b.text + b.readEnd, b.raw + b.readEnd, examinedEnd - b.readEnd);
        }
        b.readEnd = examinedEnd;
    }
}

// The match is the first `length` characters at `next`; the scan took the
// characters up to `examinedEnd`, and those beyond the match stay pending.
inline void consumeMatch(Lexer& lexer, uint32_t length, uint32_t examinedEnd) {
    TokenBuffer& b = lexer.buffer;
    markTaken(lexer, examinedEnd);
    b.tokenStart = b.next;
    b.tokenLength = uint16_t(length);
    b.pendingCount = uint16_t(b.readEnd - b.next);
    b.next += length;
}

// Where a rule that stops at `stop` has taken characters to: the character
// that stopped it was read, unless the text had ended there.
inline uint32_t examinedTo(const TokenBuffer& b, uint32_t stop) {
    return stop < b.end ? stop + 1 : stop;
}

// Follows characters of class `cls` from `from` for the match that starts at
// `next`; returns the first position that is not in the class, or the end of
// the text. A match that would take a 101st character overflows the buffer.
inline uint32_t followRun(Lexer& lexer, uint32_t from, uint8_t cls) {
    const TokenBuffer& b = lexer.buffer;
    const uint32_t limit = b.next + TOKEN_TEXT_SIZE;
    const uint32_t stop = std::min(b.end, limit);
    uint32_t i = from;
    while (i < stop && inClass(b.text[i], cls)) {
        ++i;
    }
    if (i == limit) {
        failTokenOverflow(lexer);
    }
    return i;
}

uint32_t numberValue(const char* digits, uint32_t count, unsigned base) {
    uint64_t value = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const char c = digits[i];
        value = value * base + unsigned(c <= '9' ? c - '0' : c - 'a' + 10);
        // Saturate, so that a huge number can never wrap into an accepted value.
        if (value > NUMBER_CEILING) {
            return uint32_t(NUMBER_CEILING);
        }
    }
    return uint32_t(value);
}

// A number of rule 2 or 3, when one matches at `next`: its length and value.
struct NumberMatch {
    uint32_t length = 0;
    uint32_t value = 0;
    uint32_t examinedEnd = 0;
};

// [0-9]+ | 0x[0-9a-f]+ | [0-9a-f]+h, longest first. `next` holds a hex digit.
NumberMatch matchNumber(Lexer& lexer) {
    const TokenBuffer& b = lexer.buffer;
    const uint32_t start = b.next;
    const uint32_t hexEnd = followRun(lexer, start, CLASS_HEX);
    NumberMatch m;
    m.examinedEnd = examinedTo(b, hexEnd);
    if (hexEnd < b.end && b.text[hexEnd] == 'h') {
        m.length = hexEnd + 1 - start;
        m.value = numberValue(b.text + start, hexEnd - start, 16);
        return m;
    }
    if (b.text[start] == '0' && hexEnd == start + 1 && hexEnd < b.end && b.text[hexEnd] == 'x') {
        const uint32_t digitsEnd = followRun(lexer, start + 2, CLASS_HEX);
        m.examinedEnd = examinedTo(b, digitsEnd);
        if (digitsEnd > start + 2) {
            m.length = digitsEnd - start;
            m.value = numberValue(b.text + start + 2, digitsEnd - start - 2, 16);
            return m;
        }
    }
    uint32_t decimalEnd = start;
    while (decimalEnd < hexEnd && inClass(b.text[decimalEnd], CLASS_DIGIT)) {
        ++decimalEnd;
    }
    m.length = decimalEnd - start;
    m.value = numberValue(b.text + start, m.length, 10);
    return m;
}

// How many leading characters of `text` agree with the word, at most the
// word's length and the characters available.
inline uint32_t agreeingLength(const char* text, uint32_t available, const WordRow& word) {
    uint32_t agreed = 0;
    for (; agreed < WORD_ROOM; agreed += 8) {
        uint64_t a;
        uint64_t w;
        std::memcpy(&a, text + agreed, 8);
        std::memcpy(&w, word.text + agreed, 8);
        if (a != w) {
            agreed += uint32_t(std::countr_zero(a ^ w)) / 8;
            break;
        }
    }
    return std::min({agreed, uint32_t(word.length), available});
}

// Whether the whole word stands at `text`.
inline bool wholeWordAt(const char* text, uint32_t available, const WordRow& word) {
    if (available < word.length) {
        return false;
    }
    for (uint32_t at = 0; at < word.length; at += 8) {
        uint64_t a;
        uint64_t w;
        std::memcpy(&a, text + at, 8);
        std::memcpy(&w, word.text + at, 8);
        const uint32_t left = word.length - at;
        const uint64_t mask = left >= 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * left)) - 1;
        if (((a ^ w) & mask) != 0) {
            return false;
        }
    }
    return true;
}

// Rule 1, 5 or 6 at `next`, which holds a letter: the longest word that
// matches, and how far the words lead the scan.
struct WordMatch {
    uint32_t length = 0;
    uint16_t token = 0;
    uint32_t examinedEnd = 0;
};

WordMatch matchWord(const TokenBuffer& b) {
    const uint32_t start = b.next;
    const uint32_t available = b.end - start;
    const LetterWords& letter = WORDS_BY_LETTER[std::size_t(b.text[start] - 'a')];
    // The common case: a whole word that no other word goes on from is the
    // longest match, and no word leads the scan past its end.
    const char* text = b.text + start;
    const uint32_t reach = std::min(available, uint32_t(WORD_ROOM - 1));
    uint32_t run = 1;
    while (run < reach && inClass(text[run], CLASS_WORD)) {
        ++run;
    }
    if (run < reach && text[run] == ':') {
        ++run;
    }
    if (run >= 2) {
        const uint8_t w = WORD_BY_HASH[wordHash(text[0], run, text[run - 2])];
        if (w != NO_WORD) {
            const WordRow& word = WORDS[w];
            if (word.length == run && word.endsScan && wholeWordAt(text, available, word)) {
                return WordMatch{word.length, word.token, start + word.length};
            }
        }
    }
    WordMatch m;
    uint32_t deepest = 1;  // the letter itself is taken whatever follows
    bool goesOn = false;   // a word longer than the deepest agreement wants the next character
    for (uint8_t k = 0; k < letter.count; ++k) {
        const WordRow& word = WORDS[letter.word[k]];
        const uint32_t agreed = agreeingLength(b.text + start, available, word);
        if (agreed == word.length && agreed > m.length) {
            m.length = agreed;
            m.token = word.token;
        }
        if (agreed > deepest) {
            deepest = agreed;
            goesOn = agreed < word.length;
        } else if (agreed == deepest && agreed < word.length) {
            goesOn = true;
        }
    }
    m.examinedEnd = start + deepest;
    if (goesOn && m.examinedEnd < b.end) {
        ++m.examinedEnd;
    }
    return m;
}

// Rule 11: the single character at `next` starts no token. Its diagnostic
// opens here; the rest of the line follows in SCAN_UNKNOWN.
uint16_t lexUnrecognised(Lexer& lexer, uint32_t examinedEnd) {
    const char c = lexer.buffer.text[lexer.buffer.next];
    consumeMatch(lexer, 1, examinedEnd);
    printLinePrefix(lexer);
    lexer.dos->writeErr(": I don't know what \"");
    lexer.dos->writeErr(std::string_view(&c, 1));
    lexer.scanMode = ScanMode::SCAN_UNKNOWN;
    return SCAN_ON;
}

// lexNumber: [0-9]+ | 0x[0-9a-f]+ | [0-9a-f]+h
uint16_t lexNumber(Lexer& lexer) {
    const NumberMatch m = matchNumber(lexer);
    consumeMatch(lexer, m.length, m.examinedEnd);
    lexer.tokenValue = m.value;
    return NUMBER;
}

// lexWord: keyword | value word | "message:" | [a-f][0-9a-f]*h
uint16_t lexWord(Lexer& lexer) {
    const TokenBuffer& b = lexer.buffer;
    const WordMatch word = matchWord(b);
    NumberMatch number;
    if (inClass(b.text[b.next], CLASS_HEX)) {
        number = matchNumber(lexer);
    }
    const uint32_t examinedEnd = std::max(word.examinedEnd, number.examinedEnd);
    // Without digits in front, only the "h" form is a number: "a" or "ff"
    // alone is none.
    if (number.length > word.length) {
        consumeMatch(lexer, number.length, examinedEnd);
        lexer.tokenValue = number.value;
        return NUMBER;
    }
    if (word.length == 0) {
        return lexUnrecognised(lexer, examinedEnd);
    }
    consumeMatch(lexer, word.length, examinedEnd);
    if (word.token == MESSAGE_LINE) {
        lexer.caseFolding = false;
        lexer.dos->writeOut("\n");
        lexer.scanMode = ScanMode::SCAN_MESSAGE;
        return SCAN_ON;
    }
    return word.token;
}

// lexBlanks: [ \t\f]+ (skipped)
uint16_t lexBlanks(Lexer& lexer) {
    const uint32_t stop = followRun(lexer, lexer.buffer.next + 1, CLASS_BLANK);
    consumeMatch(lexer, stop - lexer.buffer.next, examinedTo(lexer.buffer, stop));
    return SCAN_ON;
}

// lexComment: ";" .* (skipped, the line feed left)
uint16_t lexComment(Lexer& lexer) {
    const uint32_t stop = followRun(lexer, lexer.buffer.next + 1, CLASS_ANY);
    consumeMatch(lexer, stop - lexer.buffer.next, examinedTo(lexer.buffer, stop));
    return SCAN_ON;
}

// lexContinuedLine: "\" .* "\n" (skipped, the line feed included); without
// its line feed the backslash is unrecognised text.
uint16_t lexContinuedLine(Lexer& lexer) {
    const TokenBuffer& b = lexer.buffer;
    const uint32_t stop = followRun(lexer, b.next + 1, CLASS_ANY);
    if (stop < b.end && b.text[stop] == '\n') {
        consumeMatch(lexer, stop + 1 - b.next, stop + 1);
        lexer.matchLines = 1;
        return SCAN_ON;
    }
    return lexUnrecognised(lexer, examinedTo(b, stop));
}

// lexString: "\"" then the string's characters up to its closing quote, the
// end of its line or the end of the input.
uint16_t lexString(Lexer& lexer) {
    consumeMatch(lexer, 1, lexer.buffer.next + 1);
    lexer.caseFolding = false;
    std::memset(lexer.stringBuffer, 0, sizeof lexer.stringBuffer);
    lexer.tokenValue = 0;
    TokenBuffer& b = lexer.buffer;
    int stored = 0;
    bool truncated = false;
    auto store = [&lexer, &stored, &truncated](const char* from, int count) {
        const int fits = std::min(count, STRING_BUFFER_SIZE - stored);
        std::memcpy(lexer.stringBuffer + stored, from, std::size_t(fits));
        stored += fits;
        if (fits < count && !truncated) {
            truncated = true;
            reportError(lexer, "String too long - truncated to 100 characters.");
        }
    };
    for (;;) {
        // Characters that stand for themselves go in as one run; taking them
        // one by one through readStringChar gives the same.
        uint32_t plainEnd = b.next;
        while (plainEnd < b.end && inClass(b.text[plainEnd], CLASS_PLAIN)) {
            ++plainEnd;
        }
        if (plainEnd > b.next) {
            markTaken(lexer, plainEnd);
            store(b.text + b.next, int(plainEnd - b.next));
            b.next = plainEnd;
        }
        const int ch = lexerReadChar(lexer);
        if (ch < 0) {
            lexer.caseFolding = true;
            return EOF_IN_STRING;
        }
        if (ch == '\n') {
            lexerPushBack(lexer, ch);
            lexer.caseFolding = true;
            return UNTERMINATED_STRING;
        }
        if (ch == '"') {
            lexer.caseFolding = true;
            return STRING;
        }
        lexerPushBack(lexer, ch);
        const int value = readStringChar(lexer);
        if (value < 0) {
            // A 0 byte is put back after its report and would be met again
            // for ever: it ends the string here instead.
            const int after = lexerReadChar(lexer);
            if (after == 0) {
                lexer.caseFolding = true;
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
    const TokenBuffer& b = lexer.buffer;
    const uint32_t start = b.next;
    const uint32_t stop = followRun(lexer, start + 1, CLASS_ANY);
    consumeMatch(lexer, stop - start, examinedTo(b, stop));
    return std::string_view(b.text + start, stop - start);
}

// The end of a message line or of an unrecognised line: "\n".
void lexLineEnd(Lexer& lexer) {
    consumeMatch(lexer, 1, lexer.buffer.next + 1);
    lexer.matchLines = 1;
}

uint16_t scanNormal(Lexer& lexer, char c) {
    switch (c) {
        case '\n':
            lexLineEnd(lexer);
            return NEWLINE;
        case ' ':
        case '\t':
        case '\f':
            return lexBlanks(lexer);
        case ';':
            return lexComment(lexer);
        case '\\':
            return lexContinuedLine(lexer);
        case '"':
            return lexString(lexer);
        default:
            break;
    }
    if (inClass(c, CLASS_DIGIT)) {
        return lexNumber(lexer);
    }
    if (c >= 'a' && c <= 'z') {
        return lexWord(lexer);
    }
    return lexUnrecognised(lexer, lexer.buffer.next + 1);
}

uint16_t scanMessage(Lexer& lexer, char c) {
    if (c == '\n') {
        lexLineEnd(lexer);
        lexer.caseFolding = true;
        lexer.scanMode = ScanMode::SCAN_NORMAL;
        return SCAN_ON;
    }
    lexer.dos->writeOut(lexText(lexer));
    return SCAN_ON;
}

uint16_t scanUnknown(Lexer& lexer, char c) {
    if (c == '\n') {
        lexLineEnd(lexer);
        lexer.dos->writeErr("\" means.");
        lexer.scanMode = ScanMode::SCAN_NORMAL;
        return UNKNOWN_TEXT;
    }
    lexer.dos->writeErr(lexText(lexer));
    return SCAN_ON;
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

// The fast path: the common matches of SCAN_NORMAL (line feeds, blanks,
// comments, whole words, short numbers) taken straight from the text. It
// runs only while at least a token buffer's worth of characters lies ahead,
// so that neither a refill nor the end of the input can fall inside a match
// and every character it looks at is text. Each function either makes the
// match the general rules would make, with the same characters taken, or
// returns HAND_OVER before it has changed anything, and the general rules
// take the match.
constexpr uint16_t HAND_OVER = 2;

// consumeMatch with case folding on, as it always is in SCAN_NORMAL.
inline void takeFast(TokenBuffer& b, uint32_t length, uint32_t examinedEnd) {
    b.readEnd = std::max(b.readEnd, examinedEnd);
    b.tokenStart = b.next;
    b.tokenLength = uint16_t(length);
    b.pendingCount = uint16_t(b.readEnd - b.next);
    b.next += length;
}

constexpr uint64_t EVERY_BYTE = 0x0101010101010101u;
constexpr uint64_t HIGH_BITS = 0x8080808080808080u;

inline uint64_t load8(const char* at) {
    uint64_t v;
    std::memcpy(&v, at, 8);
    return v;
}

// The high bit of each of the 8 bytes that is a line feed or 128 and above:
// where a comment stops. Every sum stays within its byte.
inline uint64_t commentStops(uint64_t bytes) {
    const uint64_t low7 = bytes & ~HIGH_BITS;
    const uint64_t notLineFeed = (low7 ^ (EVERY_BYTE * '\n')) + EVERY_BYTE * 0x7F;
    return (bytes | ~notLineFeed) & HIGH_BITS;
}

// The high bit of each of the 8 bytes that is a to z or "_".
inline uint64_t wordBytes(uint64_t bytes) {
    const uint64_t low7 = bytes & ~HIGH_BITS;
    const uint64_t fromA = low7 + EVERY_BYTE * (0x80 - 'a');
    const uint64_t pastZ = low7 + EVERY_BYTE * (0x80 - 'z' - 1);
    const uint64_t notUnderscore = (low7 ^ (EVERY_BYTE * '_')) + EVERY_BYTE * 0x7F;
    return ((fromA & ~pastZ) | ~notUnderscore) & ~bytes & HIGH_BITS;
}

// The fast word match below relies on these: every word is word characters
// with at most a final colon; a word with its colon is the start of no
// other; and the hex digits a word begins with are never followed by "h",
// so the number rule never takes as much of a word as the word takes.
constexpr bool wordsSuitTheFastPath() {
    for (const WordRow& w : WORDS) {
        const bool colon = w.text[w.length - 1] == ':';
        for (uint32_t i = 0; i + (colon ? 1 : 0) < w.length; ++i) {
            if (!((w.text[i] >= 'a' && w.text[i] <= 'z') || w.text[i] == '_')) {
                return false;
            }
        }
        if (colon && !w.endsScan) {
            return false;
        }
        uint32_t hex = 0;
        while (hex < w.length && ((w.text[hex] >= '0' && w.text[hex] <= '9') ||
                                  (w.text[hex] >= 'a' && w.text[hex] <= 'f'))) {
            ++hex;
        }
        if (hex == w.length || w.text[hex] == 'h') {
            return false;
        }
    }
    return true;
}
static_assert(wordsSuitTheFastPath());

constexpr uint32_t LONGEST_WORD = [] {
    uint32_t longest = 0;
    for (const WordRow& w : WORDS) {
        longest = std::max(longest, uint32_t(w.length));
    }
    return longest;
}();
static_assert(LONGEST_WORD < WORD_ROOM);

// Each word as 8-byte chunks with the masks of its characters, so that a
// run is compared with it without a branch per chunk.
constexpr std::size_t WORD_CHUNK_COUNT = WORD_ROOM / 8;
struct WordChunks {
    uint64_t bytes[WORD_CHUNK_COUNT];
    uint64_t mask[WORD_CHUNK_COUNT];
};

constexpr std::array<WordChunks, WORD_COUNT> WORD_CHUNKS = [] {
    std::array<WordChunks, WORD_COUNT> rows{};
    for (std::size_t w = 0; w < WORDS.size(); ++w) {
        for (std::size_t i = 0; i < WORDS[w].length; ++i) {
            const int shift = int(8 * (i % 8));
            rows[w].bytes[i / 8] |= uint64_t(uint8_t(WORDS[w].text[i])) << shift;
            rows[w].mask[i / 8] |= uint64_t(0xFF) << shift;
        }
    }
    return rows;
}();

// fastWord: keyword | value word, as a whole run of word characters (with
// its colon). A word that a longer word goes on from ("no", "master") makes
// the general rules read one character past it, which the run's end is.
uint16_t fastWord(Lexer& lexer) {
    TokenBuffer& b = lexer.buffer;
    const uint32_t start = b.next;
    const char* text = b.text + start;
    uint32_t run = 0;
    for (;;) {
        const uint64_t chunk = load8(text + run);
        const uint64_t others = ~wordBytes(chunk) & HIGH_BITS;
        if (others != 0) {
            // The character that ends the run is taken from the chunk in
            // hand: the next match's start waits on it.
            const int endBit = std::countr_zero(others);
            run += uint32_t(endBit) / 8 + (((chunk >> (endBit - 7)) & 0xFF) == ':' ? 1 : 0);
            break;
        }
        run += 8;
        if (run > LONGEST_WORD) {
            return HAND_OVER;
        }
    }
    if (run < 2 || run > LONGEST_WORD) {
        return HAND_OVER;
    }
    const uint8_t w = WORD_BY_HASH[wordHash(text[0], run, text[run - 2])];
    if (w == NO_WORD) {
        return HAND_OVER;
    }
    const WordRow& word = WORDS[w];
    const WordChunks& chunks = WORD_CHUNKS[w];
    uint64_t differs = 0;
    for (std::size_t i = 0; i < WORD_CHUNK_COUNT; ++i) {
        differs |= (load8(text + 8 * i) ^ chunks.bytes[i]) & chunks.mask[i];
    }
    if (word.length != run || word.token == MESSAGE_LINE || differs != 0) {
        return HAND_OVER;
    }
    takeFast(b, run, start + run + (word.endsScan ? 0 : 1));
    return word.token;
}

inline uint32_t digitValue(char c) {
    return uint32_t(c <= '9' ? c - '0' : c - 'a' + 10);
}

// fastNumber: [0-9]+ | 0x[0-9a-f]+ | [0-9a-f]+h, short enough that its value
// can't pass 32 bits. The general rules read the hex digits as far as they
// go and the character after them.
uint16_t fastNumber(Lexer& lexer) {
    TokenBuffer& b = lexer.buffer;
    const uint32_t start = b.next;
    const char* text = b.text + start;
    constexpr uint32_t MOST_HEX = 8;
    constexpr uint32_t MOST_DECIMAL = 9;
    uint32_t hex = 0;
    while (hex <= MOST_DECIMAL && inClass(text[hex], CLASS_HEX)) {
        ++hex;
    }
    if (hex > MOST_DECIMAL) {
        return HAND_OVER;
    }
    uint32_t value = 0;
    if (text[hex] == 'h') {
        if (hex > MOST_HEX) {
            return HAND_OVER;
        }
        for (uint32_t i = 0; i < hex; ++i) {
            value = value * 16 + digitValue(text[i]);
        }
        takeFast(b, hex + 1, start + hex + 1);
    } else if (hex == 1 && text[0] == '0' && text[1] == 'x') {
        uint32_t digits = 0;
        while (digits <= MOST_HEX && inClass(text[2 + digits], CLASS_HEX)) {
            value = value * 16 + digitValue(text[2 + digits]);
            ++digits;
        }
        if (digits == 0 || digits > MOST_HEX) {
            return HAND_OVER;
        }
        takeFast(b, 2 + digits, start + 2 + digits + 1);
    } else {
        uint32_t digits = 0;
        while (inClass(text[digits], CLASS_DIGIT)) {
            value = value * 10 + digitValue(text[digits]);
            ++digits;
        }
        takeFast(b, digits, start + hex + 1);
    }
    lexer.tokenValue = value;
    return NUMBER;
}

// fastBlanks: [ \t\f]+ (skipped)
uint16_t fastBlanks(Lexer& lexer) {
    TokenBuffer& b = lexer.buffer;
    const uint32_t start = b.next;
    const uint32_t limit = start + TOKEN_TEXT_SIZE;
    uint32_t stop = start + 1;
    while (stop < limit && inClass(b.text[stop], CLASS_BLANK)) {
        ++stop;
    }
    if (stop == limit) {
        return HAND_OVER;
    }
    takeFast(b, stop - start, stop + 1);
    return SCAN_ON;
}

// fastComment: ";" .* (skipped, the line feed left), 8 characters at a time.
// A comment that reaches the token limit is the general rules' to fail.
uint16_t fastComment(Lexer& lexer) {
    TokenBuffer& b = lexer.buffer;
    const uint32_t start = b.next;
    const uint32_t limit = start + TOKEN_TEXT_SIZE;
    for (uint32_t at = start + 1; at < limit; at += 8) {
        const uint64_t stops = commentStops(load8(b.text + at));
        if (stops != 0) {
            const uint32_t stop = at + uint32_t(std::countr_zero(stops)) / 8;
            if (stop >= limit) {
                return HAND_OVER;
            }
            takeFast(b, stop - start, stop + 1);
            return SCAN_ON;
        }
    }
    return HAND_OVER;
}

inline bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\f';
}

// Matches on while they are common ones and a token buffer's worth lies
// ahead. Returns the token of a match, SCAN_ON when what lies ahead has
// become too short (the caller refills), or HAND_OVER. The tests go in the
// order of a statement's parts: blanks in front, then a word, a line feed,
// a number or a comment; each has a branch of its own to predict.
uint16_t scanFast(Lexer& lexer) {
    TokenBuffer& b = lexer.buffer;
    do {
        if (isBlank(b.text[b.next])) {
            if (fastBlanks(lexer) == HAND_OVER) {
                return HAND_OVER;
            }
            if (b.end - b.next < uint32_t(TOKEN_TEXT_SIZE)) {
                return SCAN_ON;
            }
        }
        const char c = b.text[b.next];
        if (c >= 'a' && c <= 'z') {
            return fastWord(lexer);
        }
        if (c == '\n') {
            takeFast(b, 1, b.next + 1);
            lexer.matchLines = 1;
            return NEWLINE;
        }
        if (c >= '0' && c <= '9') {
            return fastNumber(lexer);
        }
        if (c != ';' || fastComment(lexer) == HAND_OVER) {
            return HAND_OVER;
        }
    } while (b.end - b.next >= uint32_t(TOKEN_TEXT_SIZE));
    return SCAN_ON;
}

// Whether the fast path may take the match at `next`: it is on, the scan
// mode is the normal one (in which case folding is always on) and no refill
// is due.
inline bool fastPathReady(const Lexer& lexer) {
    return lexer.fastPath && lexer.scanMode == ScanMode::SCAN_NORMAL &&
           lexer.buffer.end - lexer.buffer.next >= uint32_t(TOKEN_TEXT_SIZE);
}

// One match at `next` by the general rules of the current mode; the fast
// path's callers keep it out of line.
[[gnu::noinline]] uint16_t scanGeneral(Lexer& lexer) {
    TokenBuffer& b = lexer.buffer;
    const char c = b.text[b.next];
    if (uint8_t(c) >= 128) {
        // No rule takes these bytes: they are copied out and consumed.
        consumeMatch(lexer, 1, b.next + 1);
        lexer.dos->writeOut(std::string_view(&c, 1));
        return SCAN_ON;
    }
    switch (lexer.scanMode) {
        case ScanMode::SCAN_NORMAL:
            return scanNormal(lexer, c);
        case ScanMode::SCAN_MESSAGE:
            return scanMessage(lexer, c);
        case ScanMode::SCAN_UNKNOWN:
            return scanUnknown(lexer, c);
    }
    return SCAN_ON;
}

// Scans until a token is found, refilling as the text ahead runs short:
// yylex's road whenever the fast path could not finish the token.
[[gnu::noinline]] uint16_t scanOn(Lexer& lexer) {
    TokenBuffer& b = lexer.buffer;
    for (;;) {
        lexer.lineNumber = uint16_t(lexer.lineNumber + lexer.matchLines);
        lexer.matchLines = 0;
        if (b.end - b.next < uint32_t(TOKEN_TEXT_SIZE)) {
            if (!b.inputEnded) {
                fillAhead(lexer);
            }
            if (b.next == b.end) {
                return END_OF_INPUT;
            }
        }
        if (fastPathReady(lexer)) {
            const uint16_t token = scanFast(lexer);
            if (token == SCAN_ON) {
                continue;
            }
            if (token != HAND_OVER) {
                return token;
            }
        }
        const uint16_t token = scanGeneral(lexer);
        if (token != SCAN_ON) {
            return token;
        }
    }
}

}  // namespace

void initLexer(Lexer& lexer, platform::Dos& dos) {
    lexer.dos = &dos;
    lexer.input = -1;
    lexer.tokenValue = 0;
    std::memset(lexer.stringBuffer, 0, sizeof lexer.stringBuffer);
    lexer.lineNumber = 1;
    TokenBuffer& b = lexer.buffer;
    b.tokenStart = b.next = b.readEnd = b.end = PUSH_BACK_ROOM;
    b.inputEnded = false;
    b.tokenLength = 0;
    b.pendingCount = 0;
    lexer.matchLines = 0;
    lexer.caseFolding = true;
    lexer.scanMode = ScanMode::SCAN_NORMAL;
}

void setLexerInput(Lexer& lexer, int textHandle) {
    lexer.input = textHandle;
}

uint16_t yylex(Lexer& lexer) {
    // The line feeds of the match before count only now, so that a token
    // carries the number of the line it stands on.
    lexer.lineNumber = uint16_t(lexer.lineNumber + lexer.matchLines);
    lexer.matchLines = 0;
    if (fastPathReady(lexer)) {
        const uint16_t token = scanFast(lexer);
        if (token != SCAN_ON && token != HAND_OVER) {
            return token;
        }
    }
    return scanOn(lexer);
}

int lexerReadChar(Lexer& lexer) {
    TokenBuffer& b = lexer.buffer;
    if (b.next == b.end) {
        if (!b.inputEnded) {
            fillAhead(lexer);
        }
        if (b.next == b.end) {
            return -1;
        }
    }
    markTaken(lexer, b.next + 1);
    const uint8_t c = uint8_t(b.text[b.next++]);
    if (c == '\n') {
        ++lexer.lineNumber;
    }
    return c;
}

void lexerPushBack(Lexer& lexer, int ch) {
    TokenBuffer& b = lexer.buffer;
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
