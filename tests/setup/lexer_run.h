// Runs the setup-file lexer over a text to its end and shows what came out:
// every token with its value and line number, standard output, standard
// error and an exit. Shared by the lexer's tests and its fuzz target, which
// hold it against the reference model of the rules (lexer_model.h).
#pragma once

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "setup/lexer.h"
#include "setup/token_names.h"
#include "support/fake_dos.h"

namespace lexer_run {

// Serves one text in reads of at most `chunk` bytes, exactly as given (a
// carriage return or a 0 byte reaches the lexer as it stands).
class ChunkedTextDos : public testing_support::FakeDos {
  public:
    std::string text;
    std::size_t chunk = 1;
    std::size_t at = 0;

    int openText(std::string_view) override {
        at = 0;
        return 3;
    }
    std::size_t readText(int, char* buffer, std::size_t size) override {
        const std::size_t n = std::min({size, chunk, text.size() - at});
        text.copy(buffer, n, at);
        at += n;
        return n;
    }
};

// The string buffer's text (STRING_BUFFER_SIZE bytes) up to its last
// non-zero byte, non-printable bytes as \xNN.
inline std::string shownString(const char* stringBuffer) {
    std::size_t length = setup::STRING_BUFFER_SIZE;
    while (length > 0 && stringBuffer[length - 1] == 0) {
        --length;
    }
    std::string shown;
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(stringBuffer[i]);
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            shown.push_back(char(c));
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            shown += hex;
        }
    }
    return shown;
}

// One token as the tables write it: NAME, NUMBER:value or NAME"text", then
// @ and the line number the lexer gives while the token is handled.
inline std::string shownToken(uint16_t token, uint32_t tokenValue, const char* stringBuffer,
                              unsigned lineNumber) {
    std::string shown(setup::tokenName(token));
    if (token == setup::NUMBER) {
        shown.append(":").append(std::to_string(tokenValue));
    } else if (token == setup::STRING || token == setup::UNTERMINATED_STRING ||
               token == setup::EOF_IN_STRING) {
        shown.append("\"").append(shownString(stringBuffer)).append("\"");
    }
    return shown.append("@").append(std::to_string(lineNumber));
}

struct Lexed {
    std::string tokens;  // shown tokens, blank-separated; "exit:N" if the run ended
    std::string out;
    std::string err;

    void add(const std::string& shown) { tokens += (tokens.empty() ? "" : " ") + shown; }
};

// Lexes `text` to its end (checking that END_OF_INPUT stays), reading the
// file `chunk` bytes at a time.
inline Lexed lex(const std::string& text, std::size_t chunk) {
    ChunkedTextDos dos;
    dos.text = text;
    dos.chunk = std::max<std::size_t>(chunk, 1);
    auto lexer = std::make_unique<setup::Lexer>();
    setup::initLexer(*lexer, dos);
    setup::setLexerInput(*lexer, dos.openText("test.setup"));
    Lexed lexed;
    try {
        // Every token but the last takes at least one character.
        for (std::size_t n = 0; n <= text.size() + 1; ++n) {
            const uint16_t token = setup::yylex(*lexer);
            lexed.add(shownToken(token, lexer->tokenValue, lexer->stringBuffer, lexer->lineNumber));
            if (token == setup::END_OF_INPUT) {
                for (int again = 0; again < 2; ++again) {
                    if (setup::yylex(*lexer) != setup::END_OF_INPUT) {
                        lexed.add("not-END_OF_INPUT-again");
                    }
                }
                break;
            }
        }
    } catch (const testing_support::ProgramExit& e) {
        lexed.add("exit:" + std::to_string(e.code));
    }
    lexed.out = dos.out;
    lexed.err = dos.err;
    return lexed;
}

inline bool operator==(const Lexed& a, const Lexed& b) {
    return a.tokens == b.tokens && a.out == b.out && a.err == b.err;
}

}  // namespace lexer_run
