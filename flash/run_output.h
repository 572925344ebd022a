// The output and endings that ZIRL and Q24ROM share: hex and decimal
// numbers, the argument errors without BEL, the fatal messages with it, and
// the end of the run through DOS.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dos.h"

namespace flash {

// The low `digits` hex digits of value, upper case, zero-filled.
void printHex(platform::Dos& dos, uint32_t value, int digits);
void writeNumber(platform::Dos& dos, unsigned long value);

// Ends the run through DOS with the exit code.
[[noreturn]] void endRun(platform::Dos& dos, int code);
// A line end, the message and a line end, no BEL; exit code 2.
[[noreturn]] void failArgument(platform::Dos& dos, std::string_view message);
// A line end, BEL, the message (with `more` and `last` after it), a line
// end; exit code 2.
[[noreturn]] void failWithBell(platform::Dos& dos, std::string_view message,
                               std::string_view more = {}, std::string_view last = {});

}  // namespace flash
