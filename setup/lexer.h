// The setup-file lexer: turns the DOS text of a setup file into tokens,
// copies "message:" lines to standard output, reports unrecognised text,
// and keeps the line counter that every diagnostic of the compiler quotes.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dos.h"
#include "setup/tokens.h"

namespace setup {

constexpr int TOKEN_TEXT_SIZE = 100;     // characters held, the token's included
constexpr int STRING_BUFFER_SIZE = 100;  // characters of a quoted string

enum class ScanMode { SCAN_NORMAL, SCAN_MESSAGE, SCAN_UNKNOWN };

// The lexer's state for one run. Fields below the public ones are the
// scanner's own.
struct Lexer {
    platform::Dos* dos = nullptr;
    int input = -1;  // DOS text handle

    // Read by the parser and the statements.
    uint32_t tokenValue = 0;
    char stringBuffer[STRING_BUFFER_SIZE + 1] = {};
    uint16_t lineNumber = 1;

    // The scanner's own state is added here by the lexer's implementation.
};

void initLexer(Lexer& lexer, platform::Dos& dos);
void setLexerInput(Lexer& lexer, int textHandle);
uint16_t yylex(Lexer& lexer);

// "\nLine %u" with the line number, to standard error.
void printLinePrefix(Lexer& lexer);
// "\nLine %u", ": ", the message, "\n" to standard error. The message is
// already formatted: text from the setup file is never used as a format.
void reportError(Lexer& lexer, std::string_view message);

}  // namespace setup
