// One run of BRENDAX or ZIRL on the host, over the simulated card in the
// current directory (or the one Q24_CARD names, see card_session.h). main()
// makes one session and hands its interfaces to the program:
//
//     int main(int argc, char** argv) {
//         platform::HostSession session("BRENDAX", argc, argv);
//         return run(session.dos(), session.rom());
//     }
//
// The constructor opens, locks and checks the card (a factory card when
// there is none); a card that is busy or damaged ends the process at once
// with "7q24.card: ..." on standard error and exit code 69, before the
// program prints anything. From then on the run ends only through
// Dos::exit (or a reset of the card, or a console break), which saves the
// card with the run's statistics and ends the process. A program that returns
// from main instead should pass its code to dos().exit().
//
// Exit codes added by the host:
//   69   the card is in use, damaged, or its lock file can't be made; its
//        path can be no card file (a folder, a device, no such folder); or the
//        card could not be saved at the end (a read-only card file or
//        folder, another user's card in a sticky folder)
//   74   the card could not be saved at the end of a run that ended with 0
//        (a non-zero code of the program is kept); the old card file stays
//   100  a read error on a text or record file
//   101  a write to standard output or standard error failed
//   255  a console break (SIGINT, SIGTERM) while interrupts are on
//
// Console break: held back while the card's interrupt flag is clear. Then a
// Dos operation that finds it pending ends the run with 255 after saving the
// card, except readLine, which returns LineStatus::Break and leaves the exit
// to the program. Setting the interrupt flag again lets a held break through.
//
// Standard output is buffered and written in blocks, and flushed before a
// line is read, before anything goes to standard error, and at exit.
#pragma once

#include <memory>
#include <string_view>

#include "card/card_state.h"
#include "platform/dos.h"
#include "platform/hardware.h"
#include "platform/rom_bios.h"
#include "session/card_session.h"

namespace platform {

struct HostRun;

class HostSession {
  public:
    HostSession(std::string_view program, int argc, char** argv);
    ~HostSession();
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    Dos& dos();
    RomBios& rom();
    Hardware& hardware();

    // The card as this run has it (tests and diagnostics).
    card::CardState& card();

  private:
    std::unique_ptr<HostRun> run_;
};

// Exit codes of the host itself.
constexpr int HOST_EXIT_SAVE_FAILED = session::CARD_EXIT_SAVE_FAILED;

}  // namespace platform
