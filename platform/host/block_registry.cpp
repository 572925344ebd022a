// The block registry: real-mode addresses for the host's blocks, and the
// lookup from an address back to the bytes.
#include "platform/host/block_registry.h"

#include <cstdint>

namespace platform {

namespace {

rom::RealAddress realAddressOf(uint32_t physical) {
    return rom::RealAddress{uint16_t(physical >> 4), uint16_t(physical & 15)};
}

bool contains(const BlockRegistry::Block& b, uintptr_t p, std::size_t size) {
    uintptr_t start = reinterpret_cast<uintptr_t>(b.bytes);
    return p >= start && p - start <= b.size && size <= b.size - (p - start);
}

bool holds(const BlockRegistry::Block& b, uint32_t physical) {
    return physical >= b.physical && physical - b.physical < b.size;
}

void noteHit(BlockRegistry& registry, std::size_t i) {
    registry.lastHit = i;
    registry.recent = registry.blocks[i];
}

}  // namespace

rom::RealAddress registerBlock(BlockRegistry& registry, const void* block, std::size_t size) {
    uintptr_t p = reinterpret_cast<uintptr_t>(block);
    auto& blocks = registry.blocks;
    if (registry.lastHit < blocks.size() && contains(blocks[registry.lastHit], p, size)) {
        const auto& b = blocks[registry.lastHit];
        return realAddressOf(b.physical + uint32_t(p - reinterpret_cast<uintptr_t>(b.bytes)));
    }
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (contains(blocks[i], p, size)) {
            noteHit(registry, i);
            return realAddressOf(blocks[i].physical +
                                 uint32_t(p - reinterpret_cast<uintptr_t>(blocks[i].bytes)));
        }
    }
    // A new block, on paragraphs of its own. The ROM writes into the blocks
    // it is given (the request's status), so the registry holds them writable.
    uint32_t paragraphs = uint32_t((size + 15) / 16);
    if (size > registry.areaEnd || registry.nextPhysical + paragraphs * 16 > registry.areaEnd) {
        return rom::RealAddress{0, 0};  // conventional memory is full: an address of nothing
    }
    blocks.push_back(BlockRegistry::Block{static_cast<uint8_t*>(const_cast<void*>(block)), size,
                                          registry.nextPhysical});
    registry.nextPhysical += (paragraphs == 0 ? 1 : paragraphs) * 16;
    noteHit(registry, blocks.size() - 1);
    return realAddressOf(blocks.back().physical);
}

// Out of line: the inline fast path stays short.
[[gnu::noinline]] card::MemoryWindow findAddress(BlockRegistry& registry, uint32_t physical) {
    auto& blocks = registry.blocks;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (holds(blocks[i], physical)) {
            noteHit(registry, i);
            const auto& b = blocks[i];
            uint32_t at = physical - b.physical;
            return card::MemoryWindow{b.bytes + at, b.size - at};
        }
    }
    return {};
}

}  // namespace platform
