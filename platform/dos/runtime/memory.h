// The memory and string functions of the real-mode runtime, in portable C++
// so that the host's tests can run the very code the card's build carries.
// runtime/c_library.cpp gives them their C names there.
#pragma once

#include <cstddef>

namespace dosrt {

void* copyBytes(void* to, const void* from, std::size_t size);  // memcpy
void* moveBytes(void* to, const void* from, std::size_t size);  // memmove
void* fillBytes(void* to, int value, std::size_t size);         // memset
int compareBytes(const void* a, const void* b, std::size_t size);
const void* findByte(const void* from, int value, std::size_t size);
std::size_t stringLength(const char* text);
std::size_t stringLengthMax(const char* text, std::size_t limit);

}  // namespace dosrt
