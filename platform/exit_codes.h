// Exit codes that the platform itself gives a run, whichever program it is
// running: the card's DOS, the host's run over the simulated card and
// cardrun all end a run that a console break stops with this one code.
#pragma once

namespace platform {

// DOS's own exit code when Ctrl-C or Ctrl-Break ends a program at the console.
constexpr int EXIT_BREAK = 255;

}  // namespace platform
