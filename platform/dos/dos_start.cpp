// The card build's entry into C++: after the start-up code, the static
// initialisers run, the platform takes over DOS and the program runs.
#include <cstdint>

#include "platform/dos/int21.h"
#include "platform/dos/real_dos.h"
#include "platform/dos/real_hardware.h"
#include "platform/dos/real_rom_bios.h"
#include "platform/dos/runtime/runtime.h"
#include "platform/program.h"

extern "C" {
using Initializer = void (*)();
extern Initializer __init_array_start[];
extern Initializer __init_array_end[];
}

namespace dosrt {

void dosTerminate(int code) {
    platform::int21::exit(uint8_t(code));
}

void abnormalEnd() {
    dosTerminate(EXIT_ABNORMAL);
}

}  // namespace dosrt

extern "C" [[noreturn]] void q24Start(uint32_t psp) {
    for (Initializer* f = __init_array_start; f != __init_array_end; ++f) {
        (*f)();
    }
    platform::RealDos dos{uint16_t(psp)};
    platform::RealRomBios rom;
    platform::RealHardware hardware;
    platform::Machine machine{dos, rom, hardware};
    platform::runProgram(machine);
}
