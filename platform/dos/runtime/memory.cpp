// Byte loops on purpose: the card's code is small and these copy a few
// kilobytes at most (the text reads are filtered in platform/dos_text, and
// memchr only looks for the command tail's CR). The build turns off gcc's
// loop-to-library-call pattern for this file, or memcpy would call itself.
#include "platform/dos/runtime/memory.h"

#include <cstdint>

namespace dosrt {

void* copyBytes(void* to, const void* from, std::size_t size) {
    auto* d = static_cast<unsigned char*>(to);
    const auto* s = static_cast<const unsigned char*>(from);
    for (std::size_t i = 0; i < size; ++i) {
        d[i] = s[i];
    }
    return to;
}

void* moveBytes(void* to, const void* from, std::size_t size) {
    auto* d = static_cast<unsigned char*>(to);
    const auto* s = static_cast<const unsigned char*>(from);
    // Overlapping with the source ahead: copy from the end, so no byte is
    // overwritten before it is read.
    if (reinterpret_cast<std::uintptr_t>(d) > reinterpret_cast<std::uintptr_t>(s)) {
        while (size > 0) {
            --size;
            d[size] = s[size];
        }
        return to;
    }
    return copyBytes(to, from, size);
}

void* fillBytes(void* to, int value, std::size_t size) {
    auto* d = static_cast<unsigned char*>(to);
    for (std::size_t i = 0; i < size; ++i) {
        d[i] = static_cast<unsigned char>(value);
    }
    return to;
}

int compareBytes(const void* a, const void* b, std::size_t size) {
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    for (std::size_t i = 0; i < size; ++i) {
        if (x[i] != y[i]) {
            return x[i] < y[i] ? -1 : 1;
        }
    }
    return 0;
}

const void* findByte(const void* from, int value, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(from);
    const auto wanted = static_cast<unsigned char>(value);
    for (std::size_t i = 0; i < size; ++i) {
        if (p[i] == wanted) {
            return p + i;
        }
    }
    return nullptr;
}

std::size_t stringLength(const char* text) {
    std::size_t n = 0;
    while (text[n] != '\0') {
        ++n;
    }
    return n;
}

std::size_t stringLengthMax(const char* text, std::size_t limit) {
    std::size_t n = 0;
    while (n < limit && text[n] != '\0') {
        ++n;
    }
    return n;
}

}  // namespace dosrt
