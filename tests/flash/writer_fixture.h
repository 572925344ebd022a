// A fresh ZIRL run over the in-memory DOS and the recording hardware, and
// the pieces of expected hardware sequences that the tests share.
#pragma once

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "flash/writer.h"
#include "recording_hardware.h"
#include "support/fake_dos.h"

namespace flash_test {

using Lines = std::vector<std::string>;

// How a run ended: the exit code, or STOPPED when the test's hardware stop
// took it out of the completion signal.
constexpr int STOPPED = -1;

inline int runUntilEnd(const std::function<void()>& body) {
    try {
        body();
    } catch (const testing_support::ProgramExit& e) {
        return e.code;
    } catch (const HardwareStop&) {
        return STOPPED;
    }
    return -2;  // returned, which none of ZIRL's run steps does
}

struct WriterRun {
    testing_support::FakeDos dos;
    RecordingHardware hw;
    flash::FlashWriter run{dos, hw};

    // Puts `bytes` into the image store as a loaded image at `start`.
    void loadBytes(const std::vector<uint8_t>& bytes, uint32_t start) {
        for (uint16_t& segment : run.image.segments) {
            dos.allocBlock(flash::STORE_BLOCK_SIZE, segment);
        }
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            dos.block(run.image.segments[i / flash::STORE_BLOCK_SIZE])
                .at(i % flash::STORE_BLOCK_SIZE) = bytes[i];
        }
        run.image.pageCount = uint32_t(bytes.size() / flash::PAGE_SIZE);
        run.startAddress = start;
    }
};

// Arguments as the command line would set them.
inline flash::WriterArgs writerArgs(uint32_t segment, uint32_t offset, std::string_view name,
                                    bool reboot = false) {
    flash::WriterArgs args;
    args.targetSegment = segment;
    args.targetOffset = offset;
    args.imageNameLength = std::min(name.size(), flash::IMAGE_NAME_MAX);
    name.copy(args.imageName, args.imageNameLength);
    args.rebootRequested = reboot;
    return args;
}

inline std::string hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// What `beep (divisor, delay)` does as the hardware sees it, with port 61h
// reading `gate` before: the tone, the bus delay's delay + 1 rounds of 1920
// reads of port 40h, and silence.
inline Lines beepLines(uint16_t divisor, uint32_t delay, uint8_t gate = 0x00) {
    const uint32_t rounds = delay + 1;
    return {"out 043 B6",
            "out 042 " + hex(divisor & 0xFF, 2),
            "out 042 " + hex(divisor >> 8, 2),
            "in 061 -> " + hex(gate, 2),
            "out 061 " + hex(gate | 3, 2),
            "in 040 -> 00 x" + std::to_string(rounds * 1920),
            "in 061 -> " + hex(gate | 3, 2),
            "out 061 " + hex(gate & 0xFC, 2)};
}

// The page-write command and the 128 data writes of one page.
inline Lines pageWriteLines(uint32_t commandBase, uint32_t pageBase,
                            const std::vector<uint8_t>& page) {
    Lines lines{"wr " + hex(commandBase + 0x5555, 5) + " AA",
                "wr " + hex(commandBase + 0x2AAA, 5) + " 55",
                "wr " + hex(commandBase + 0x5555, 5) + " A0"};
    for (uint32_t j = 0; j < 128; ++j) {
        lines.push_back("wr " + hex(pageBase + j, 5) + " " + hex(page.at(j), 2));
    }
    return lines;
}

// The read-back of a page that holds `page`: its 128 bytes in order.
inline Lines readBackLines(uint32_t pageBase, const std::vector<uint8_t>& page) {
    Lines lines;
    for (uint32_t j = 0; j < 128; ++j) {
        lines.push_back("rd " + hex(pageBase + j, 5) + " -> " + hex(page.at(j), 2));
    }
    return lines;
}

inline Lines& operator+=(Lines& to, const Lines& more) {
    to.insert(to.end(), more.begin(), more.end());
    return to;
}

}  // namespace flash_test
