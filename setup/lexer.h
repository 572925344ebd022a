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

constexpr int TOKEN_TEXT_SIZE = 100;     // characters one match may take, its read-ahead included
constexpr int STRING_BUFFER_SIZE = 100;  // characters of a quoted string

// Which rules apply: the normal rules, the rest of a "message:" line, or the
// rest of a line after unrecognised text.
enum class ScanMode : uint8_t { Normal, Message, Unknown };

// Room in front of the pending characters for characters pushed back: the
// string reader puts back at most one character after each it takes.
constexpr uint32_t PUSH_BACK_ROOM = 16;
// How much of the file one read asks for at most. The whole of BRENDAX's
// data shares one 64 KB segment on the card; 8 KB reads cost no more per
// byte than larger ones.
constexpr uint32_t INPUT_BLOCK_SIZE = 8 * 1024;
// End of the area that reads fill: the pending characters (fewer than a
// match's worth) moved to the front, then one block.
constexpr uint32_t INPUT_AREA_END = PUSH_BACK_ROOM + TOKEN_TEXT_SIZE + INPUT_BLOCK_SIZE;
// Bytes behind the text's line feed that the word matcher may load: it
// takes a machine word at a time, up to 32 from a word's start.
constexpr uint32_t LOAD_ROOM = 32;

// The text of the setup file as the scanner takes it: the characters not
// yet consumed, from `next` to `end`, as the file gave them, and behind them
// a line feed that is not text. Every rule's run stops at a line feed, so
// the runs need no bound of their own; the one rule that wants a line feed
// (a continued line) asks whether it stands before `end`. Before each match
// the buffer holds a whole match's worth ahead, or the rest of the file.
struct TextBuffer {
    char text[INPUT_AREA_END + LOAD_ROOM] = {};
    uint32_t next = PUSH_BACK_ROOM;  // the next character to take
    uint32_t end = PUSH_BACK_ROOM;   // end of the text read from the file
    bool inputEnded = false;         // the file has no more text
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
    TextBuffer buffer;
    bool matchEndedLine = false;  // the latest match took a line feed, counted when the next starts
    ScanMode scanMode = ScanMode::Normal;
};

// On the card the whole of BRENDAX's data, stack and heap share one 64 KB
// segment: the lexer takes little more than its block of the file.
static_assert(sizeof(Lexer) <= INPUT_BLOCK_SIZE + 1024);

void initLexer(Lexer& lexer, platform::Dos& dos);
void setLexerInput(Lexer& lexer, int textHandle);
uint16_t yylex(Lexer& lexer);

// The next character (0 to 255) as the file gave it, pending characters
// first, or -1 at the end of the input. A line feed taken here counts at
// once. Only the string reader takes characters one by one, and strings
// keep their case.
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
