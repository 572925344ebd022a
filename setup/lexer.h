// The setup-file lexer: turns the DOS text of a setup file into tokens,
// copies "message:" lines to standard output, reports unrecognised text,
// and keeps the line counter that every diagnostic of the compiler quotes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/dos.h"
#include "setup/tokens.h"

namespace setup {

constexpr int TOKEN_TEXT_SIZE = 100;     // characters held, the token's included
constexpr int STRING_BUFFER_SIZE = 100;  // characters of a quoted string

enum class ScanMode { SCAN_NORMAL, SCAN_MESSAGE, SCAN_UNKNOWN };

// Room in front of the pending characters for characters pushed back.
constexpr uint32_t PUSH_BACK_ROOM = TOKEN_TEXT_SIZE;
// How much of the file one read asks for.
constexpr uint32_t INPUT_BLOCK_SIZE = 8 * 1024;
// Bytes past the text that the word matcher may load (it compares 8 at a time).
constexpr uint32_t COMPARE_SLACK = 32;
// End of the area that reads fill: pending characters (fewer than a token
// buffer's worth) moved to the front, then one block.
constexpr uint32_t INPUT_AREA_END = PUSH_BACK_ROOM + TOKEN_TEXT_SIZE + INPUT_BLOCK_SIZE;

// The characters taken from the setup file and not yet consumed, with the
// block of the file read behind them. The token buffer is the window from
// `tokenStart` to `readEnd`: the latest match, then the characters read ahead
// of it (or pushed back), which the next scan takes first. The scanner never
// lets a match take more than TOKEN_TEXT_SIZE characters.
//
// `raw` holds the bytes as the file gave them, `text` the form in which the
// scanner takes them: below `readEnd` the form stored when the character was
// first taken, from `readEnd` on the lower-cased form, which counts only if
// case folding is on when the character is first taken (otherwise `raw`
// gives it). So folding is decided once per character and the rules can
// compare lower-case text without folding each character again.
struct TokenBuffer {
    char raw[INPUT_AREA_END + COMPARE_SLACK] = {};
    char text[INPUT_AREA_END + COMPARE_SLACK] = {};
    uint32_t tokenStart = PUSH_BACK_ROOM;  // first character of the latest match
    uint32_t next = PUSH_BACK_ROOM;        // the next character to take
    uint32_t readEnd = PUSH_BACK_ROOM;     // end of the characters taken so far
    uint32_t end = PUSH_BACK_ROOM;         // end of the text read from the file
    bool inputEnded = false;               // the file has no more text
    uint16_t tokenLength = 0;              // length of the latest match
    uint16_t pendingCount = 0;             // characters held, the latest match's included
};

// The lexer's state for one run. Fields below the public ones are the
// scanner's own.
struct Lexer {
    platform::Dos* dos = nullptr;
    int input = -1;  // DOS text handle

    // Read by the parser and the statements. For the three string tokens the
    // text is in stringBuffer (terminated, at most 100 characters) and
    // tokenValue is 0; every token but NUMBER and those three leaves
    // tokenValue as it was.
    uint32_t tokenValue = 0;
    char stringBuffer[STRING_BUFFER_SIZE + 1] = {};
    uint16_t lineNumber = 1;

    // The scanner's own state.
    TokenBuffer buffer;
    uint16_t matchLines = 0;  // line feeds in the latest match, counted when the next one starts
    bool caseFolding = true;
    ScanMode scanMode = ScanMode::SCAN_NORMAL;
    // The common matches of SCAN_NORMAL go straight through a shorter road
    // that gives the same results; off, every match takes the general rules
    // (the tests compare the two). initLexer leaves it as it is.
    bool fastPath = true;
};

void initLexer(Lexer& lexer, platform::Dos& dos);
void setLexerInput(Lexer& lexer, int textHandle);
uint16_t yylex(Lexer& lexer);

// The next character (0 to 255), pending characters first, or -1 at the end
// of the input. A line feed taken here counts at once.
int lexerReadChar(Lexer& lexer);
// Puts `ch` back in front of the pending characters; a line feed put back
// is uncounted.
void lexerPushBack(Lexer& lexer, int ch);
// One character of a quoted string with its escape resolved, or -1 for the
// end of the string's text.
int readStringChar(Lexer& lexer);

// "\nLine %u" with the line number, to standard error.
void printLinePrefix(Lexer& lexer);
// "\nLine %u", ": ", the message, "\n" to standard error. The message is
// already formatted: text from the setup file is never used as a format.
void reportError(Lexer& lexer, std::string_view message);

}  // namespace setup
