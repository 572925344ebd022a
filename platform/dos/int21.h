// DOS's services through INT 21h, one small inline wrapper each, for the
// functions the card's build uses and no others: 25h set vector, 3Dh open
// (read-only), 3Eh close, 3Fh read, 40h write, 41h delete, 42h seek,
// 48h allocate, 4Ah resize, 4Ch exit, 56h rename, 5Bh create new, 68h
// commit. Each returns 0, or DOS's error code when DOS sets
// the carry flag. DOS keeps every register it does not answer in.
#pragma once

#include <cstdint>

namespace platform::int21 {

inline int write(uint16_t handle, const void* data, uint16_t size, uint16_t& written) {
    uint16_t ax = 0x4000;
    bool failed;
    asm volatile("int $0x21"
                 : "=@ccc"(failed), "+a"(ax)
                 : "b"(handle), "c"(size), "d"(data)
                 : "memory");
    written = failed ? 0 : ax;
    return failed ? ax : 0;
}

inline int read(uint16_t handle, void* data, uint16_t size, uint16_t& got) {
    uint16_t ax = 0x3F00;
    bool failed;
    asm volatile("int $0x21"
                 : "=@ccc"(failed), "+a"(ax)
                 : "b"(handle), "c"(size), "d"(data)
                 : "memory");
    got = failed ? 0 : ax;
    return failed ? ax : 0;
}

// `name` is a 0-terminated path in the data segment.
inline int openForReading(const char* name, uint16_t& handle) {
    uint16_t ax = 0x3D00;
    bool failed;
    asm volatile("int $0x21" : "=@ccc"(failed), "+a"(ax) : "d"(name) : "memory");
    handle = ax;
    return failed ? ax : 0;
}

// A new file `name` (0-terminated, in the data segment) with no attributes,
// open for reading and writing; fails with 50h when the name exists.
inline int createNew(const char* name, uint16_t& handle) {
    uint16_t ax = 0x5B00;
    bool failed;
    asm volatile("int $0x21" : "=@ccc"(failed), "+a"(ax) : "c"(uint16_t(0)), "d"(name) : "memory");
    handle = ax;
    return failed ? ax : 0;
}

// The file's buffers and directory entry written to the disk.
inline int commit(uint16_t handle) {
    uint16_t ax = 0x6800;
    bool failed;
    asm volatile("int $0x21" : "=@ccc"(failed), "+a"(ax) : "b"(handle) : "memory");
    return failed ? ax : 0;
}

// Renames `from` to `to` (both in the data segment, ES:DI the new name);
// fails when `to` exists.
inline int rename(const char* from, const char* to) {
    uint16_t ax = 0x5600;
    bool failed;
    asm volatile(
        "pushl %%es\n\t"
        "pushl %%ds\n\t"
        "popl %%es\n\t"
        "int $0x21\n\t"
        "popl %%es"
        : "=@ccc"(failed), "+a"(ax)
        : "d"(from), "D"(to)
        : "memory");
    return failed ? ax : 0;
}

inline int remove(const char* name) {
    uint16_t ax = 0x4100;
    bool failed;
    asm volatile("int $0x21" : "=@ccc"(failed), "+a"(ax) : "d"(name) : "memory");
    return failed ? ax : 0;
}

inline int close(uint16_t handle) {
    uint16_t ax = 0x3E00;
    bool failed;
    asm volatile("int $0x21" : "=@ccc"(failed), "+a"(ax) : "b"(handle) : "memory");
    return failed ? ax : 0;
}

enum SeekFrom : uint8_t { SEEK_FROM_START = 0, SEEK_FROM_HERE = 1, SEEK_FROM_END = 2 };

// Moves the file's position by `distance` from `from`; `position` is the new
// position from the start.
inline int seek(uint16_t handle, SeekFrom from, uint32_t distance, uint32_t& position) {
    uint16_t ax = uint16_t(0x4200 | from);
    uint16_t dx = uint16_t(distance);
    bool failed;
    asm volatile("int $0x21"
                 : "=@ccc"(failed), "+a"(ax), "+d"(dx)
                 : "b"(handle), "c"(uint16_t(distance >> 16))
                 : "memory");
    position = (uint32_t{dx} << 16) | ax;
    return failed ? ax : 0;
}

// A block of `paragraphs` 16-byte paragraphs; its segment in `segment`.
inline int allocate(uint16_t paragraphs, uint16_t& segment) {
    uint16_t ax = 0x4800;
    uint16_t bx = paragraphs;
    bool failed;
    asm volatile("int $0x21" : "=@ccc"(failed), "+a"(ax), "+b"(bx) : : "memory");
    segment = ax;
    return failed ? ax : 0;
}

// Makes the block at `segment` `paragraphs` long, or fails and leaves it.
inline int resize(uint16_t segment, uint16_t paragraphs) {
    uint16_t ax = 0x4A00;
    uint16_t bx = paragraphs;
    bool failed;
    asm volatile(
        "pushl %%es\n\t"
        "mov %[segment], %%es\n\t"
        "int $0x21\n\t"
        "popl %%es"
        : "=@ccc"(failed), "+a"(ax), "+b"(bx)
        : [segment] "r"(segment)
        : "memory");
    return failed ? ax : 0;
}

// Points interrupt `vector` at `handler`, an offset in the code segment.
inline void setVector(uint8_t vector, uint16_t handler) {
    uint16_t ax = uint16_t(0x2500 | vector);
    asm volatile(
        "pushl %%ds\n\t"
        "pushl %%cs\n\t"
        "popl %%ds\n\t"
        "int $0x21\n\t"
        "popl %%ds"
        : "+a"(ax)
        : "d"(handler)
        : "memory");
}

[[noreturn]] inline void exit(uint8_t code) {
    asm volatile("int $0x21" : : "a"(uint16_t(0x4C00 | code)) : "memory");
    __builtin_unreachable();
}

}  // namespace platform::int21
