// The program's heap: first fit over one arena that grows at its end on
// demand. In the card's build the arena is the top of the data segment,
// grown by asking DOS to enlarge the program's memory block; the host's
// tests run the same code over an array.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dosrt {

// Asks for the arena to reach `newEnd`; returns 0 when it does now.
using HeapGrow = int (*)(void* context, std::uintptr_t newEnd);

struct Heap {
    std::uintptr_t start = 0;  // first block
    std::uintptr_t end = 0;    // end of the arena as far as it has grown
    std::uintptr_t limit = 0;  // the arena never grows past this
    HeapGrow grow = nullptr;
    void* context = nullptr;
};

// Every block starts on this boundary; each has a header of this size.
constexpr std::size_t HEAP_ALIGN = 8;

// An empty heap over [start, limit), of which [start, end) is had already.
void heapInit(Heap& heap, void* start, void* end, void* limit, HeapGrow grow, void* context);
// A block of at least `bytes`, the first free one that fits; nullptr when
// neither a free block nor growth gives room.
void* heapAllocate(Heap& heap, std::size_t bytes);
// Returns a block from heapAllocate (nullptr is ignored).
void heapRelease(Heap& heap, void* block);

}  // namespace dosrt
