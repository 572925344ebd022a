// The real-mode addresses of a program's blocks on the host: a program hands
// the ROM host memory, and the ROM sees it at a segment:offset address. The
// host run keeps one registry; a harness that runs a program against the
// simulated card without the host run (the fuzz targets) keeps its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "card/setup_service.h"
#include "rom/addresses.h"

namespace platform {

// The real-mode addresses of the blocks a program hands to the ROM, in a
// made-up conventional-memory area from segment 1000h. Each block starts on
// a paragraph of its own and never overlaps another. The setup service sees
// the program's memory through it.
struct BlockRegistry final : card::ProgramMemory {
    struct Block {
        uint8_t* bytes;
        std::size_t size;
        uint32_t physical;  // where the block starts
    };
    std::vector<Block> blocks;
    uint32_t nextPhysical = 0x10000;
    // The area ends where the DOS memory blocks begin: they are given out
    // from the top of conventional memory down.
    uint32_t areaEnd = 0xA0000;
    std::size_t lastHit = 0;      // most lookups ask for the block of the last one
    Block recent{nullptr, 0, 0};  // a copy of blocks[lastHit], none at first

    card::MemoryWindow resolve(rom::RealAddress address) override;
};

rom::RealAddress registerBlock(BlockRegistry& registry, const void* block, std::size_t size);
// The search behind resolveAddress when the last hit misses.
card::MemoryWindow findAddress(BlockRegistry& registry, uint32_t physical);

// Inline: every setup-service call resolves its request here, and nearly
// always in the last block.
inline card::MemoryWindow resolveAddress(BlockRegistry& registry, rom::RealAddress address) {
    uint32_t physical = address.physical().value;
    const BlockRegistry::Block& b = registry.recent;
    uint32_t at = physical - b.physical;  // wraps to a huge value below the block
    if (at < b.size) [[likely]] {
        return card::MemoryWindow{b.bytes + at, b.size - at};
    }
    return findAddress(registry, physical);
}

inline card::MemoryWindow BlockRegistry::resolve(rom::RealAddress address) {
    return resolveAddress(*this, address);
}

}  // namespace platform
