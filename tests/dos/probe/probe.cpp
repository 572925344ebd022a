// PROBE.EXE: the real-mode platform's own check under DOSBox. It runs the
// platform's services one after another and prints what they gave;
// tests/dos/dosbox_check.sh compares that with the output the host's rules
// give for the same input (held in the script).
//
//   PROBE [words...] < LINES.TXT    with TEXT.TXT and RECS.BIN in the folder
//   exit code: 40 + the number of words after the name
//   PROBE BREAK                     the arguments, a text without its line
//                                   end, then INT 23h as DOS calls it on
//                                   Ctrl-C: the text comes out, exit 255
#include <cstdarg>
#include <cstring>

#include "platform/format.h"
#include "platform/program.h"

namespace platform {

const char PROGRAM_NAME[] = "PROBE";

namespace {

__attribute__((format(printf, 2, 3))) void print(Dos& dos, const char* format, ...) {
    char line[64];
    va_list values;
    va_start(values, format);
    int n = formatTextV(line, sizeof line, format, values);
    va_end(values);
    dos.writeOut(std::string_view(line, std::size_t(n)));
}

void probeArgs(Dos& dos) {
    print(dos, "args %lu:", static_cast<unsigned long>(dos.argCount()));
    for (int i = 0; i < dos.argCount(); ++i) {
        dos.writeOut(" [");
        dos.writeOut(dos.arg(i));
        dos.writeOut("]");
    }
    dos.writeOut("\n");
}

// Lines of standard input in pieces of 8.
void probeLines(Dos& dos) {
    for (;;) {
        char piece[8];
        std::size_t length = 0;
        LineStatus status = dos.readLine(piece, sizeof piece, length);
        if (status == LineStatus::EndOfInput) {
            dos.writeOut("end of input\n");
            return;
        }
        dos.writeOut(status == LineStatus::Piece ? "piece <" : "line <");
        dos.writeOut(std::string_view(piece, length));
        dos.writeOut(">\n");
    }
}

void probeText(Dos& dos) {
    int handle = dos.openText("TEXT.TXT");
    print(dos, "missing text %lu\n", static_cast<unsigned long>(dos.openText("NONE.TXT") == -1));
    char text[64];
    std::size_t n = dos.readText(handle, text, 3);
    n += dos.readText(handle, text + n, sizeof text - n);
    dos.writeOut("text <");
    dos.writeOut(std::string_view(text, n));
    dos.writeOut(">\n");
    print(dos, "after the end %u\n", dos.readText(handle, text, sizeof text));
    dos.close(handle);
}

// RECS.BIN: 300 bytes, byte i holding i & FFh.
void probeRecords(Dos& dos) {
    int handle = -1;
    print(dos, "missing records %lu\n",
          static_cast<unsigned long>(dos.openRecords("NONE.BIN", handle)));
    dos.openRecords("RECS.BIN", handle);
    uint32_t size = 0;
    dos.fileSize(handle, size);
    print(dos, "size %u\n", size);
    static uint8_t records[4 * 128];
    uint32_t got = 0;
    dos.readRecords(handle, records, 4, got);
    print(dos, "records %u", got);
    print(dos, " last byte %X\n", unsigned(records[got * 128 - 1]));
    dos.readRecords(handle, records, 4, got);
    print(dos, "then %u\n", got);
    dos.seekRecord(handle, 1);
    dos.readRecords(handle, records, 1, got);
    print(dos, "record 1: %u", got);
    print(dos, " from %02X\n", unsigned(records[0]));
    dos.close(handle);
}

void probeMemory(Dos& dos) {
    void* a = dos.heapAlloc(100);
    dos.heapFree(a);
    void* again = dos.heapAlloc(100);
    void* b = dos.heapAlloc(20000);
    void* c = dos.heapAlloc(60000);
    print(dos, "heap: reused %lu,", static_cast<unsigned long>(a == again));
    print(dos, " 20000 %lu,", static_cast<unsigned long>(b != nullptr));
    print(dos, " 60000 %lu\n", static_cast<unsigned long>(c != nullptr));
    uint16_t segments[4] = {};
    for (uint16_t& s : segments) {
        if (dos.allocBlock(32768, s) != 0) {
            dos.writeOut("no block\n");
        }
    }
    uint8_t bytes[16];
    for (int i = 0; i < 4; ++i) {
        std::memset(bytes, 'A' + i, sizeof bytes);
        dos.copyToBlock(rom::RealAddress{segments[i], 0x7FF0}, bytes, sizeof bytes);
    }
    dos.writeOut("blocks ");
    for (int i = 3; i >= 0; --i) {
        dos.copyFromBlock(rom::RealAddress{segments[i], 0x7FF8}, bytes, 4);
        dos.writeOut(std::string_view(reinterpret_cast<char*>(bytes), 4));
    }
    dos.writeOut("\n");
    // The first block DOS gave lies right above the program: its heap can't
    // grow any more, and what it had stays usable.
    print(dos, "heap above the blocks %lu,",
          static_cast<unsigned long>(dos.heapAlloc(4000) != nullptr));
    dos.heapFree(b);
    print(dos, " in its own room %lu\n",
          static_cast<unsigned long>(dos.heapAlloc(4000) != nullptr));
}

}  // namespace

[[noreturn]] void runProgram(Machine& m) {
    Dos& dos = m.dos;
    probeArgs(dos);
    if (dos.argCount() == 2 && dos.arg(1) == "BREAK") {
        dos.writeOut("held in the buffer");
        asm volatile("int $0x23" : : : "memory");
        dos.writeOut(" and never this\n");
        dos.exit(0);
    }
    probeLines(dos);
    probeText(dos);
    probeRecords(dos);
    probeMemory(dos);
    print(dos, "machine status word bit 0: %u\n", m.hardware.readMachineStatusWord() & 1u);
    dos.writeErr("to standard error\n");
    dos.writeOut("last line without its end");
    dos.exit(40 + dos.argCount() - 1);
    __builtin_unreachable();
}

}  // namespace platform
