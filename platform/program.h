// The narrow entry between a program and the platform it runs on. Each
// program (BRENDAX, ZIRL) defines PROGRAM_NAME and runProgram; the
// platform's own start-up (on the host: over the simulated card; on the
// card: DOS in real mode) makes the machine and calls runProgram, which
// never returns: the run ends through Dos::exit.
#pragma once

#include "platform/dos.h"
#include "platform/hardware.h"
#include "platform/rom_bios.h"

namespace platform {

struct Machine {
    Dos& dos;
    RomBios& rom;
    Hardware& hardware;
};

extern const char PROGRAM_NAME[];
[[noreturn]] void runProgram(Machine& machine);

}  // namespace platform
