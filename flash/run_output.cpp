#include "flash/run_output.h"

#include "flash/shared_messages.h"
#include "platform/format.h"

namespace flash {

namespace {

constexpr std::string_view HEX_DIGITS = "0123456789ABCDEF";

}  // namespace

void printHex(platform::Dos& dos, uint32_t value, int digits) {
    char text[8];
    if (digits < 1 || digits > int(sizeof text)) {
        return;
    }
    for (int i = digits - 1; i >= 0; --i) {
        text[i] = HEX_DIGITS[value & 0xF];
        value >>= 4;
    }
    dos.writeOut(std::string_view(text, std::size_t(digits)));
}

void writeNumber(platform::Dos& dos, unsigned long value) {
    char text[24];
    std::size_t length = std::size_t(platform::formatText(text, sizeof text, "%lu", value));
    dos.writeOut(std::string_view(text, length));
}

void endRun(platform::Dos& dos, int code) {
    dos.exit(code);
    // The compiler can't see through the virtual call that DOS never returns
    // from its exit; should one ever return, stop here rather than run on.
    __builtin_trap();
}

// Argument errors carry no BEL: they come before anything is touched.
void failArgument(platform::Dos& dos, std::string_view message) {
    dos.writeOut("\n");
    dos.writeOut(message);
    dos.writeOut("\n");
    endRun(dos, EXIT_ERROR);
}

void failWithBell(platform::Dos& dos, std::string_view message, std::string_view more,
                  std::string_view last) {
    dos.writeOut("\n\a");
    dos.writeOut(message);
    dos.writeOut(more);
    dos.writeOut(last);
    dos.writeOut("\n");
    endRun(dos, EXIT_ERROR);
}

}  // namespace flash
