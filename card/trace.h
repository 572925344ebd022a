// The hardware trace: one line per bus access, written as it happens. A run
// of identical consecutive lines is written once with its count (`in 040 ->
// 00 x1920`), so a delay loop or a poll of an unchanging byte stays short.
// Lines are kept as small records and formatted only when written out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace card {

enum class TraceKind : uint8_t {
    None,    // nothing pending
    In,      // in PPP -> VV         (a: port, b: value)
    Out,     // out PPP VV           (a: port, b: value)
    Read,    // rd AAAAA -> VV       (a: address, b: value)
    Write,   // wr AAAAA VV          (a: address, b: value)
    Cli,     // cli
    Sti,     // sti
    Wbinvd,  // wbinvd
    Cr0,     // cr0 OOOOOOOO -> NNNNNNNN  (a: old, b: new)
    Int13,   // int13 FF             (a: function)
    Call,    // call SSSS:OOOO       (a: segment, b: offset)
    Reset,   // reset
};

struct TraceLine {
    TraceKind kind = TraceKind::None;
    uint32_t a = 0;
    uint32_t b = 0;
    friend bool operator==(const TraceLine&, const TraceLine&) = default;
};

struct TraceWriter {
    std::FILE* out = nullptr;  // nullptr: the trace is off, or ended by a failed write
    TraceLine pending;         // the line being repeated
    uint64_t repeats = 0;      // how many times in a row it came
    int error = 0;             // errno of the write that failed, 0 while none has
};

// Formats one line without its line end into `text` (always terminated);
// returns its length, or -1 when it does not fit.
int formatTraceLine(const TraceLine& line, char* text, std::size_t size);

// Room for any line with its count and line end.
constexpr std::size_t TRACE_LINE_MAX = 64;

// Formats the pending line as it will be written, with its count (` x1920`)
// and line end, into `text` (always terminated); returns its length, 0 when
// nothing is pending, -1 when it does not fit.
int formatPendingLine(const TraceWriter& writer, char* text, std::size_t size);

// Takes one line; a line equal to the pending one only counts.
void traceNote(TraceWriter& writer, const TraceLine& line);

// Writes the pending line out and flushes the stream.
void traceFlush(TraceWriter& writer);

}  // namespace card
