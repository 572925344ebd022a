// The real-mode runtime's portable pieces, run on the host: the same source
// files the card's build compiles with -m16.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/dos/runtime/arith64.h"
#include "platform/dos/runtime/heap.h"
#include "platform/dos/runtime/memory.h"

namespace {

using dosrt::compareBytes;
using dosrt::copyBytes;
using dosrt::fillBytes;
using dosrt::findByte;
using dosrt::moveBytes;

std::vector<uint8_t> counting(std::size_t size) {
    std::vector<uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = uint8_t(i * 7 + 1);
    }
    return bytes;
}

// moveBytes against memmove for every overlap: the source before, on and
// after the target, by 0 to 9 bytes, at odd and even starts, of every length.
TEST(DosRuntimeMemory, MoveMatchesMemmoveOnOverlappingUnalignedRanges) {
    for (std::size_t from = 0; from < 10; ++from) {
        for (std::size_t to = 0; to < 10; ++to) {
            for (std::size_t size = 0; size <= 21; ++size) {
                auto ours = counting(32);
                auto theirs = ours;
                void* r = moveBytes(ours.data() + 1 + to, ours.data() + 1 + from, size);
                std::memmove(theirs.data() + 1 + to, theirs.data() + 1 + from, size);
                ASSERT_EQ(ours, theirs) << "from " << from << " to " << to << " size " << size;
                ASSERT_EQ(r, ours.data() + 1 + to);
            }
        }
    }
}

TEST(DosRuntimeMemory, CopyAndFillTouchOnlyTheirRange) {
    auto bytes = counting(40);
    auto want = bytes;
    const auto source = counting(64);
    EXPECT_EQ(copyBytes(bytes.data() + 3, source.data() + 17, 13), bytes.data() + 3);
    std::memcpy(want.data() + 3, source.data() + 17, 13);
    EXPECT_EQ(bytes, want);
    // The value is taken as a byte, as memset takes it.
    EXPECT_EQ(fillBytes(bytes.data() + 5, 0x1A5, 9), bytes.data() + 5);
    std::memset(want.data() + 5, 0xA5, 9);
    EXPECT_EQ(bytes, want);
    copyBytes(bytes.data(), source.data(), 0);
    fillBytes(bytes.data(), 0, 0);
    EXPECT_EQ(bytes, want);
}

TEST(DosRuntimeMemory, CompareOrdersBytesAsUnsigned) {
    const uint8_t low[] = {1, 2, 0x7F, 9};
    const uint8_t high[] = {1, 2, 0x80, 0};
    EXPECT_LT(compareBytes(low, high, 4), 0);
    EXPECT_GT(compareBytes(high, low, 4), 0);
    EXPECT_EQ(compareBytes(low, high, 2), 0);
    EXPECT_EQ(compareBytes(low, high, 0), 0);
}

TEST(DosRuntimeMemory, FindAndLengthsStopAtTheirBounds) {
    const char text[] =
        "ab\xff"
        "cd\0ef";
    EXPECT_EQ(findByte(text, 'c', 7), text + 3);
    EXPECT_EQ(findByte(text, 0x1FF, 7), text + 2);  // the value as a byte
    EXPECT_EQ(findByte(text, 'c', 3), nullptr);     // beyond the range
    EXPECT_EQ(findByte(text, 'e', 7), text + 6);    // past a 0
    EXPECT_EQ(dosrt::stringLength(text), 5u);
    EXPECT_EQ(dosrt::stringLength(""), 0u);
    EXPECT_EQ(dosrt::stringLengthMax(text, 3), 3u);
    EXPECT_EQ(dosrt::stringLengthMax(text, 40), 5u);
    EXPECT_EQ(dosrt::stringLengthMax(text, 0), 0u);
}

// findByte: the byte at every offset
// of every length is found first, never one past the range, and the bytes
// that differ from it in one bit (or sit next to it) are never taken for it.
TEST(DosRuntimeMemory, FindTakesTheFirstByteAtEveryOffsetAndLength) {
    for (const unsigned char wanted : {0x00, 0x0D, 0x1A, 0x80, 0xFF}) {
        unsigned char bytes[40];
        for (std::size_t i = 0; i < sizeof bytes; ++i) {
            const unsigned char near[] = {uint8_t(wanted ^ 0x80), uint8_t(wanted ^ 0x01),
                                          uint8_t(wanted + 1), uint8_t(wanted - 1)};
            bytes[i] = near[i % 4];
        }
        for (std::size_t at = 0; at < sizeof bytes; ++at) {
            unsigned char text[sizeof bytes];
            std::memcpy(text, bytes, sizeof text);
            text[at] = wanted;
            if (at + 3 < sizeof text) {
                text[at + 3] = wanted;  // a second one: the first counts
            }
            for (std::size_t size = 0; size <= sizeof text; ++size) {
                EXPECT_EQ(findByte(text, wanted, size), at < size ? text + at : nullptr)
                    << int(wanted) << " at " << at << " in " << size;
            }
        }
    }
}

