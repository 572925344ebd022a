// The image store that ZIRL and Q24ROM share: four DOS memory blocks of
// 32 KB, filled from a file of 128-byte records with the bytes' sum, and
// the checks around it (the processor's mode, the I/O errors).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "flash/target_rules.h"
#include "platform/dos.h"
#include "platform/hardware.h"

namespace flash {

// The image in four DOS memory blocks, reached by segment only; the byte at
// image offset x is in block x / STORE_BLOCK_SIZE at x % STORE_BLOCK_SIZE.
struct ImageStore {
    std::array<uint16_t, STORE_BLOCK_COUNT> segments{};
    uint32_t pageCount = 0;
    uint32_t checksum = 0;
};

// The real-mode address of the store's byte at image offset `offset`; the
// bytes from there to the end of its block follow it.
rom::RealAddress imageAddress(const ImageStore& image, uint32_t offset);

// The four blocks; exit code 203 when DOS can't give them.
void allocateStore(platform::Dos& dos, ImageStore& image);

// Reads the open file `name` from its start into the store, at most
// `maxRecords` records (the size that was checked), summing the bytes into
// image.checksum and showing the progress every 8 KB; returns the number of
// records read. An I/O error ends the run with its number.
uint32_t readStoreBlocks(platform::Dos& dos, ImageStore& image, int handle, uint32_t maxRecords,
                         std::string_view name);

// An I/O error on the file `name` ends the run with its own number.
[[noreturn]] void failIo(platform::Dos& dos, int error, std::string_view name);
void checkIo(platform::Dos& dos, int error, std::string_view name);

// Ends the run (exit code 2) when the processor is in protected or
// virtual-8086 mode, as under a memory manager: there CLI, a CR0 write and
// WBINVD would trap and stop the machine in the middle of the work. Reads
// only the machine status word.
void checkRealMode(platform::Dos& dos, platform::Hardware& hw);

}  // namespace flash
