#include "flash/target_rules.h"

#include "flash/run_output.h"
#include "flash/shared_messages.h"

namespace flash {

namespace {

constexpr std::string_view HEX_DIGITS = "0123456789ABCDEF";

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

void parseTarget(platform::Dos& dos, std::string_view segmentText, std::string_view offsetText,
                 uint32_t& segment, uint32_t& offset) {
    if (parseHexValue(segmentText, segment) != 0) {
        failArgument(dos, MSG_NOT_HEX);
    }
    // Taken as signed, so that segments from 80000000h up count as below.
    if (int32_t(segment) < int32_t(BIOS_AREA_SEGMENT)) {
        failArgument(dos, MSG_NOT_BIOS_AREA);
    }
    if (parseHexValue(offsetText, offset) != 0) {
        failArgument(dos, MSG_NOT_HEX);
    }
    // A page of 128 bytes off the boundary would straddle two of the chip's
    // pages and be written rotated into the second: refuse it before
    // anything is touched rather than corrupt the BIOS.
    if (physicalAddress(segment, offset) % PAGE_SIZE != 0) {
        failArgument(dos, MSG_NOT_ALIGNED);
    }
}

void checkImageSize(platform::Dos& dos, uint32_t size, uint64_t start, std::string_view program) {
    if (size > MAX_IMAGE_BYTES) {
        failWithBell(dos, MSG_TOO_LARGE_BEFORE, program, MSG_TOO_LARGE_AFTER);
    }
    if (size % PAGE_SIZE != 0) {
        failWithBell(dos, MSG_NOT_RECORDS);
    }
    if (start + size > MEMORY_END) {
        failWithBell(dos, MSG_BEYOND_1M);
    }
}

}  // namespace flash
