#include "card/trace.h"

#include <cerrno>
#include <iterator>

namespace card {

namespace {

// One fixed format per kind, indexed by TraceKind; every format takes the
// line's two fields, and those that need fewer ignore the rest.
constexpr const char* TRACE_FORMATS[] = {
    "",                  // None
    "in %03X -> %02X",   // In
    "out %03X %02X",     // Out
    "rd %05X -> %02X",   // Read
    "wr %05X %02X",      // Write
    "cli",               // Cli
    "sti",               // Sti
    "wbinvd",            // Wbinvd
    "cr0 %08X -> %08X",  // Cr0
    "int13 %02X",        // Int13
    "call %04X:%04X",    // Call
    "reset",             // Reset
};
static_assert(std::size(TRACE_FORMATS) == static_cast<std::size_t>(TraceKind::Reset) + 1);

}  // namespace

int formatTraceLine(const TraceLine& line, char* text, std::size_t size) {
    const char* format = TRACE_FORMATS[static_cast<std::size_t>(line.kind)];
    int length = std::snprintf(text, size, format, static_cast<unsigned>(line.a),
                               static_cast<unsigned>(line.b));
    if (length < 0 || static_cast<std::size_t>(length) >= size) {
        return -1;
    }
    return length;
}

int formatPendingLine(const TraceWriter& writer, char* text, std::size_t size) {
    if (writer.pending.kind == TraceKind::None) {
        return 0;
    }
    int length = formatTraceLine(writer.pending, text, size);
    if (length < 0) {
        return -1;
    }
    std::size_t at = std::size_t(length);
    if (writer.repeats > 1) {
        int more = std::snprintf(text + at, size - at, " x%llu",
                                 static_cast<unsigned long long>(writer.repeats));
        if (more < 0 || std::size_t(more) >= size - at) {
            return -1;
        }
        at += std::size_t(more);
    }
    if (size - at < 2) {
        return -1;
    }
    text[at++] = '\n';
    text[at] = '\0';
    return int(at);
}

namespace {

// A write that failed ends the trace: the rest of the run goes on as with the
// trace off, and the error is kept for the card.
void traceFailed(TraceWriter& writer) {
    writer.error = errno != 0 ? errno : EIO;
    writer.out = nullptr;
}

void writePending(TraceWriter& writer) {
    if (writer.out == nullptr) {
        return;
    }
    char text[TRACE_LINE_MAX];
    int length = formatPendingLine(writer, text, sizeof text);
    if (length > 0 &&
        std::fwrite(text, 1, std::size_t(length), writer.out) != std::size_t(length)) {
        traceFailed(writer);
    }
}

}  // namespace

void traceNote(TraceWriter& writer, const TraceLine& line) {
    if (line == writer.pending) {
        ++writer.repeats;
        return;
    }
    writePending(writer);
    writer.pending = line;
    writer.repeats = 1;
}

void traceFlush(TraceWriter& writer) {
    writePending(writer);
    writer.pending = TraceLine{};
    writer.repeats = 0;
    if (writer.out != nullptr && std::fflush(writer.out) != 0) {
        traceFailed(writer);
    }
}

}  // namespace card
