// DOS's text rules, one freestanding copy for every implementation of
// platform::Dos (the host's, the card's, the tests' in-memory one), so that
// the builds cannot drift apart:
//   - a text file's carriage returns are dropped and a Ctrl-Z (1Ah) ends
//     its text;
//   - a console line ends at its line feed, or at the end of the input; a
//     carriage return just before either is part of the line end, any other
//     is a character of the line; a line longer than the caller's buffer
//     comes in pieces.
// It calls nothing outside this file but memcpy, so the same source builds
// for the card (freestanding, -m16) and for the host.
#pragma once

#include <cstddef>

#include "platform/dos.h"

namespace platform {

constexpr char CTRL_Z = 0x1A;

// Filters `size` bytes just read from a text file, in place, in one pass:
// carriage returns dropped, the text cut at a Ctrl-Z, which sets `ended`.
// Returns the characters kept. Text without a carriage return is not
// moved.
std::size_t filterDosText(char* text, std::size_t size, bool& ended);

// Reads a text file's raw bytes: up to `room` at `to`, the count returned,
// 0 at the end. A read error does not come back (the run ends).
using ReadRawBytes = std::size_t (*)(void* file, char* to, std::size_t room);

// Up to `size` characters of a text file into `buffer`, raw bytes read
// through `read` straight into it and filtered there: what one read gives
// less what the filter drops, and more reads only while that is nothing.
// Returns 0 only at the end of the text, which sets `ended` (and then
// nothing more is read).
std::size_t readDosText(bool& ended, char* buffer, std::size_t size, ReadRawBytes read, void* file);

// Standard input's bytes as read and not yet taken: [start, end) of the
// `room` bytes at `bytes`. `ended` once standard input has ended.
struct LineInput {
    char* bytes;
    std::size_t room;
    std::size_t start;
    std::size_t end;
    bool ended;
};

enum class LineStep {
    Line,        // the line's last part is in the buffer
    Piece,       // the buffer is full and the line goes on
    EndOfInput,  // no characters of a line before the end of the input
    NeedMore,    // read more input (readMoreInput), then take again
};

// Moves the next characters of the line being read from `in` to `buffer`,
// behind the `length` already there (0 at a line's start; a call after
// NeedMore goes on with the same `length`), at most `capacity` in all.
LineStep takeLine(LineInput& in, char* buffer, std::size_t capacity, std::size_t& length);

// Makes room behind what `in` holds for a read of more input: the bytes not
// yet taken move to the front. Returns where the read goes; `room` tells
// how many bytes it may bring. The caller adds what came to `end`, or sets
// `ended` when nothing came.
char* readMoreInput(LineInput& in, std::size_t& room);

// The Dos interface's status for a step that ended a call.
LineStatus lineStatusOf(LineStep step);

}  // namespace platform
