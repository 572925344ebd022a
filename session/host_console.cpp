/*
 * Turns break signals into a flag for the run to poll, fills closed standard descriptors, and
 * carries a buffer through short or interrupted writes.
 */
#include "session/host_console.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace session {

volatile std::sig_atomic_t hostBreakPending = 0;

namespace {

extern "C" void onConsoleBreak(int) {
    // Storing to a sig_atomic_t is all that happens in signal context; the break itself is acted
    // on outside the handler.
    hostBreakPending = 1;
}

}  // namespace

void installConsoleBreak() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    struct sigaction onBreak {};
    onBreak.sa_handler = onConsoleBreak;
    sigemptyset(&onBreak.sa_mask);
    sigaction(SIGINT, &onBreak, nullptr);
    sigaction(SIGTERM, &onBreak, nullptr);
}

void holdStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // /dev/null opened the other way round: standard input for writing,
        // output and error for reading, so their reads and writes fail.
        int held = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        // Since open returns the lowest free number and the loop goes upwards, `held` is normally
        // `fd` already; it differs only if a lower descriptor could not be filled.
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
}

int writeAll(int fd, const void* bytes, std::size_t size) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero counts as failure too: retrying with `size` unchanged could loop forever.
        if (n <= 0) {
            return -1;
        }
        p += n;
        size -= std::size_t(n);
    }
    return 0;
}

}  // namespace session
