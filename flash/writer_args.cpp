/*
 * Turns the command line into run.args and prints the usage text and banner. parseWriterArgs must
 * succeed before targetAddress means anything, since that computes from the stored segment and
 * offset.
 */
#include "flash/writer_args.h"

#include <cstring>

#include "flash/messages.h"

namespace flash {

namespace {

std::string_view argOrEmpty(const platform::Dos& dos, int index) {
    return index < dos.argCount() ? dos.arg(index) : std::string_view{};
}

}  // namespace

uint64_t targetAddress(const WriterArgs& args) {
    return physicalAddress(args.targetSegment, args.targetOffset);
}

bool parseWriterArgs(FlashWriter& run) {
    WriterArgs& args = run.args;
    args.rebootRequested = false;
    // Checked before the addresses, so a command line without a file name gets the usage text even
    // when its address is bad.
    std::string_view name = argOrEmpty(run.dos, 3);
    if (name.empty()) {
        return false;
    }
    parseTarget(run.dos, argOrEmpty(run.dos, 1), argOrEmpty(run.dos, 2), args.targetSegment,
                args.targetOffset);
    // A longer name is cut to 80 characters; the array has one more for the terminator.
    args.imageNameLength = name.size() < IMAGE_NAME_MAX ? name.size() : IMAGE_NAME_MAX;
    std::memcpy(args.imageName, name.data(), args.imageNameLength);
    args.imageName[args.imageNameLength] = '\0';
    std::string_view reboot = argOrEmpty(run.dos, 4);
    args.rebootRequested = !reboot.empty() && (reboot[0] == 'R' || reboot[0] == 'r');
    return true;
}

void printUsage(platform::Dos& dos) {
    dos.writeOut(USAGE_TEXT);
    endRun(dos, EXIT_ERROR);
}

void printWriterBanner(platform::Dos& dos) {
    dos.writeOut(BANNER_TEXT);
}

}  // namespace flash
