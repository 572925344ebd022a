#include "platform/dos/runtime/arith64.h"

namespace dosrt {

uint64_t divide64(uint64_t dividend, uint64_t divisor, uint64_t& remainder) {
    // Both halves small: one 32-bit division, which the processor does.
    if ((dividend >> 32) == 0 && (divisor >> 32) == 0 && divisor != 0) {
        auto n = uint32_t(dividend);
        auto d = uint32_t(divisor);
        remainder = n % d;
        return n / d;
    }
    // Long division a bit at a time, with shifts, compares and subtractions
    // only, none of which needs a helper.
    uint64_t quotient = 0;
    uint64_t rest = 0;
    for (int bit = 63; bit >= 0; --bit) {
        // The rest never exceeds the dividend's bits from 63 down to `bit`,
        // so the shift loses nothing.
        rest = (rest << 1) | ((dividend >> bit) & 1);
        if (rest >= divisor) {
            rest -= divisor;
            quotient |= uint64_t{1} << bit;
        }
    }
    remainder = rest;
    return quotient;
}

int trailingZeros64(uint64_t value) {
    auto low = uint32_t(value);
    if (low != 0) {
        return __builtin_ctz(low);
    }
    auto high = uint32_t(value >> 32);
    return high != 0 ? 32 + __builtin_ctz(high) : 64;
}

}  // namespace dosrt
