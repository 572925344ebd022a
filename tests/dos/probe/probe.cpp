// PROBE.EXE: the real-mode platform's own check under DOSBox. It runs the
// platform's services one after another and prints what they gave, so that
// tests/dos compares the output with what the host build gives for the same.
#include <cstring>

#include "platform/format.h"
#include "platform/program.h"

namespace platform {

const char PROGRAM_NAME[] = "PROBE";

[[noreturn]] void runProgram(Machine& m) {
    Dos& dos = m.dos;
    char line[64];
    int n = formatText(line, sizeof line, "args %u:", unsigned(dos.argCount()));
    dos.writeOut(std::string_view(line, std::size_t(n)));
    for (int i = 0; i < dos.argCount(); ++i) {
        dos.writeOut(" [");
        dos.writeOut(dos.arg(i));
        dos.writeOut("]");
    }
    dos.writeOut("\n");
    for (;;) {
        char piece[8];
        std::size_t length = 0;
        LineStatus status = dos.readLine(piece, sizeof piece, length);
        if (status == LineStatus::EndOfInput) {
            dos.writeOut("end of input\n");
            break;
        }
        dos.writeOut(status == LineStatus::Piece ? "piece <" : "line <");
        dos.writeOut(std::string_view(piece, length));
        dos.writeOut(">\n");
    }
    void* a = dos.heapAlloc(100);
    void* b = dos.heapAlloc(30000);
    void* c = dos.heapAlloc(60000);
    n = formatText(line, sizeof line, "heap %u %u %u\n", unsigned(a != nullptr),
                   unsigned(b != nullptr), unsigned(c != nullptr));
    dos.writeOut(std::string_view(line, std::size_t(n)));
    uint16_t segments[4] = {};
    for (uint16_t& s : segments) {
        if (dos.allocBlock(32768, s) != 0) {
            dos.writeOut("no block\n");
            dos.exit(3);
        }
    }
    uint8_t bytes[16];
    for (int i = 0; i < 4; ++i) {
        std::memset(bytes, 'A' + i, sizeof bytes);
        dos.copyToBlock(RealAddress{segments[i], 0x7FF0}, bytes, sizeof bytes);
    }
    for (int i = 3; i >= 0; --i) {
        dos.copyFromBlock(RealAddress{segments[i], 0x7FF8}, bytes, 4);
        dos.writeOut(std::string_view(reinterpret_cast<char*>(bytes), 4));
    }
    dos.writeOut("\n");
    dos.writeErr("to stderr\n");
    dos.exit(dos.argCount() > 1 ? 42 : 0);
    __builtin_unreachable();
}

}  // namespace platform
