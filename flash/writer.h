// The state of one ZIRL run: the parsed command line, the loaded image, the
// two page buffers and the chipset values saved for the write. One record
// per run, so a test can make a fresh one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "flash/image_store.h"
#include "platform/dos.h"
#include "platform/hardware.h"

namespace flash {

constexpr std::size_t IMAGE_NAME_MAX = 80;

struct WriterArgs {
    uint32_t targetSegment = 0;
    uint32_t targetOffset = 0;
    // The first IMAGE_NAME_MAX characters of the name, terminated.
    char imageName[IMAGE_NAME_MAX + 1] = {};
    std::size_t imageNameLength = 0;
    bool rebootRequested = false;

    std::string_view image() const { return std::string_view(imageName, imageNameLength); }
};

using FlashPage = std::array<uint8_t, PAGE_SIZE>;

// Chipset registers 27h, 28h and 51h as found before the write.
struct ChipsetSnapshot {
    uint8_t reg27 = 0;
    uint8_t reg28 = 0;
    uint8_t reg51 = 0;
};

struct FlashWriter {
    FlashWriter(platform::Dos& dosIn, platform::Hardware& hwIn) : dos(dosIn), hw(hwIn) {}

    platform::Dos& dos;
    platform::Hardware& hw;
    WriterArgs args;
    ImageStore image;
    FlashPage sourcePage{};
    FlashPage chipPage{};
    ChipsetSnapshot chipset;
    // Segment x 16 + offset, exact: the arguments can reach beyond 32 bits.
    uint64_t startAddress = 0;
};

// The whole run: arguments, banner, signature, image, write. Never returns.
[[noreturn]] void runFlashWriter(FlashWriter& run);

}  // namespace flash
