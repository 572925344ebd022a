// The run lifecycle on the host: card locked and loaded at the start, saved
// with the run's statistics at every end (exit, reset, console break).
#include "platform/host/host_session.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host/host_run.h"

namespace platform {

volatile std::sig_atomic_t hostBreakPending = 0;

namespace {

extern "C" void onConsoleBreak(int) {
    hostBreakPending = 1;
}

// A run's large blocks (the card file's bytes, the chip, the encoded card)
// come and go a few times; from the heap, each reuses the pages of the last
// instead of mapping and faulting in fresh ones.
void keepLargeBlocksOnTheHeap() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 8 << 20);
#endif
}

void installSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    // No SA_RESTART: a read blocked on the console returns, so readLine can
    // tell the break apart.
    struct sigaction onBreak {};
    onBreak.sa_handler = onConsoleBreak;
    sigemptyset(&onBreak.sa_mask);
    sigaction(SIGINT, &onBreak, nullptr);
    sigaction(SIGTERM, &onBreak, nullptr);
}

// Before the program has printed anything: the message and 69, the card untouched.
[[noreturn]] void refuseCard(const std::string& message) {
    std::string text = "7q24.card: " + message + "\n";
    ssize_t ignored = ::write(2, text.data(), text.size());
    (void)ignored;
    std::_Exit(card::CARD_EXIT_UNAVAILABLE);
}

// Ends what the run has going and saves the card. Returns the exit code,
// which a failed save can change.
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
    run.bus->endRun();
    if (reset) {
        card::resetCard(run.card);
    }
    run.card.last.program = run.program;
    run.card.last.exitCode = code & 0xFF;
    if (run.trace != nullptr) {
        std::fflush(run.trace);  // the process may end without flushing stdio
    }
    std::string problem;
    if (card::saveCardFile(run.cardPath, run.card, problem, card::SaveFault::None, &run.saved) !=
        0) {
        std::string text = "7q24.card: " + problem + "\n";
        ssize_t ignored = ::write(2, text.data(), text.size());
        (void)ignored;
        if (code == 0) {
            code = HOST_EXIT_SAVE_FAILED;
        }
    }
    card::unlockCard(run.lock);
    return code & 0xFF;
}

[[noreturn]] void endRun(HostRun& run, int code, bool reset) {
    if (run.ending) {
        std::_Exit(code & 0xFF);  // a failure while ending: the card is being saved already
    }
    std::_Exit(closeRun(run, code, reset));
}

}  // namespace

void startRun(HostRun& run, std::string_view program, int argc, char** argv) {
    run.program = program;
    for (int i = 0; i < argc; ++i) {
        run.args.emplace_back(argv[i]);
    }
    installSignals();
    keepLargeBlocksOnTheHeap();

    std::string problem;
    if (card::lockCard(card::CARD_LOCK_NAME, run.lock, card::CARD_LOCK_WAIT_MS, problem) != 0) {
        if (problem.empty()) {
            ssize_t ignored =
                ::write(2, card::CARD_IN_USE_MESSAGE, std::strlen(card::CARD_IN_USE_MESSAGE));
            (void)ignored;
            std::_Exit(card::CARD_EXIT_UNAVAILABLE);
        }
        refuseCard(problem);
    }
    switch (card::loadCardFile(run.cardPath, run.card, problem)) {
        case card::LoadResult::Loaded:
            break;
        case card::LoadResult::Missing:
            run.card = card::factoryCard();
            break;
        case card::LoadResult::Damaged:
            refuseCard(problem);
    }
    // Every run saves the card at its end: a card that can't be saved is
    // refused before the program starts, like a damaged one.
    if (card::cardFileIsReadOnly(run.cardPath)) {
        refuseCard("the card file is read-only");
    }
    run.card.last = card::LastRun{};
    run.card.last.program = run.program;

    // The trace of the last run only: a run without the trace removes the
    // old one, so it can't be taken for this run's.
    if (run.card.trace) {
        run.trace = std::fopen(card::CARD_TRACE_NAME, "w");
        if (run.trace == nullptr) {
            std::string text =
                std::string(card::CARD_TRACE_NAME) +
                ": cannot be written, running without the trace: " + std::strerror(errno) + "\n";
            ssize_t ignored = ::write(2, text.data(), text.size());
            (void)ignored;
        }
    } else {
        ::unlink(card::CARD_TRACE_NAME);
    }

    card::BusHooks hooks;
    hooks.reset = [&run] { endRun(run, 0, true); };
    hooks.interruptsEnabled = [&run] { takeBreak(run); };
    run.bus.emplace(run.card, std::move(hooks), run.trace);
    run.service.emplace(card::makeSetupService(run.card, run, run));
    run.outToTerminal = ::isatty(1) == 1;
}

void finishRun(HostRun& run, int code) {
    endRun(run, code, false);
}

void takeBreak(HostRun& run) {
    if (hostBreakPending && !run.ending && run.bus->interruptFlag()) {
        hostBreakPending = 0;
        finishRun(run, HOST_EXIT_BREAK);
    }
}

HostRun::~HostRun() {
    bus.reset();  // the bus flushes the trace as it goes
    if (trace != nullptr) {
        std::fclose(trace);
    }
}

int HostRun::saveAfterStore() {
    // The statistics so far go with the store: a run that ends without
    // another bus access then finds its card saved already.
    bus->noteStatistics();
    std::string problem;
    if (card::saveCardFile(cardPath, card, problem, card::SaveFault::None, &saved) != 0) {
        // Straight to standard error: a console break must not end the run
        // in the middle of the store.
        flushOut(*this);
        std::string text = "7q24.card: " + problem + "\n";
        ssize_t ignored = ::write(2, text.data(), text.size());
        (void)ignored;
        return -1;
    }
    return 0;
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
    return run_->rom;
}
Hardware& HostSession::hardware() {
    return run_->hardware;
}
card::CardState& HostSession::card() {
    return run_->card;
}

}  // namespace platform