// 64-bit division against the host's for the classes where a shift-and-
// subtract loop goes wrong: divisors of 2^63 and up, one, equal operands,
// 32-bit halves, the largest values.
TEST(DosRuntimeArith64, DivisionMatchesTheHostsForEdgeClasses) {
    const uint64_t values[] = {0,
                               1,
                               2,
                               7,
                               0xFFFFFFFFu,
                               0x100000000ull,
                               0x123456789ABCDEFull,
                               0x7FFFFFFFFFFFFFFFull,
                               0x8000000000000000ull,
                               0x8000000000000001ull,
                               0xFFFFFFFFFFFFFFFEull,
                               0xFFFFFFFFFFFFFFFFull};
    for (uint64_t n : values) {
        for (uint64_t d : values) {
            if (d == 0) {
                continue;
            }
            uint64_t remainder = 0;
            ASSERT_EQ(dosrt::divide64(n, d, remainder), n / d) << n << " / " << d;
            ASSERT_EQ(remainder, n % d) << n << " % " << d;
        }
    }
    uint64_t remainder = 0;
    EXPECT_EQ(dosrt::divide64(5, 0, remainder), UINT64_MAX);
    EXPECT_EQ(remainder, 5u);
}

TEST(DosRuntimeArith64, TrailingZerosInBothHalves) {
    EXPECT_EQ(dosrt::trailingZeros64(1), 0);
    EXPECT_EQ(dosrt::trailingZeros64(0x80000000u), 31);
    EXPECT_EQ(dosrt::trailingZeros64(0x100000000ull), 32);
    EXPECT_EQ(dosrt::trailingZeros64(0x8000000000000000ull), 63);
    EXPECT_EQ(dosrt::trailingZeros64(0xF000000000000100ull), 8);
    EXPECT_EQ(dosrt::trailingZeros64(0), 64);
}

// A heap over an array whose arena grows on demand up to a bound, as the
// data segment grows with DOS's resize.
class DosRuntimeHeap : public ::testing::Test {
  protected:
    static constexpr std::size_t ARENA = 4096;
    alignas(16) uint8_t arena[ARENA] = {};
    std::uintptr_t grantedEnd = 0;  // how far the arena may grow now
    std::uintptr_t grownTo = 0;
    dosrt::Heap heap;

    static int grow(void* context, std::uintptr_t newEnd) {
        auto* self = static_cast<DosRuntimeHeap*>(context);
        if (newEnd > self->grantedEnd) {
            return -1;
        }
        self->grownTo = newEnd;
        return 0;
    }

    void SetUp() override {
        grantedEnd = reinterpret_cast<std::uintptr_t>(arena + ARENA);
        dosrt::heapInit(heap, arena, arena, arena + ARENA, grow, this);
    }
    uint8_t* alloc(std::size_t bytes) {
        return static_cast<uint8_t*>(dosrt::heapAllocate(heap, bytes));
    }
};

TEST_F(DosRuntimeHeap, BlocksAreDisjointAlignedAndInsideTheArena) {
    uint8_t* a = alloc(1);
    uint8_t* b = alloc(100);
    uint8_t* c = alloc(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    for (uint8_t* p : {a, b, c}) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % dosrt::HEAP_ALIGN, 0u);
        EXPECT_GE(p, arena);
        EXPECT_LE(p, arena + ARENA);
    }
    EXPECT_GE(b, a + 1);
    EXPECT_GE(c, b + 100);
    // Writing a whole block leaves its neighbours' headers alone.
    std::memset(b, 0xEE, 100);
    dosrt::heapRelease(heap, a);
    EXPECT_EQ(alloc(1), a);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(grownTo), reinterpret_cast<std::uintptr_t>(c) + 8);
}

TEST_F(DosRuntimeHeap, FirstFitReusesTheFirstFreeBlockLargeEnough) {
    uint8_t* small = alloc(16);
    uint8_t* large = alloc(200);
    uint8_t* tail = alloc(16);
    dosrt::heapRelease(heap, small);
    dosrt::heapRelease(heap, large);
    // small and large have joined: the first block that fits is their union.
    EXPECT_EQ(alloc(150), small);
    // The rest of the union stays free and comes next, before any growth.
    uint8_t* rest = alloc(40);
    EXPECT_GT(rest, small);
    EXPECT_LT(rest, tail);
    dosrt::heapRelease(heap, nullptr);
}

TEST_F(DosRuntimeHeap, ExhaustionGivesNullAndLeavesTheHeapUsable) {
    EXPECT_EQ(alloc(ARENA), nullptr);     // more than the arena with its header
    EXPECT_EQ(alloc(SIZE_MAX), nullptr);  // no wrap in the size arithmetic
    uint8_t* most = alloc(ARENA - 64);
    ASSERT_NE(most, nullptr);
    EXPECT_EQ(alloc(64), nullptr);
    uint8_t* last = alloc(32);
    EXPECT_NE(last, nullptr);
    dosrt::heapRelease(heap, most);
    EXPECT_EQ(alloc(ARENA - 64), most);
}

TEST_F(DosRuntimeHeap, GrowthRefusedByDosGivesNullAndAFreeTailIsTakenIn) {
    uint8_t* a = alloc(100);
    ASSERT_NE(a, nullptr);
    grantedEnd = grownTo;  // DOS has given the block away above the arena
    EXPECT_EQ(alloc(8), nullptr);
    dosrt::heapRelease(heap, a);
    EXPECT_EQ(alloc(100), a);
    dosrt::heapRelease(heap, a);
    // The free block at the end grows rather than a new one after it.
    grantedEnd = reinterpret_cast<std::uintptr_t>(arena + ARENA);
    EXPECT_EQ(alloc(300), a);
}

}  // namespace
