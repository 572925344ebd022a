// The setup-file parser: one pass over the lexer's tokens, each statement
// carried out the moment its value is complete, syntax errors reported and
// recovered from, the first failing statement ending the compile.
#pragma once

#include <cstdint>
#include <string_view>

namespace setup {

struct Brendax;

// Parses the whole input. 0 when it was read to its end, 1 when a statement
// ended the compile. Sets validParametersFound for each completed setting.
uint16_t parseSetupFile(Brendax& b);

// The three ways a statement reports. `format` is always one of the
// program's own texts; outside text only ever comes in as an argument.
// failStatement and failSilently return -1: the caller ends the parse.
// warn returns 0: the parse goes on.
// The overloads that take a string_view report a fixed text as it is.
int failStatement(Brendax& b, const char* format, ...);
int failStatement(Brendax& b, std::string_view message);
int failSilently(Brendax& b);
int warn(Brendax& b, const char* format, ...);
int warn(Brendax& b, std::string_view message);

}  // namespace setup
