// ZIRL's command line and the output helpers every part of it shares.
#pragma once

#include <cstdint>
#include <string_view>

#include "flash/writer.h"

namespace flash {

// Fills run.args from the command line. False when there is no image name;
// ends the run itself on a bad address.
bool parseWriterArgs(FlashWriter& run);

// Bare hex digits, either case; 0 on success, -1 when a character is not a
// hex digit (the value of the digits is still computed).
int parseHexValue(std::string_view text, uint32_t& value);

// The exact physical address of the arguments' segment:offset.
uint64_t targetAddress(const WriterArgs& args);

// The low `digits` hex digits of value, upper case, zero-filled.
void printHex(platform::Dos& dos, uint32_t value, int digits);

[[noreturn]] void printUsage(platform::Dos& dos);
void printWriterBanner(platform::Dos& dos);
// Ends the run through DOS with the exit code.
[[noreturn]] void endRun(platform::Dos& dos, int code);
// A line end, BEL, the message (with `more` after it), a line end; exit code 2.
[[noreturn]] void failWithBell(platform::Dos& dos, std::string_view message,
                               std::string_view more = {});

}  // namespace flash
