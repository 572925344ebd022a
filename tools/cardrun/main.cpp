// cardrun [--dos-line-ends] [--check-segments] [--statistics] PROGRAM [ARG ...]
// cardrun -h | --help | --version
//
// Runs a real-mode DOS executable (BRENDAX.EXE, ZIRL.EXE) in a CPU emulator
// on the simulated card of the current folder (or the one Q24_CARD names),
// as the host build of the program would run there: the same card session,
// the same trace, service log and time.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "tools/cardrun/launch.h"

namespace cardrun {

namespace {

constexpr char USAGE[] =
    "Usage: cardrun [--dos-line-ends] [--check-segments] [--statistics] PROGRAM [ARG ...]\n"
    "       cardrun -h | --help | --version\n"
    "Runs the real-mode DOS program PROGRAM on the simulated card in this folder\n"
    "(7q24.card, or the card file that the environment variable Q24_CARD names).\n"
    "cardrun's options come before PROGRAM; every word after it is PROGRAM's.\n"
    "  --dos-line-ends   pass the program's CR LF line ends to the console unchanged\n"
    "  --check-segments  end the run when the program reaches outside its segments\n"
    "  --statistics      at the end, print the program's instructions, stores and bus accesses\n"
    "  -h, --help        show this text\n"
    "  --version         show cardrun's version\n";

constexpr std::size_t COMMAND_TAIL_MAX = 126;

[[noreturn]] void usageError(const std::string& message) {
    std::fprintf(stderr, "cardrun: %s\n%s", message.c_str(), USAGE);
    std::exit(EXIT_USAGE);
}

[[noreturn]] void cannotLoad(const std::string& path, const std::string& why) {
    std::fprintf(stderr, "cardrun: %s: %s\n", path.c_str(), why.c_str());
    std::exit(EXIT_USAGE);
}

// What a file that is not a regular one is, for the message.
const char* kindOf(mode_t mode) {
    if (S_ISFIFO(mode)) {
        return "a FIFO, not a regular file";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device, not a regular file";
    }
    if (S_ISDIR(mode)) {
        return "a folder, not a regular file";
    }
    if (S_ISSOCK(mode)) {
        return "a socket, not a regular file";
    }
    return "not a regular file";
}

// Opens only a regular file: the name is looked at first, so that no device
// is opened at all, and the open does not wait (a FIFO would wait for a
// writer); what was opened is looked at again.
std::vector<uint8_t> readProgram(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        cannotLoad(path, errno == ENOENT ? "no such file" : std::strerror(errno));
    }
    if (!S_ISREG(st.st_mode)) {
        cannotLoad(path, kindOf(st.st_mode));
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        cannotLoad(path, errno == ENOENT ? "no such file" : std::strerror(errno));
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        cannotLoad(path, kindOf(st.st_mode));
    }
    if (st.st_size > off_t(RAM_SIZE)) {
        cannotLoad(path, "too large for the memory");
    }
    std::vector<uint8_t> bytes(std::size_t(st.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            cannotLoad(path, n < 0 ? std::strerror(errno) : "changed while it was read");
        }
        got += std::size_t(n);
    }
    ::close(fd);
    return bytes;
}

int run(int argc, char** argv) {
    Machine m;
    int i = 1;
    // cardrun's options end at PROGRAM, the first word that is not one: the
    // words after it are the program's, so `cardrun ZIRL.EXE --help` asks ZIRL.
    for (; i < argc && argv[i][0] == '-'; ++i) {
        std::string_view option = argv[i];
        if (option == "-h" || option == "--help") {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (option == "--version") {
            std::fputs("cardrun " Q24_VERSION "\n", stdout);
            return 0;
        }
        if (option == "--dos-line-ends") {
            m.options.dosLineEnds = true;
        } else if (option == "--check-segments") {
            m.options.checkSegments = true;
        } else if (option == "--statistics") {
            m.options.statistics = true;
        } else {
            usageError("unknown option " + std::string(option));
        }
    }
    if (i >= argc) {
        usageError("no program given");
    }
    std::string path = argv[i++];
    std::string tail;
    for (; i < argc; ++i) {
        tail += ' ';
        tail += argv[i];
    }
    if (tail.size() > COMMAND_TAIL_MAX) {
        usageError("the command tail is " + std::to_string(tail.size()) +
                   " characters long; DOS takes at most 126");
    }

    MzImage image;
    std::string problem;
    if (parseMz(readProgram(path), image, problem) != 0 || checkFits(image, problem) != 0) {
        cannotLoad(path, problem);
    }
    // From here on the card is in use.
    m.program = programName(path);
    std::_Exit(runProgram(m, image, tail));
}

}  // namespace

}  // namespace cardrun

int main(int argc, char** argv) {
    return cardrun::run(argc, argv);
}
