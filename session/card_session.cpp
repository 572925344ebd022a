// The card's side of a run: locked and loaded at the start, saved after
// every store and at the end with the run's record.
#include "session/card_session.h"

#include "session/host_console.h"

#include <fcntl.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <stdio_ext.h>

#include <cerrno>
#include <cstring>

namespace session {

namespace {

// The trace is written in large blocks: a traced run writes some 160 MB.
constexpr std::size_t TRACE_BUFFER_BYTES = 1 << 16;

void writeMessage(const std::string& text) {
    (void)writeAll(2, text.data(), text.size());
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
    writeMessage(card::cardMessage(session.cardPath, message));
    card::unlockCard(session.lock);
    return card::CARD_EXIT_UNAVAILABLE;
}

std::string tracePath(const CardSession& session, std::string_view name) {
    return session.folder + "/" + std::string(name);
}

// The trace file of this run: the one of the two names that the card does
// not name, made afresh, so it is never a file or a link that was there
// before. Trouble with it is recorded on the card, never shown: the
// program's output and exit code stay what they are without the trace.
void openTrace(CardSession& session) {
    const card::CardTraceNames own = card::cardTraceNames(session.cardFile);
    const std::string& name = session.previousTrace == own.names[0] ? own.names[1] : own.names[0];
    card::TraceRecord& record = session.card.last.trace;
    std::string path = tracePath(session, name);
    ::unlink(path.c_str());  // a killed run's trace, or whatever else took the name
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    std::FILE* file = fd < 0 ? nullptr : ::fdopen(fd, "w");
    if (file == nullptr) {
        record.problem = name + " cannot be made: " + std::strerror(errno);
        if (fd >= 0) {
            ::close(fd);
        }
        return;
    }
    std::setvbuf(file, nullptr, _IOFBF, TRACE_BUFFER_BYTES);
    session.trace = file;
    record.file = name;
}

// A trace that can't be written is given up: the bus traces no more, what
// the stream still holds is dropped, and the file is emptied and removed,
// so the disk space it took is there for the card's save. The card says why.
void giveUpTrace(CardSession& session, int error) {
    card::TraceRecord& record = session.card.last.trace;
    record.problem = record.file + " cannot be written: " + std::strerror(error);
    session.bus->endTrace();
    int fd = ::fileno(session.trace);
    ::__fpurge(session.trace);
    (void)!::ftruncate(fd, 0);
    std::fclose(session.trace);
    session.trace = nullptr;
    ::unlink(tracePath(session, record.file).c_str());
    record.file.clear();
    record.bytes = 0;
    record.tail.clear();
}

// The trace as of a save: what the file holds so far, on the disk, and the
// line still being repeated. A trace that can't be written is lost from
// here on; the card says why.
void noteTrace(CardSession& session) {
    card::TraceRecord& record = session.card.last.trace;
    if (session.trace == nullptr || record.file.empty()) {
        return;
    }
    int error = session.bus->traceError();
    off_t bytes = -1;
    if (error == 0) {
        errno = 0;
        bool flushed = std::fflush(session.trace) == 0 && !std::ferror(session.trace) &&
                       ::fdatasync(::fileno(session.trace)) == 0;
        bytes = flushed ? ::ftello(session.trace) : -1;
        error = bytes < 0 ? (errno != 0 ? errno : EIO) : 0;
    }
    if (error != 0) {
        giveUpTrace(session, error);
        return;
    }
    record.bytes = uint64_t(bytes);
    record.tail = session.bus->tracePending();
}

// Once the card is saved, a trace file of its own that it does not name is
// no run's: the previous run's, or one a killed run left. The old names
// were those of the one card CARD_FILE_NAME in the folder, so only that
// card removes them.
void removeUnnamedTraces(CardSession& session) {
    if (session.tracesTidied) {
        return;
    }
    session.tracesTidied = true;
    const card::CardTraceNames own = card::cardTraceNames(session.cardFile);
    for (const std::string& name : own.names) {
        if (session.card.last.trace.file != name) {
            ::unlink(tracePath(session, name).c_str());
        }
    }
    if (own.names[0] == std::string(card::CARD_FILE_NAME) + card::CARD_TRACE_SUFFIXES[0]) {
        for (const char* name : card::OLD_CARD_TRACE_NAMES) {
            ::unlink(tracePath(session, name).c_str());
        }
    }
}

// Saves the card with the trace as of now. A failed save says why on
// standard error, after the program's output so far.
int saveCard(CardSession& session) {
    noteTrace(session);
    std::string problem;
    errno = 0;
    int rc = card::saveCardFile(session.cardFile, session.card, problem, card::SaveFault::None,
                                &session.saved);
    // The trace shares the card's disk and may have filled it: the trace is
    // given up then, never the card's save.
    if (rc != 0 && session.trace != nullptr && (errno == ENOSPC || errno == EDQUOT)) {
        giveUpTrace(session, errno);
        problem.clear();
        rc = card::saveCardFile(session.cardFile, session.card, problem, card::SaveFault::None,
                                &session.saved);
    }
    if (rc != 0) {
        if (session.beforeMessage) {
            session.beforeMessage();
        }
        writeMessage(card::cardMessage(session.cardPath, problem));
        return -1;
    }
    removeUnnamedTraces(session);
    return 0;
}

}  // namespace

int openCardSession(CardSession& session, std::string_view program, card::ProgramMemory& memory,
                    CardSessionHooks hooks) {
    session.program = program;
    keepLargeBlocksOnTheHeap();
    holdStandardStreams();

    std::string problem;
    session.cardPath = card::cardPathFromEnvironment();
    // Links are followed once: the run locks, loads and saves that one file,
    // wherever a link may lead meanwhile.
    session.cardFile = card::cardFilePath(session.cardPath);
    if (card::lockCardAt(session.cardFile, session.lock, card::CARD_LOCK_WAIT_MS, problem) != 0) {
        return refuseCard(session, problem.empty() ? std::string(card::CARD_IN_USE) : problem);
    }
    switch (card::loadCardFile(session.cardFile, session.card, problem,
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
    if (card::cardFileIsReadOnly(session.cardFile)) {
        return refuseCard(session, "the card file is read-only");
    }
    if (std::string folder = card::cardFolderProblem(session.cardFile); !folder.empty()) {
        return refuseCard(session, folder);
    }
    session.folder = card::cardFolder(session.cardFile);
    session.previousTrace = std::move(session.card.last.trace.file);
    session.card.last = card::LastRun{};
    session.card.last.program = session.program;
    session.card.last.ended = false;  // until closeCardSession records the end
    if (session.card.trace) {
        openTrace(session);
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
    session.card.last.ended = true;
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

}  // namespace session
