/*
 * Messages are built in the one messageBuffer, each overwriting the last, then handed to
 * reportError. The return value tells the caller whether the parse goes on.
 */
#include "setup/statement_reports.h"

#include <cstdarg>
#include <cstring>

#include "platform/format.h"
#include "setup/brendax.h"

namespace setup {

namespace {

// The 0 marks a va_list, whose arguments can't be checked here; the variadic callers are checked
// instead.
void reportFormatted(Brendax& b, const char* format, va_list args)
    __attribute__((format(printf, 2, 0)));

void reportFormatted(Brendax& b, const char* format, va_list args) {
    platform::formatTextV(b.messageBuffer, sizeof b.messageBuffer, format, args);
    reportError(b.lexer, b.messageBuffer);
}

void reportText(Brendax& b, std::string_view message) {
    // A text as long as the buffer loses its last character, which leaves room for the NUL.
    std::size_t n =
        message.size() < sizeof b.messageBuffer ? message.size() : sizeof b.messageBuffer - 1;
    std::memcpy(b.messageBuffer, message.data(), n);
    b.messageBuffer[n] = '\0';
    reportError(b.lexer, std::string_view(b.messageBuffer, n));
}

}  // namespace

int failStatement(Brendax& b, const char* format, ...) {
    va_list args;
    va_start(args, format);
    reportFormatted(b, format, args);
    va_end(args);
    return -1;
}

int failStatement(Brendax& b, std::string_view message) {
    reportText(b, message);
    return -1;
}

// The parser uses this for UNKNOWN_TEXT, which the lexer has already reported, so no second
// message follows.
int failSilently(Brendax&) {
    return -1;
}

int warn(Brendax& b, const char* format, ...) {
    va_list args;
    va_start(args, format);
    reportFormatted(b, format, args);
    va_end(args);
    return 0;
}

int warn(Brendax& b, std::string_view message) {
    reportText(b, message);
    return 0;
}

}  // namespace setup
