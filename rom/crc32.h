// CRC-32 as every PC's tools give it: reflected polynomial EDB88320h,
// initial value FFFFFFFFh, final XOR FFFFFFFFh. Freestanding, with one table
// of 256 entries made by the compiler, so that the card's programs and the
// simulated card's file share the one definition.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rom {

constexpr uint32_t CRC32_POLYNOMIAL = 0xEDB88320;

struct Crc32Table {
    uint32_t entry[256];
};

constexpr Crc32Table makeCrc32Table() {
    Crc32Table table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1) != 0 ? CRC32_POLYNOMIAL ^ (c >> 1) : c >> 1;
        }
        table.entry[i] = c;
    }
    return table;
}

inline constexpr Crc32Table CRC32_TABLE = makeCrc32Table();

// The CRC-32 of `size` bytes, continued from `crc`, the CRC-32 of the bytes
// before them (0 for none): crc32(b, n) == crc32(b + k, n - k, crc32(b, k)).
constexpr uint32_t crc32(const uint8_t* bytes, std::size_t size, uint32_t crc = 0) {
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) {
        crc = CRC32_TABLE.entry[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

}  // namespace rom
