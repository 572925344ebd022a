// 64-bit arithmetic that gcc leaves to library helpers on a 32-bit target.
// The host's libgcc is 32-bit-mode code and runs wrongly in real mode, so the
// card's build carries these, built with -m16 (runtime/c_library.cpp names
// them as gcc expects).
#pragma once

#include <cstdint>

namespace dosrt {

// Quotient of `dividend` / `divisor`, the remainder in `remainder`. A divisor
// of 0 gives a quotient of all ones and the dividend as the remainder.
uint64_t divide64(uint64_t dividend, uint64_t divisor, uint64_t& remainder);
// The number of trailing zero bits; 64 for 0.
int trailingZeros64(uint64_t value);

}  // namespace dosrt
