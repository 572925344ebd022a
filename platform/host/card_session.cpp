// The card's side of a run: locked and loaded at the start, saved after
// every store and at the end with the run's record.
#include "platform/host/card_session.h"

#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

void writeMessage(const std::string& text) {
    ssize_t ignored = ::write(2, text.data(), text.size());
    (void)ignored;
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

// Before the program has printed anything: the message and 69, the card untouched.
int refuseCard(CardSession& session, const std::string& message) {
    writeMessage("7q24.card: " + message + "\n");
    card::unlockCard(session.lock);
    return card::CARD_EXIT_UNAVAILABLE;
}

// A failed save says why on standard error, after the program's output so far.
int saveCard(CardSession& session) {
    std::string problem;
    if (card::saveCardFile(session.cardPath, session.card, problem, card::SaveFault::None,
                           &session.saved) != 0) {
        if (session.beforeMessage) {
            session.beforeMessage();
        }
        writeMessage("7q24.card: " + problem + "\n");
        return -1;
    }
    return 0;
}

}  // namespace

int openCardSession(CardSession& session, std::string_view program, card::ProgramMemory& memory,
                    CardSessionHooks hooks) {
    session.program = program;
    keepLargeBlocksOnTheHeap();

    std::string problem;
    if (card::lockCard(card::CARD_LOCK_NAME, session.lock, card::CARD_LOCK_WAIT_MS, problem) != 0) {
        if (problem.empty()) {
            writeMessage(card::CARD_IN_USE_MESSAGE);
            return card::CARD_EXIT_UNAVAILABLE;
        }
        return refuseCard(session, problem);
    }
    switch (card::loadCardFile(session.cardPath, session.card, problem,
                               card::CardLoad::WithoutServiceLog)) {
        case card::LoadResult::Loaded:
            break;
        case card::LoadResult::Missing:
            session.card = card::factoryCard();
            break;
        case card::LoadResult::Damaged:
            return refuseCard(session, problem);
    }
    // Every run saves the card at its end: a card that can't be saved is
    // refused before the program starts, like a damaged one.
    if (card::cardFileIsReadOnly(session.cardPath)) {
        return refuseCard(session, "the card file is read-only");
    }
    session.card.last = card::LastRun{};
    session.card.last.program = session.program;

    // The trace of the last run only: a run without the trace removes the
    // old one, so it can't be taken for this run's.
    if (session.card.trace) {
        session.trace = std::fopen(card::CARD_TRACE_NAME, "w");
        if (session.trace == nullptr) {
            writeMessage(std::string(card::CARD_TRACE_NAME) +
                         ": cannot be written, running without the trace: " + std::strerror(errno) +
                         "\n");
        }
    } else {
        ::unlink(card::CARD_TRACE_NAME);
    }

    session.beforeMessage = std::move(hooks.beforeMessage);
    card::BusHooks busHooks;
    busHooks.reset = std::move(hooks.reset);
    busHooks.interruptsEnabled = std::move(hooks.interruptsEnabled);
    session.bus.emplace(session.card, std::move(busHooks), session.trace);
    session.service.emplace(card::makeSetupService(session.card, memory, session));
    return 0;
}

int closeCardSession(CardSession& session, int code, bool reset) {
    session.closed = true;
    session.bus->endRun();
    if (reset) {
        card::resetCard(session.card);
    }
    session.card.last.program = session.program;
    session.card.last.exitCode = code & 0xFF;
    if (session.trace != nullptr) {
        std::fflush(session.trace);  // the process may end without flushing stdio
    }
    if (saveCard(session) != 0 && code == 0) {
        code = CARD_EXIT_SAVE_FAILED;
    }
    card::unlockCard(session.lock);
    return code & 0xFF;
}

CardSession::~CardSession() {
    bus.reset();  // the bus flushes the trace as it goes
    if (trace != nullptr) {
        std::fclose(trace);
    }
}

int CardSession::saveAfterStore() {
    // The statistics so far go with the store: a run that ends without
    // another bus access then finds its card saved already.
    bus->noteStatistics();
    return saveCard(*this);
}

}  // namespace platform
