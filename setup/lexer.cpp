// The setup-file lexer: yylex over the rules of lexer_rules.h, the rules
// that are rare in a setup file, the string reader and the line-numbered
// diagnostics.
#include "setup/lexer.h"

#include <array>
#include <cstring>

#include "setup/lexer_rules.h"

namespace setup {

namespace lexer_rules {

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

// Rule 11: the single character at `next` starts no token. Its diagnostic
// opens here; the rest of the line follows in ScanMode::Unknown.
[[gnu::noinline]] uint16_t lexUnrecognised(Lexer& lexer) {
    const char c = lower(lexer.buffer.text[lexer.buffer.next]);
    takeMatch(lexer, 1);
    printLinePrefix(lexer);
    lexer.dos->writeErr(": I don't know what \"");
    lexer.dos->writeErr(std::string_view(&c, 1));
    lexer.scanMode = ScanMode::Unknown;
    return NO_TOKEN;
}

// lexContinuedLine: "\" .* "\n" (skipped, the line feed included); without
// its line feed the backslash is unrecognised text.
[[gnu::noinline]] uint16_t lexContinuedLine(Lexer& lexer) {
    const TextBuffer& b = lexer.buffer;
    const uint32_t stop = lineRunEnd(lexer, b.next + 1);
    if (stop < b.end && b.text[stop] == '\n') {
        takeLineEnd(lexer, stop + 1 - b.next);
        return NO_TOKEN;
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

namespace {

// lexText: .+ in ScanMode::Message and ScanMode::Unknown. Returns the piece matched.
std::string_view lexText(Lexer& lexer) {
    const uint32_t start = lexer.buffer.next;
    const uint32_t stop = lineRunEnd(lexer, start + 1);
    takeMatch(lexer, stop - start);
    return std::string_view(lexer.buffer.text + start, stop - start);
}

}  // namespace

// A byte of 128 to 255 at `next`, in any mode: no rule takes it, so it is
// copied to standard output and consumed. It is written from the buffer,
// so that the character in hand can stay in a register on the card.
[[gnu::noinline]] uint16_t copyHighByte(Lexer& lexer) {
    lexer.dos->writeOut(std::string_view(lexer.buffer.text + lexer.buffer.next, 1));
    takeMatch(lexer, 1);
    return NO_TOKEN;
}

// ScanMode::Message: .+ is copied to standard output as the file has it; the
// line feed ends the message line without a token.
[[gnu::noinline]] uint16_t scanMessage(Lexer& lexer, char c) {
    if (c == '\n') {
        takeLineEnd(lexer, 1);
        lexer.scanMode = ScanMode::Normal;
        return NO_TOKEN;
    }
    lexer.dos->writeOut(lexText(lexer));
    return NO_TOKEN;
}

// ScanMode::Unknown: .+ is echoed to standard error in lower case; the line feed
// closes the diagnostic and is the UNKNOWN_TEXT token.
[[gnu::noinline]] uint16_t scanUnknown(Lexer& lexer, char c) {
    if (c == '\n') {
        takeLineEnd(lexer, 1);
        lexer.dos->writeErr("\" means.");
        lexer.scanMode = ScanMode::Normal;
        return UNKNOWN_TEXT;
    }
    const std::string_view piece = lexText(lexer);
    char folded[TOKEN_TEXT_SIZE];
    for (std::size_t i = 0; i < piece.size(); ++i) {
        folded[i] = lower(piece[i]);
    }
    lexer.dos->writeErr(std::string_view(folded, piece.size()));
    return NO_TOKEN;
}

}  // namespace lexer_rules

using namespace lexer_rules;

namespace {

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
        const int digit = ch >= 0 ? rom::hexDigitValue(char(ch)) : -1;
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
    lexer.scanMode = ScanMode::Normal;
}

void setLexerInput(Lexer& lexer, int textHandle) {
    lexer.input = textHandle;
}

uint16_t yylex(Lexer& lexer) {
    return scanToken(lexer);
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
