// The C library of the card's build: the few functions that gcc's code and
// the program logic call by their C names, and the C++ support that
// freestanding code still needs. Nothing of the host's libraries is linked.
#include <cstddef>
#include <cstdint>

#include "platform/dos/runtime/arith64.h"
#include "platform/dos/runtime/memory.h"
#include "platform/dos/runtime/runtime.h"

extern "C" {

// Declared here, not through <cstring>, whose C++ overloads of memchr
// cannot be given a C definition; the compiler's helpers and the C++ support
// have no header at all.
void* memcpy(void* to, const void* from, std::size_t size);
void* memmove(void* to, const void* from, std::size_t size);
void* memset(void* to, int value, std::size_t size);
int memcmp(const void* a, const void* b, std::size_t size);
void* memchr(const void* from, int value, std::size_t size);
std::size_t strlen(const char* text);
std::size_t strnlen(const char* text, std::size_t limit);
[[noreturn]] void abort();
uint64_t __udivdi3(uint64_t dividend, uint64_t divisor);
uint64_t __umoddi3(uint64_t dividend, uint64_t divisor);
int __ctzdi2(uint64_t value);
[[noreturn]] void __cxa_pure_virtual();
int __cxa_atexit(void (*)(void*), void*, void*);

void* memcpy(void* to, const void* from, std::size_t size) {
    return dosrt::copyBytes(to, from, size);
}
void* memmove(void* to, const void* from, std::size_t size) {
    return dosrt::moveBytes(to, from, size);
}
void* memset(void* to, int value, std::size_t size) {
    return dosrt::fillBytes(to, value, size);
}
int memcmp(const void* a, const void* b, std::size_t size) {
    return dosrt::compareBytes(a, b, size);
}
void* memchr(const void* from, int value, std::size_t size) {
    return const_cast<void*>(dosrt::findByte(from, value, size));
}
std::size_t strlen(const char* text) {
    return dosrt::stringLength(text);
}
std::size_t strnlen(const char* text, std::size_t limit) {
    return dosrt::stringLengthMax(text, limit);
}

uint64_t __udivdi3(uint64_t dividend, uint64_t divisor) {
    uint64_t remainder;
    return dosrt::divide64(dividend, divisor, remainder);
}
uint64_t __umoddi3(uint64_t dividend, uint64_t divisor) {
    uint64_t remainder;
    dosrt::divide64(dividend, divisor, remainder);
    return remainder;
}
int __ctzdi2(uint64_t value) {
    return dosrt::trailingZeros64(value);
}

// Reached only through a fault of the program itself.
[[noreturn]] void abort() {
    dosrt::abnormalEnd();
}
[[noreturn]] void __cxa_pure_virtual() {
    dosrt::abnormalEnd();
}

// Objects with static storage are never destroyed: the run ends through
// DOS's exit, as the host build's ends through _Exit.
int __cxa_atexit(void (*)(void*), void*, void*) {
    return 0;
}
void* __dso_handle = nullptr;

}  // extern "C"

// The deleting destructors of the platform's classes name these; nothing of
// the program is ever made with new.
void operator delete(void*) noexcept {
    dosrt::abnormalEnd();
}
void operator delete(void*, std::size_t) noexcept {
    dosrt::abnormalEnd();
}
