#include "flash/writer_args.h"

#include <cstring>

#include "flash/messages.h"

namespace flash {

namespace {

constexpr std::string_view HEX_DIGITS = "0123456789ABCDEF";

// Argument errors carry no BEL: they come before anything is touched.
[[noreturn]] void failArgument(platform::Dos& dos, std::string_view message) {
    dos.writeOut("\n");
    dos.writeOut(message);
    dos.writeOut("\n");
    endRun(dos, EXIT_ERROR);
}

std::string_view argOrEmpty(const platform::Dos& dos, int index) {
    return index < dos.argCount() ? dos.arg(index) : std::string_view{};
}

}  // namespace

int parseHexValue(std::string_view text, uint32_t& value) {
    int result = 0;
    value = 0;
    for (char c : text) {
        // Shifting in 32 bits lets a ninth digit push out the first.
        value <<= 4;
        if (c >= 'a' && c <= 'z') {
            c = char(c - 'a' + 'A');
        }
        std::size_t digit = HEX_DIGITS.find(c);
        if (digit == std::string_view::npos) {
            result = -1;
            continue;
        }
        value += uint32_t(digit);
    }
    return result;
}

uint64_t targetAddress(const WriterArgs& args) {
    return uint64_t{args.targetSegment} * 16 + args.targetOffset;
}

bool parseWriterArgs(FlashWriter& run) {
    WriterArgs& args = run.args;
    args.rebootRequested = false;
    std::string_view name = argOrEmpty(run.dos, 3);
    if (name.empty()) {
        return false;
    }
    if (parseHexValue(argOrEmpty(run.dos, 1), args.targetSegment) != 0) {
        failArgument(run.dos, MSG_NOT_HEX);
    }
    // Taken as signed, so that segments from 80000000h up count as below.
    if (int32_t(args.targetSegment) < int32_t(BIOS_AREA_SEGMENT)) {
        failArgument(run.dos, MSG_NOT_BIOS_AREA);
    }
    if (parseHexValue(argOrEmpty(run.dos, 2), args.targetOffset) != 0) {
        failArgument(run.dos, MSG_NOT_HEX);
    }
    // A page of 128 bytes off the boundary would straddle two of the chip's
    // pages and be written rotated into the second: refuse it before
    // anything is touched rather than corrupt the BIOS.
    if (targetAddress(args) % PAGE_SIZE != 0) {
        failArgument(run.dos, MSG_NOT_ALIGNED);
    }
    args.imageNameLength = name.size() < IMAGE_NAME_MAX ? name.size() : IMAGE_NAME_MAX;
    std::memcpy(args.imageName, name.data(), args.imageNameLength);
    args.imageName[args.imageNameLength] = '\0';
    std::string_view reboot = argOrEmpty(run.dos, 4);
    args.rebootRequested = !reboot.empty() && (reboot[0] == 'R' || reboot[0] == 'r');
    return true;
}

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

void endRun(platform::Dos& dos, int code) {
    dos.exit(code);
    // The compiler can't see through the virtual call that DOS never returns
    // from its exit; should one ever return, stop here rather than run on.
    __builtin_trap();
}

void printUsage(platform::Dos& dos) {
    dos.writeOut(USAGE_TEXT);
    endRun(dos, EXIT_ERROR);
}

void printWriterBanner(platform::Dos& dos) {
    dos.writeOut(BANNER_TEXT);
}

void failWithBell(platform::Dos& dos, std::string_view message, std::string_view more) {
    dos.writeOut("\n\a");
    dos.writeOut(message);
    dos.writeOut(more);
    dos.writeOut("\n");
    endRun(dos, EXIT_ERROR);
}

}  // namespace flash
