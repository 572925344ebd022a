// The card's side of one run of BRENDAX or ZIRL over the simulated card
// (7q24.card in the current directory, or the file that the environment
// variable Q24_CARD names: card::cardPathFromEnvironment; the program itself
// never sees the variable): the card file opened, locked, loaded and checked at
// the start; the bus (with its trace and simulated time) and the ROM's setup
// service during the run; the card saved after every store; and at the end
// the run recorded on the card (program, exit code, statistics), the card
// saved and unlocked.
//
// Two programs drive a session: the host build (HostRun, which adds the host
// DOS: files, console, heap, console break) and cardrun (which runs the
// real-mode executables in an emulated CPU with a DOS of its own). Both get
// the same card record, trace, time and service log from it. The session
// knows nothing of either DOS: what it needs of the caller comes through
// CardSessionHooks, and the program's memory as the ROM sees it through the
// card::ProgramMemory the caller hands over.
//
//     session::CardSession session;
//     if (int code = session::openCardSession(session, "ZIRL", memory, hooks)) {
//         std::_Exit(code);  // 69: busy, damaged or read-only; message written
//     }
//     ... the program runs: session.bus->inPort(...), callService(*session.service, ...)
//     std::_Exit(session::closeCardSession(session, code, false));
//
// The session writes its own messages ("7q24.card: ...", with the card's
// path as the user named it) straight to file descriptor 2.
//
// With trace=on the bus writes the hardware trace into a file that the
// session makes afresh beside the card (card::cardTraceNames); every save
// names it on the card with the length that is the run's as of that save,
// and then removes the trace file of the previous run. Trouble with the
// trace is recorded on the card (cardsim trace tells it), never written to
// the program's output, and never reaches the card's save: a trace that
// can't be written, or that leaves the disk no room for the save, is given
// up and its file removed before the card is saved.
//
// The card's lock, the save's temporaries and the trace files lie beside
// the card file that cardPath reaches after symbolic links are followed, so
// every path to one card shares its lock. A run's record says whether it
// ended: the saves after a store record it as not ended, the save at its
// end (exit, reset, break) with its exit code.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "card/bus.h"
#include "card/card_file.h"
#include "card/card_state.h"
#include "card/setup_service.h"

namespace session {

struct CardSessionHooks {
    // The card resets (a write of 00h to port 206h, or the operator after the
    // completion signal). The caller ends what it has going, calls
    // closeCardSession(session, 0, true) and ends the process with what that
    // returns. Must not return to the bus.
    std::function<void()> reset;
    // The interrupt flag has just been set again: a console break held back
    // while it was clear may end the run now (through closeCardSession).
    std::function<void()> interruptsEnabled;
    // Called just before the session writes a message of a failed save to
    // standard error: the caller writes out the program's buffered standard
    // output first, so the two come in order. Must not end the run (a save
    // after a store fails in the middle of the store).
    std::function<void()> beforeMessage;
};

// Everything of the card that one run holds. The caller reaches the card
// through `bus` and the ROM's setup service through `service`; both are set
// by openCardSession.
struct CardSession : card::StoreSink {
    std::string program;
    // The card as the user names it (card::cardPathFromEnvironment), links
    // and all, and the card file it reaches; both set by openCardSession.
    std::string cardPath;
    std::string cardFile;
    card::CardLock lock;
    card::CardState card;
    card::SavedCard saved;  // what the last save of this run wrote
    std::string folder;     // the card file's folder, where its trace files are
    // The run's hardware trace (nullptr: off, or it could not be made) and
    // the card's: the one of the previous run, which the card names until
    // this run's first save.
    std::FILE* trace = nullptr;
    std::string previousTrace;
    bool tracesTidied = false;  // the files the card no longer names are removed
    std::function<void()> beforeMessage;
    // In place rather than behind pointers: every access and every
    // setup-service call reaches them.
    std::optional<card::Bus> bus;
    std::optional<card::SetupService> service;
    bool closed = false;  // closeCardSession has run

    CardSession() = default;
    ~CardSession() override;
    CardSession(const CardSession&) = delete;
    CardSession& operator=(const CardSession&) = delete;

    // Saves the card with the run's statistics so far; -1 (after the message
    // on standard error) when it can't be saved, and the store then fails.
    int saveAfterStore() override;
};

// Opens, locks, loads and checks the card (a factory card when there is
// none) and sets up the bus and the setup service over `memory`. Returns 0;
// or, with "7q24.card: ..." written to standard error and the card untouched,
// card::CARD_EXIT_UNAVAILABLE (69) when the card is busy, damaged or
// read-only, its path can be no card file (card::lockCardAt), or its folder
// would refuse the save (card::cardFolderProblem):
// the caller then ends the process with it before the program prints
// anything. Standard streams that are closed are held first
// (holdStandardStreams), so the lock and the trace never take their numbers.
int openCardSession(CardSession& session, std::string_view program, card::ProgramMemory& memory,
                    CardSessionHooks hooks);

// Ends the card's side of the run: a page the chip still programs is
// finished, the card reset when `reset`, the run recorded with `code`, the
// card saved and unlocked. Returns the process's exit code: `code & 0xFF`,
// or 74 when the save failed and `code` was 0 (the message is written, the
// old card file stays). Call it once; the caller's own output should be
// written out before.
int closeCardSession(CardSession& session, int code, bool reset);

// Exit code for a card that could not be saved at the end of a run.
constexpr int CARD_EXIT_SAVE_FAILED = 74;

}  // namespace session
