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

#include "tools/cardrun/machine.h"
#include "tools/cardrun/mz_image.h"
#include "tools/cardrun/statistics.h"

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
constexpr uint32_t MEMORY_TOP_PARAGRAPH = RAM_SIZE / 16;
// The marked descriptor of the program's privileged section.
constexpr char PRIVILEGED_MARK[] = "Q24PRIV1";

[[noreturn]] void usageError(const std::string& message) {
    std::fprintf(stderr, "cardrun: %s\n%s", message.c_str(), USAGE);
    std::exit(EXIT_USAGE);
}

[[noreturn]] void cannotLoad(const std::string& path, const std::string& why) {
    std::fprintf(stderr, "cardrun: %s: %s\n", path.c_str(), why.c_str());
    std::exit(EXIT_USAGE);
}

std::vector<uint8_t> readProgram(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        cannotLoad(path, errno == ENOENT ? "no such file" : std::strerror(errno));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        cannotLoad(path, "not a regular file");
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

// The name the card records for the run: the file's name without its folder
// and extension, in capitals, as the host build records its own.
std::string programName(const std::string& path) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    name = name.substr(0, name.find('.'));
    for (char& c : name) {
        if (c >= 'a' && c <= 'z') {
            c = char(c - 'a' + 'A');
        }
    }
    return name;
}

void putWord(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// The privileged section of the load module, as offsets from the initial CS;
// false when the program carries no descriptor.
bool findPrivilegedSection(const MzImage& image, uint16_t& start, uint16_t& end) {
    const auto& bytes = image.module;
    std::string_view mark(PRIVILEGED_MARK);
    for (std::size_t i = 0; i + mark.size() + 4 <= bytes.size(); ++i) {
        if (std::memcmp(bytes.data() + i, mark.data(), mark.size()) == 0) {
            const uint8_t* p = bytes.data() + i + mark.size();
            start = uint16_t(p[0] | (p[1] << 8));
            end = uint16_t(p[2] | (p[3] << 8));
            return start <= end;
        }
    }
    return false;
}

// DOS's part of memory: the interrupt vectors, the default Ctrl-C handler
// (which ends the program as a break ends it, with 255), the environment and
// the PSP with the command tail.
void layOutDos(Machine& m, const std::string& tail, uint16_t programTop) {
    static const uint8_t BREAK_STUB[] = {0xB8, 0xFF, 0x4C, 0xCD, 0x21};  // mov ax,4CFFh; int 21h
    std::memcpy(m.ram + BREAK_STUB_SEGMENT * 16, BREAK_STUB, sizeof BREAK_STUB);
    putWord(m.ram + 0x23 * 4, 0);
    putWord(m.ram + 0x23 * 4 + 2, BREAK_STUB_SEGMENT);

    // No variables (Q24_CARD is the card session's, never the program's); the
    // program's name.
    uint8_t* env = m.ram + ENVIRONMENT_SEGMENT * 16;
    env[0] = 0;
    env[1] = 0;
    putWord(env + 2, 1);
    std::string path = "C:\\" + m.program + ".EXE";
    std::memcpy(env + 4, path.c_str(), path.size() + 1);

    uint8_t* psp = m.ram + PSP_SEGMENT * 16;
    psp[0] = 0xCD;  // INT 20h
    psp[1] = 0x20;
    putWord(psp + 2, programTop);
    putWord(psp + 0x2C, ENVIRONMENT_SEGMENT);
    std::memset(psp + 0x5C, ' ', 12);  // the two FCBs, empty
    psp[0x5C] = 0;
    std::memset(psp + 0x6C, ' ', 12);
    psp[0x6C] = 0;
    psp[0x80] = uint8_t(tail.size());
    std::memcpy(psp + 0x81, tail.data(), tail.size());
    psp[0x81 + tail.size()] = '\r';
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
    if (parseMz(readProgram(path), image, problem) != 0) {
        cannotLoad(path, problem);
    }
    const uint16_t loadSegment = PSP_SEGMENT + 0x10;
    uint32_t needed = 0x10 + image.moduleParagraphs() + image.header.minAlloc;
    uint32_t available = MEMORY_TOP_PARAGRAPH - PSP_SEGMENT;
    if (needed > available) {
        cannotLoad(path, "too large for the memory (" + std::to_string(needed * 16) + " bytes of " +
                             std::to_string(available * 16) + ")");
    }

    // From here on the card is in use.
    m.program = programName(path);
    m.ram = static_cast<uint8_t*>(std::aligned_alloc(4096, RAM_SIZE));
    std::memset(m.ram, 0, RAM_SIZE);
    m.card.open(m.program, m, [&m] { flushConsole(m); });
    platform::installConsoleBreak();
    const card::CardState& card = m.card.state();
    m.v86 = card.cpuV86;

    // What DOS has free once the program is loaded is bounded by dos.memory:
    // all that the program's block grows beyond its load size and DOS's
    // blocks take together, whatever the program gives back of its load.
    m.dos.memoryEnd = uint16_t(MEMORY_TOP_PARAGRAPH);
    m.dos.loadParagraphs = needed;
    m.dos.budget = card.dosMemory / 16;
    uint32_t free = std::min<uint32_t>(m.dos.budget, available - needed);
    uint32_t wanted = 0x10 + image.moduleParagraphs() + uint32_t(image.header.maxAlloc);
    uint32_t given = std::clamp<uint32_t>(wanted, needed, needed + free);
    m.dos.blocks.push_back(MemoryBlock{PSP_SEGMENT, given});
    m.dos.files.fill(-1);
    for (int h = 0; h <= 2; ++h) {
        m.dos.files[std::size_t(h)] = h;
    }

    loadMz(image, loadSegment, m.ram);
    layOutDos(m, tail, uint16_t(PSP_SEGMENT + given));

    uint16_t codeSegment = uint16_t(loadSegment + image.header.cs);
    uint32_t codeBase = uint32_t(codeSegment) * 16;
    uint16_t start = 0;
    uint16_t end = 0;
    uint32_t privStart = codeBase;
    uint32_t privEnd = uint32_t(loadSegment) * 16 + uint32_t(image.module.size());
    if (findPrivilegedSection(image, start, end)) {
        privStart = codeBase + start;
        privEnd = codeBase + end;
    }
    buildMachine(m, privStart, privEnd);
    if (m.options.statistics) {
        startStatistics(m);
    }

    setReg16(m, UC_X86_REG_DS, PSP_SEGMENT);
    setReg16(m, UC_X86_REG_ES, PSP_SEGMENT);
    setReg16(m, UC_X86_REG_SS, uint16_t(loadSegment + image.header.ss));
    uint32_t sp = image.header.sp;
    uc_reg_write(m.uc, UC_X86_REG_ESP, &sp);
    setReg16(m, UC_X86_REG_CS, codeSegment);
    uint32_t ip = image.header.ip;
    uc_reg_write(m.uc, UC_X86_REG_EIP, &ip);
    runMachine(m);
}

}  // namespace

}  // namespace cardrun

int main(int argc, char** argv) {
    return cardrun::run(argc, argv);
}
