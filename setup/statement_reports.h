// The three ways a statement reports, shared by the parser and the steps
// that carry statements out. Each message goes to standard error as a line
// of its own, after the number of the line being read.
//
// `format` is always one of the program's own texts, and the compiler checks
// it against its arguments; outside text only ever comes in as an argument.
// failStatement and failSilently return -1: the caller ends the parse.
// warn returns 0: the parse goes on.
// The overloads that take a string_view report a fixed text as it is.
#pragma once

#include <string_view>

namespace setup {

struct Brendax;

int failStatement(Brendax& b, const char* format, ...) __attribute__((format(printf, 2, 3)));
int failStatement(Brendax& b, std::string_view message);
int failSilently(Brendax& b);
int warn(Brendax& b, const char* format, ...) __attribute__((format(printf, 2, 3)));
int warn(Brendax& b, std::string_view message);

}  // namespace setup
