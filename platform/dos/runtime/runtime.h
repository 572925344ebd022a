// The real-mode runtime's own entry points: the start-up code in start.cpp
// enters q24Start with the PSP's segment; the rest of the platform ends the
// run through these.
#pragma once

#include <cstdint>

namespace dosrt {

// Exit code of a run that ends on a fault of the program (abort, a pure
// virtual call): DOS compilers' "abnormal program termination".
constexpr int EXIT_ABNORMAL = 3;

// Ends the process with INT 21h function 4Ch.
[[noreturn]] void dosTerminate(int code);
[[noreturn]] void abnormalEnd();

// The segment of the data (DS = SS = ES in C++ code).
uint16_t dataSegment();

}  // namespace dosrt

// The entry points between start.cpp's assembly and C++.
extern "C" {
// The C++ side of the start-up (dos_start.cpp), given the PSP's segment.
[[noreturn]] void q24Start(uint32_t psp);
// The Ctrl-C handler's C++ side (real_dos.cpp), on the handler's own stack.
[[noreturn]] void q24ConsoleBreak();
// The Ctrl-C handler that INT 23h points at (start.cpp's assembly).
void q24BreakEntry();
}
