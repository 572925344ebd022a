// A reference model of the setup-file lexer's rules, written to be read
// rather than to be fast: it keeps the whole text in memory, takes one
// character at a time, folds each character once as it is first read, and
// at every step asks each rule whether the text so far begins one of its
// matches. The lexer's tests and its fuzz target hold the lexer against it.
#pragma once

#include <string>

#include "setup/lexer_run.h"

namespace lexer_model {

// The tokens, standard output, standard error and exit of lexing `text` to
// its end, shown as lexer_run::lex shows the lexer's.
lexer_run::Lexed lex(const std::string& text);

}  // namespace lexer_model
