#include "platform/dos/runtime/heap.h"

namespace dosrt {

namespace {

// In front of each block: its size with the header, and whether it is taken.
struct BlockHeader {
    uint32_t size;
    uint32_t used;
};
static_assert(sizeof(BlockHeader) == HEAP_ALIGN);

std::uintptr_t alignUp(std::uintptr_t value) {
    return (value + HEAP_ALIGN - 1) & ~std::uintptr_t(HEAP_ALIGN - 1);
}

BlockHeader* headerAt(std::uintptr_t address) {
    return reinterpret_cast<BlockHeader*>(address);
}

// Joins the free blocks that follow a free block into it.
void joinFree(const Heap& heap, std::uintptr_t at) {
    BlockHeader* block = headerAt(at);
    std::uintptr_t next = at + block->size;
    while (next < heap.end && headerAt(next)->used == 0) {
        block->size += headerAt(next)->size;
        next = at + block->size;
    }
}

// Takes `need` bytes of the free block at `at`; a rest large enough for a
// block of its own stays free.
void* take(std::uintptr_t at, std::size_t need) {
    BlockHeader* block = headerAt(at);
    if (block->size - need >= 2 * HEAP_ALIGN) {
        BlockHeader* rest = headerAt(at + need);
        rest->size = uint32_t(block->size - need);
        rest->used = 0;
        block->size = uint32_t(need);
    }
    block->used = 1;
    return reinterpret_cast<void*>(at + sizeof(BlockHeader));
}

}  // namespace

void heapInit(Heap& heap, void* start, void* end, void* limit, HeapGrow grow, void* context) {
    heap.start = alignUp(reinterpret_cast<std::uintptr_t>(start));
    heap.limit = reinterpret_cast<std::uintptr_t>(limit) & ~std::uintptr_t(HEAP_ALIGN - 1);
    heap.end = heap.start;
    heap.grow = grow;
    heap.context = context;
    // What the arena has already is one free block, if it holds one.
    auto had = reinterpret_cast<std::uintptr_t>(end) & ~std::uintptr_t(HEAP_ALIGN - 1);
    if (had > heap.limit) {
        had = heap.limit;
    }
    if (had >= heap.start + 2 * HEAP_ALIGN) {
        headerAt(heap.start)->size = uint32_t(had - heap.start);
        headerAt(heap.start)->used = 0;
        heap.end = had;
    }
}

void* heapAllocate(Heap& heap, std::size_t bytes) {
    if (heap.limit <= heap.start || bytes > heap.limit - heap.start) {
        return nullptr;
    }
    // Even a block of 0 bytes has a byte of its own, so that its address
    // is no other block's.
    std::size_t need = alignUp((bytes == 0 ? 1 : bytes) + sizeof(BlockHeader));
    std::uintptr_t last = 0;  // the free block at the end of the arena, if any
    for (std::uintptr_t at = heap.start; at < heap.end; at += headerAt(at)->size) {
        if (headerAt(at)->used != 0) {
            continue;
        }
        joinFree(heap, at);
        if (headerAt(at)->size >= need) {
            return take(at, need);
        }
        if (at + headerAt(at)->size == heap.end) {
            last = at;
        }
    }
    // Nothing fits: grow the arena at its end, taking in a free block there.
    std::uintptr_t at = last != 0 ? last : heap.end;
    if (need > heap.limit - at) {
        return nullptr;
    }
    std::uintptr_t newEnd = at + need;
    if (heap.grow != nullptr && heap.grow(heap.context, newEnd) != 0) {
        return nullptr;
    }
    headerAt(at)->size = uint32_t(need);
    headerAt(at)->used = 0;
    heap.end = newEnd;
    return take(at, need);
}

void heapRelease(Heap& heap, void* block) {
    if (block == nullptr) {
        return;
    }
    std::uintptr_t at = reinterpret_cast<std::uintptr_t>(block) - sizeof(BlockHeader);
    headerAt(at)->used = 0;
    joinFree(heap, at);
}

}  // namespace dosrt
