// BRENDAX's entry: the platform's start-up makes the machine (on the host
// over the simulated card, on the card DOS in real mode) and calls here.
#include "platform/program.h"
#include "setup/brendax.h"
#include "setup/driver.h"
#include "setup/messages.h"

namespace platform {

extern const char PROGRAM_NAME[];
constexpr char PROGRAM_NAME[] = "BRENDAX";
static_assert(std::string_view(PROGRAM_NAME) == setup::text::PROGRAM_NAME);

void runProgram(Machine& machine) {
    setup::Brendax brendax(machine.dos, machine.rom);
    setup::runBrendax(brendax);
    // runBrendax ends the run through Dos::exit, a virtual call the compiler
    // can't see through.
    __builtin_trap();
}

}  // namespace platform
