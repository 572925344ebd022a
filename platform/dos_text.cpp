#include "platform/dos_text.h"

#include <cstdint>
#include <cstring>

namespace platform {

namespace {

// The filter goes a block at a time past the bytes that are neither a
// carriage return nor a Ctrl-Z: 16 bytes in an SSE register on the host,
// a machine word (4 bytes) on the card. Q24_DOS_TEXT_WORDS makes the
// card's kind on the host too, for its tests.
#if defined(__SSE2__) && !defined(Q24_DOS_TEXT_WORDS)
typedef char Block __attribute__((vector_size(16)));

// FFh in each place of `b` that holds a mark, 0 elsewhere.
inline Block marksOf(Block b) {
    return (b == '\r') | (b == CTRL_Z);
}

inline bool anyMark(Block marks) {
    return __builtin_ia32_pmovmskb128(marks) != 0;
}

// The place of the first mark in `b`, or the block's size.
inline unsigned firstMark(Block b) {
    const unsigned bits = unsigned(__builtin_ia32_pmovmskb128(marksOf(b)));
    return bits == 0 ? unsigned(sizeof(Block)) : unsigned(__builtin_ctz(bits));
}
#else
using Block = uint32_t;
constexpr Block EVERY_BYTE = Block(-1) / 0xFF;
constexpr Block HIGH_BITS = EVERY_BYTE * 0x80;

// The high bit set in the place of `b`'s first mark, and perhaps in places
// after it, none before it (little-endian): with x the block xor the sought
// byte in every place, (x - 0101...h) & ~x & 8080...h marks x's first 0
// byte so.
inline Block marksOf(Block b) {
    const Block cr = b ^ (EVERY_BYTE * '\r');
    const Block eof = b ^ (EVERY_BYTE * uint8_t(CTRL_Z));
    return (((cr - EVERY_BYTE) & ~cr) | ((eof - EVERY_BYTE) & ~eof)) & HIGH_BITS;
}

inline bool anyMark(Block marks) {
    return marks != 0;
}

// The place of the first mark in `b`, or the block's size.
inline unsigned firstMark(Block b) {
    const Block bits = marksOf(b);
    return bits == 0 ? unsigned(sizeof(Block)) : unsigned(__builtin_ctz(bits)) / 8;
}
#endif
constexpr std::size_t BLOCK_BYTES = sizeof(Block);

inline Block blockAt(const char* p) {
    Block b;
    std::memcpy(&b, p, BLOCK_BYTES);
    return b;
}

// Past the run of four blocks without a mark from `from`; stops where fewer
// than four blocks are left or a mark lies in the next four. One test for
// four blocks keeps the loop's own work small.
inline std::size_t skipClearRuns(const char* text, std::size_t from, std::size_t size) {
    while (size - from >= 4 * BLOCK_BYTES &&
           !anyMark(marksOf(blockAt(text + from)) | marksOf(blockAt(text + from + BLOCK_BYTES)) |
                    marksOf(blockAt(text + from + 2 * BLOCK_BYTES)) |
                    marksOf(blockAt(text + from + 3 * BLOCK_BYTES)))) {
        from += 4 * BLOCK_BYTES;
    }
    return from;
}

inline bool isMark(char c) {
    return c == '\r' || c == CTRL_Z;
}

}  // namespace

std::size_t filterDosText(char* text, std::size_t size, bool& ended) {
    // Up to the first mark nothing moves.
    std::size_t from = skipClearRuns(text, 0, size);
    for (;;) {
        if (size - from < BLOCK_BYTES) {
            while (from < size && !isMark(text[from])) {
                ++from;
            }
            break;
        }
        const unsigned clear = firstMark(blockAt(text + from));
        from += clear;
        if (clear < BLOCK_BYTES) {
            break;
        }
    }
    std::size_t to = from;
    while (from < size) {
        if (text[from] == CTRL_Z) {
            ended = true;
            break;
        }
        ++from;  // a carriage return, dropped
        // The characters up to the next mark move down a block at a time.
        // A block is read before a store can reach it, and its bytes from
        // the mark on may be stored too once the characters have moved down
        // by a block or more: the store then ends before the mark.
        for (;;) {
            if (size - from < BLOCK_BYTES) {
                while (from < size && !isMark(text[from])) {
                    text[to++] = text[from++];
                }
                break;
            }
            const Block b = blockAt(text + from);
            const unsigned clear = firstMark(b);
            if (clear == BLOCK_BYTES || from - to >= BLOCK_BYTES) {
                std::memcpy(text + to, &b, BLOCK_BYTES);
                from += clear;
                to += clear;
                if (clear < BLOCK_BYTES) {
                    break;
                }
                continue;
            }
            for (unsigned i = 0; i < clear; ++i) {
                text[to++] = text[from++];
            }
            break;
        }
    }
    return to;
}

std::size_t readDosText(bool& ended, char* buffer, std::size_t size, ReadRawBytes read,
                        void* file) {
    // One read, and another only while the filter has left nothing: a read
    // of what the filter took out would cost a call for a few bytes.
    std::size_t done = 0;
    while (done == 0 && size > 0 && !ended) {
        const std::size_t got = read(file, buffer + done, size - done);
        if (got == 0) {
            ended = true;
            break;
        }
        done += filterDosText(buffer + done, got, ended);
    }
    return done;
}

LineStep takeLine(LineInput& in, char* buffer, std::size_t capacity, std::size_t& length) {
    while (in.start < in.end) {
        const char c = in.bytes[in.start];
        if (c == '\n') {
            ++in.start;
            return LineStep::Line;
        }
        if (c == '\r') {
            // Part of the line end before a line feed or the input's end:
            // what follows decides, so a last CR waits for more.
            if (in.start + 1 == in.end) {
                if (!in.ended) {
                    return LineStep::NeedMore;
                }
                ++in.start;
                return LineStep::Line;
            }
            if (in.bytes[in.start + 1] == '\n') {
                in.start += 2;
                return LineStep::Line;
            }
        }
        if (length == capacity) {
            return LineStep::Piece;
        }
        buffer[length++] = c;
        ++in.start;
    }
    if (!in.ended) {
        return LineStep::NeedMore;
    }
    return length > 0 ? LineStep::Line : LineStep::EndOfInput;
}

char* readMoreInput(LineInput& in, std::size_t& room) {
    const std::size_t unread = in.end - in.start;
    if (in.start > 0) {
        for (std::size_t i = 0; i < unread; ++i) {
            in.bytes[i] = in.bytes[in.start + i];
        }
        in.start = 0;
        in.end = unread;
    }
    room = in.room - in.end;
    return in.bytes + in.end;
}

LineStatus lineStatusOf(LineStep step) {
    switch (step) {
        case LineStep::Line:
            return LineStatus::Line;
        case LineStep::Piece:
            return LineStatus::Piece;
        default:
            return LineStatus::EndOfInput;
    }
}

}  // namespace platform
