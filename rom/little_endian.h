// Numbers kept little-endian in byte buffers: the setup service's request
// record, the card file and a DOS program's image and memory all store
// words and double words so, low byte first.
#pragma once

#include <cstdint>

namespace rom {

constexpr uint16_t getWord(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
constexpr void putWord(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
constexpr uint32_t getDword(const uint8_t* p) {
    return uint32_t{getWord(p)} | uint32_t{getWord(p + 2)} << 16;
}

}  // namespace rom
