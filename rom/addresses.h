// Address types of the card's real-mode world. A physical address, a
// segment:offset address and a chip address are different things; keeping
// them distinct types stops one from being passed where another is meant.
#pragma once

#include <cstdint>

namespace rom {

// A physical address below 100000h, as the bus sees it.
struct PhysAddress {
    uint32_t value = 0;
    friend constexpr bool operator==(PhysAddress, PhysAddress) = default;
};

// A real-mode segment:offset address, as the ROM and a DOS far pointer see it.
struct RealAddress {
    uint16_t segment = 0;
    uint16_t offset = 0;
    constexpr PhysAddress physical() const {
        return PhysAddress{uint32_t{segment} * 16u + uint32_t{offset}};
    }
    friend constexpr bool operator==(RealAddress, RealAddress) = default;
};

}  // namespace rom
