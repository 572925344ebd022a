// Memory outside the program's data segment, reached by segment: the PSP,
// DOS memory blocks, the ROM and the card's memory. gcc's code keeps DS, ES
// and SS on the data segment and never uses FS, so these load FS and leave
// the others alone.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::far {

// One byte access each, never merged or left out.
inline uint8_t readByte(uint16_t segment, uint16_t offset) {
    uint8_t value;
    asm volatile(
        "mov %w[segment], %%fs\n\t"
        "movb %%fs:(%[offset]), %[value]"
        : [value] "=q"(value)
        : [segment] "r"(segment), [offset] "r"(uint32_t{offset})
        : "memory");
    return value;
}

inline void writeByte(uint16_t segment, uint16_t offset, uint8_t value) {
    asm volatile(
        "mov %w[segment], %%fs\n\t"
        "movb %[value], %%fs:(%[offset])"
        :
        : [segment] "r"(segment), [offset] "r"(uint32_t{offset}), [value] "q"(value)
        : "memory");
}

// `size` bytes from segment:offset into the data segment; the range must
// not pass the end of the segment.
inline void copyIn(uint16_t segment, uint16_t offset, uint8_t* to, std::size_t size) {
    uint32_t from = offset;
    uint32_t count = uint32_t(size);
    asm volatile(
        "mov %w[segment], %%fs\n\t"
        "rep movsb %%fs:(%%esi), %%es:(%%edi)"
        : "+S"(from), "+D"(to), "+c"(count)
        : [segment] "r"(segment)
        : "memory");
}

// `size` bytes of the data segment out to segment:offset.
inline void copyOut(const uint8_t* from, uint16_t segment, uint16_t offset, std::size_t size) {
    uint32_t to = offset;
    uint32_t count = uint32_t(size);
    asm volatile(
        "pushl %%es\n\t"
        "mov %w[segment], %%es\n\t"
        "rep movsb (%%esi), %%es:(%%edi)\n\t"
        "popl %%es"
        : "+S"(from), "+D"(to), "+c"(count)
        : [segment] "r"(segment)
        : "memory");
}

}  // namespace platform::far
