// The rules of a BIOS image's place and size that ZIRL and Q24ROM share: the
// target segment and offset as bare hex, the BIOS area and the 128-byte
// boundary, and the file's size against the store and the end of memory.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dos.h"

namespace flash {

constexpr uint32_t PAGE_SIZE = 128;
constexpr uint32_t STORE_BLOCK_SIZE = 32768;
constexpr uint32_t STORE_BLOCK_COUNT = 4;
constexpr uint32_t MAX_IMAGE_PAGES = STORE_BLOCK_COUNT * STORE_BLOCK_SIZE / PAGE_SIZE;
constexpr uint32_t MAX_IMAGE_BYTES = MAX_IMAGE_PAGES * PAGE_SIZE;  // 128 KB

// The lowest physical address ZIRL writes, and the first above what it writes.
constexpr uint32_t BIOS_AREA_SEGMENT = 0x8000;
constexpr uint64_t MEMORY_END = 0x100000;

// Bare hex digits, either case; 0 on success, -1 when a character is not a
// hex digit (the value of the digits is still computed).
int parseHexValue(std::string_view text, uint32_t& value);

// Segment x 16 + offset, exact: the arguments can reach beyond 32 bits.
constexpr uint64_t physicalAddress(uint32_t segment, uint32_t offset) {
    return uint64_t{segment} * 16 + offset;
}

// Reads the segment and the offset in that order, each checked as it is
// read (hex, then the BIOS area; hex, then the 128-byte boundary); the
// first that fails ends the run with its argument error.
void parseTarget(platform::Dos& dos, std::string_view segmentText, std::string_view offsetText,
                 uint32_t& segment, uint32_t& offset);

// A file of `size` bytes from `start`: at most 128 KB, whole records, and
// ending at or below FFFFFh; the first that fails ends the run with its
// message, the size limit naming `program`.
void checkImageSize(platform::Dos& dos, uint32_t size, uint64_t start, std::string_view program);

}  // namespace flash
