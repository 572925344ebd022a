/*
 * Turns hardware trace records into text and writes them to a stream, holding back the latest line
 * so that repeats become a count. traceNote compares each record with the pending one and, when
 * they differ, sends the old one through writePending and formatPendingLine before storing the
 * new. The last run therefore reaches the stream only through traceFlush. A failed write clears
 * the stream pointer, which later calls test before writing.
 */
#include "card/trace.h"

#include <cerrno>
#include <cstdio>

namespace card {

// One fixed format per kind, each a literal the compiler checks against the
// line's fields; the switch names every kind, so a new kind without its format
// does not build.
int formatTraceLine(const TraceLine& line, char* text, std::size_t size) {
    const unsigned a = line.a;
    const unsigned b = line.b;
    int length = -1;
    switch (line.kind) {
        case TraceKind::None:
            length = std::snprintf(text, size, "%s", "");
            break;
        case TraceKind::In:
            length = std::snprintf(text, size, "in %03X -> %02X", a, b);
            break;
        case TraceKind::Out:
            length = std::snprintf(text, size, "out %03X %02X", a, b);
            break;
        case TraceKind::Read:
            length = std::snprintf(text, size, "rd %05X -> %02X", a, b);
            break;
        case TraceKind::Write:
            length = std::snprintf(text, size, "wr %05X %02X", a, b);
            break;
        case TraceKind::Cli:
            length = std::snprintf(text, size, "%s", "cli");
            break;
        case TraceKind::Sti:
            length = std::snprintf(text, size, "%s", "sti");
            break;
        case TraceKind::Wbinvd:
            length = std::snprintf(text, size, "%s", "wbinvd");
            break;
        case TraceKind::Cr0:
            length = std::snprintf(text, size, "cr0 %08X -> %08X", a, b);
            break;
        case TraceKind::Int13:
            length = std::snprintf(text, size, "int13 %02X", a);
            break;
        case TraceKind::Call:
            length = std::snprintf(text, size, "call %04X:%04X", a, b);
            break;
        case TraceKind::Reset:
            length = std::snprintf(text, size, "%s", "reset");
            break;
    }
    // snprintf returns the length it wanted, so a result equal to size already means the last
    // character gave way to the terminator.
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
    // With 1920 repeats, "in 040 -> 00" (12 characters) gains " x1920" and a line end, so 19 is
    // returned and 20 bytes are needed.
    if (writer.repeats > 1) {
        int more = std::snprintf(text + at, size - at, " x%llu",
                                 static_cast<unsigned long long>(writer.repeats));
        if (more < 0 || std::size_t(more) >= size - at) {
            return -1;
        }
        at += std::size_t(more);
    }
    // Line end and terminator need two bytes; at is below size here, so the subtraction can't
    // wrap.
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
    // EIO stands in when errno is 0, so error is nonzero after any failure.
    writer.error = errno != 0 ? errno : EIO;
    writer.out = nullptr;
}

void writePending(TraceWriter& writer) {
    if (writer.out == nullptr) {
        return;
    }
    // The longest case fits: 24 characters of cr0, 22 of a 20-digit count, line end and terminator
    // make 48.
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
    // Must come before pending is replaced, since it formats the old line and its count.
    writePending(writer);
    writer.pending = line;
    writer.repeats = 1;
}

void traceFlush(TraceWriter& writer) {
    writePending(writer);
    // Clearing the record keeps a second flush from writing the line again; an equal line noted
    // later starts a new count.
    writer.pending = TraceLine{};
    writer.repeats = 0;
    // writePending may just have cleared out, so it is tested again.
    if (writer.out != nullptr && std::fflush(writer.out) != 0) {
        traceFailed(writer);
    }
}

}  // namespace card
