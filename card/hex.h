// Hex numbers and hex bytes as the host-side tools write and read them:
// upper-case digits on output, either case on input, no "h" or "0x".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace card {

// `value` in upper-case hex, at least `digits` digits (zeros in front).
std::string hexNumber(uint64_t value, int digits);

// Upper-case hex pairs without blanks.
std::string hexBytes(const uint8_t* bytes, std::size_t size);

// Text that came from outside (a program's or a file's name), as it may be
// shown on a terminal: a control character (00h to 1Fh, 7Fh) as \xHH, and a
// backslash as \\, so that no escape sequence or line end of its own gets
// through and the text can't pass for other output.
std::string escapedText(std::string_view text);

// One to eight bare hex digits, either case, into `value`; -1 for anything
// else (empty, too long, a character that is no hex digit).
int parseHexNumber(std::string_view text, uint32_t& value);

// Hex pairs without blanks into `bytes`, at most `capacity` of them, their
// number into `size`; -1 for an odd length, too many pairs or a character
// that is no hex digit, `size` then unchanged and `bytes` perhaps written in
// part.
int parseHexBytes(std::string_view text, uint8_t* bytes, std::size_t capacity, std::size_t& size);

}  // namespace card
