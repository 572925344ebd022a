// Q24ROM's entry: the platform's start-up makes the machine (on the host over
// the simulated card, on the card DOS in real mode) and calls here.
#include "platform/program.h"
#include "q24rom/q24rom.h"

namespace platform {

extern const char PROGRAM_NAME[];
constexpr char PROGRAM_NAME[] = "Q24ROM";

void runProgram(Machine& machine) {
    q24rom::Q24Rom run(machine.dos, machine.rom, machine.hardware);
    q24rom::runQ24Rom(run);
}

}  // namespace platform
