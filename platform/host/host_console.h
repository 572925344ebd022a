// The host process's console as both host-side runners use it (the host build
// of BRENDAX and ZIRL, and cardrun): the console break and writes that go out
// whole.
#pragma once

#include <csignal>
#include <cstddef>

namespace platform {

// Set by the SIGINT/SIGTERM handler; the run takes it when it can.
extern volatile std::sig_atomic_t hostBreakPending;

// SIGPIPE is ignored (a closed pipe shows as a failed write); SIGINT and
// SIGTERM set hostBreakPending. No SA_RESTART: a read blocked on the console
// returns, so the break can be taken there.
void installConsoleBreak();

// Every byte of `size` out to `fd`, again after an interrupted write; -1 when
// the host refuses.
int writeAll(int fd, const void* bytes, std::size_t size);

}  // namespace platform
