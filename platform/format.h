// The small formatter of both programs' texts: a freestanding stand-in for
// snprintf that the card's build can carry. It knows the conversions the
// programs use and nothing more: %s, %c, %u, %lu, %X and %lX, with an
// optional 0 flag and width (%04lX), and %%. Text from outside (a setup
// file, a command line) is only ever an argument, never the format.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace platform {

// Writes at most size - 1 characters and a terminating 0 into `out` (nothing
// when size is 0); returns the length that the whole text would have.
int formatText(char* out, std::size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int formatTextV(char* out, std::size_t size, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

}  // namespace platform
