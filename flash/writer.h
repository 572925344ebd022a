// The state of one ZIRL run: the parsed command line, the loaded image, the
// two page buffers and the chipset values saved for the write. One record
// per run, so a test can make a fresh one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/dos.h"
#include "platform/hardware.h"

namespace flash {

constexpr uint32_t PAGE_SIZE = 128;
constexpr uint32_t STORE_BLOCK_SIZE = 32768;
constexpr uint32_t STORE_BLOCK_COUNT = 4;
constexpr uint32_t MAX_IMAGE_PAGES = STORE_BLOCK_COUNT * STORE_BLOCK_SIZE / PAGE_SIZE;
constexpr uint32_t MAX_IMAGE_BYTES = MAX_IMAGE_PAGES * PAGE_SIZE;  // 128 KB
constexpr std::size_t IMAGE_NAME_MAX = 80;

// The lowest physical address ZIRL writes, and the first above what it writes.
constexpr uint32_t BIOS_AREA_SEGMENT = 0x8000;
constexpr uint64_t MEMORY_END = 0x100000;

struct WriterArgs {
    uint32_t targetSegment = 0;
    uint32_t targetOffset = 0;
    // The first IMAGE_NAME_MAX characters of the name, terminated.
    char imageName[IMAGE_NAME_MAX + 1] = {};
    std::size_t imageNameLength = 0;
    bool rebootRequested = false;

    std::string_view image() const { return std::string_view(imageName, imageNameLength); }
};

// The image in four DOS memory blocks, reached by segment only; the byte at
// image offset x is in block x / STORE_BLOCK_SIZE at x % STORE_BLOCK_SIZE.
struct ImageStore {
    std::array<uint16_t, STORE_BLOCK_COUNT> segments{};
    uint32_t pageCount = 0;
    uint32_t checksum = 0;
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
