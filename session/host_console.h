// The host process's console as both host-side runners use it (the host build
// of BRENDAX and ZIRL, and cardrun): the console break and writes that go out
// whole.
#pragma once

#include <csignal>
#include <cstddef>

namespace session {

// Set by the SIGINT/SIGTERM handler; the run takes it when it can.
extern volatile std::sig_atomic_t hostBreakPending;

// SIGPIPE is ignored (a closed pipe shows as a failed write); SIGINT and
// SIGTERM set hostBreakPending. No SA_RESTART: a read blocked on the console
// returns, so the break can be taken there.
void installConsoleBreak();

// Takes the standard streams that are closed (descriptors 0 to 2) with
// ones that fail as a closed one does: a write to 1 or 2, a read of 0. So
// no file that the run opens later takes their numbers, and the console's
// output never goes into the card's lock or trace.
void holdStandardStreams();

// Every byte of `size` out to `fd`, again after an interrupted write; -1 when
// the host refuses.
int writeAll(int fd, const void* bytes, std::size_t size);

}  // namespace session
