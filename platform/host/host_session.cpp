// The run lifecycle on the host: the card session opened at the start, and
// at every end (exit, reset, console break) the host's output and files
// closed before the session saves the card with the run's record.
#include "platform/host/host_session.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/host/host_run.h"

namespace platform {

namespace {

// Ends what the host side has going and then the card session. Returns the
// exit code, which a failed write or save can change.
int closeRun(HostRun& run, int code, bool reset) {
    run.ending = true;
    if (flushOut(run) != 0) {
        code = IO_DISK_WRITE_ERROR;
    }
    for (auto& f : run.files) {
        if (f) {
            ::close(f->fd);
        }
    }
    run.files.clear();
    return session::closeCardSession(run, code, reset);
}

[[noreturn]] void endRun(HostRun& run, int code, bool reset) {
    if (run.ending) {
        std::_Exit(code & 0xFF);  // a failure while ending: the card is being saved already
    }
    std::_Exit(closeRun(run, code, reset));
}

}  // namespace

void startRun(HostRun& run, std::string_view program, int argc, char** argv) {
    for (int i = 0; i < argc; ++i) {
        run.args.emplace_back(argv[i]);
    }
    session::installConsoleBreak();
    session::CardSessionHooks hooks;
    hooks.reset = [&run] { endRun(run, 0, true); };
    hooks.interruptsEnabled = [&run] { takeBreak(run); };
    hooks.beforeMessage = [&run] { flushOut(run); };
    if (int code = session::openCardSession(run, program, run.blocks, std::move(hooks))) {
        std::_Exit(code);
    }
    run.bios.emplace(*run.bus, *run.service, run.blocks);
    run.hardware.emplace(*run.bus);
    run.outToTerminal = ::isatty(1) == 1;
}

void finishRun(HostRun& run, int code) {
    endRun(run, code, false);
}

void takeBreak(HostRun& run) {
    if (session::hostBreakPending && !run.ending && run.bus->interruptFlag()) {
        session::hostBreakPending = 0;
        // Taken away before it runs: its own DOS calls take no second break.
        if (Dos::BreakCleanup cleanup = run.breakCleanup) {
            run.breakCleanup = nullptr;
            cleanup(run.breakContext);
        }
        finishRun(run, EXIT_BREAK);
    }
}

HostSession::HostSession(std::string_view program, int argc, char** argv)
    : run_(std::make_unique<HostRun>()) {
    startRun(*run_, program, argc, argv);
}

// A program that returns from main instead of calling Dos::exit: the card is
// still saved, and main's return value stays the process's exit code.
HostSession::~HostSession() {
    if (!run_->ending) {
        closeRun(*run_, 0, false);
    }
}

Dos& HostSession::dos() {
    return run_->dos;
}
RomBios& HostSession::rom() {
    return *run_->bios;
}
Hardware& HostSession::hardware() {
    return *run_->hardware;
}
card::CardState& HostSession::card() {
    return run_->card;
}

}  // namespace platform
