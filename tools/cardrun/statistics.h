// cardrun --statistics: what the guest program did in the run, counted by
// the emulator, for comparing builds of a program without a host clock.
#pragma once

#include "tools/cardrun/machine.h"

namespace cardrun {

// Hooks every instruction and every store of the guest; call once the
// machine is built. Slows the run down several times.
void startStatistics(Machine& m);
// One line on standard error: the guest's instructions, its stores (each
// store instruction's memory write counts once, a string instruction's
// once for each element) and the card's bus accesses. Prints nothing when
// the statistics were not started.
void printStatistics(Machine& m);

}  // namespace cardrun
