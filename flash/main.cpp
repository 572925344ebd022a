// ZIRL's entry: the platform's start-up makes the machine (on the host over
// the simulated card, on the card DOS in real mode) and calls here.
#include "flash/writer.h"
#include "platform/program.h"

namespace platform {

extern const char PROGRAM_NAME[];
constexpr char PROGRAM_NAME[] = "ZIRL";

void runProgram(Machine& machine) {
    flash::FlashWriter writer(machine.dos, machine.hardware);
    flash::runFlashWriter(writer);
}

}  // namespace platform
