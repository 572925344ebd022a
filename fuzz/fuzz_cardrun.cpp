// cardrun's loader, machine and DOS over arbitrary executables, against the
// card session on a card file in a folder of its own, in one process.
//
// Input: one byte of choices, the command tail up to a 00h byte, then the
// program: an MZ file as it is, or (RAW_CODE) bare code that the target
// wraps into a tiny-model MZ (code, data and a 64 KB stack in one segment,
// entered at its first byte), so that the fuzzer reaches the machine without
// first finding the header. A file "probe.txt" is there to be opened; the
// program may create, write, rename and delete files in the folder.
//
// What must hold: the loader refuses or the run ends, within a bounded
// number of instructions, with an exit code of 0-255; the card file then
// loads, and names the run with the code it ended with (except where the
// emulator failed and the card stays as it was, 70).
//
// Programs that hold the bytes of an instruction unicorn itself fails on
// (FF /3 or FF /5 with a register operand, MOV to a debug register) are
// left out: an emulator that failed cannot be closed and stays in the
// process (after a DR7 breakpoint with 1 GB of memory), which a long
// campaign cannot carry. cardrun's tests cover those instructions.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "card/card_codec.h"
#include "card/card_file.h"
#include "card/card_state.h"
#include "fuzz_input.h"
#include "tools/cardrun/launch.h"

namespace {

enum Choice : uint8_t {
    RAW_CODE = 0x01,
    CHECK_SEGMENTS = 0x02,
    DOS_LINE_ENDS = 0x04,
    UNDER_MEMORY_MANAGER = 0x08,
};

constexpr std::size_t TAIL_MAX = 126;
constexpr uint64_t INSTRUCTIONS = 5000;
constexpr std::size_t MZ_HEADER = 32;

int nullFd = -1;

bool holdsUnrunnable(std::string_view code) {
    for (std::size_t i = 0; i + 1 < code.size(); ++i) {
        uint8_t a = uint8_t(code[i]);
        uint8_t b = uint8_t(code[i + 1]);
        bool farThroughRegister =
            a == 0xFF && (b >> 6) == 3 && (((b >> 3) & 7) == 3 || ((b >> 3) & 7) == 5);
        if (farThroughRegister || (a == 0x0F && b == 0x23)) {
            return true;
        }
    }
    return false;
}

void putWord(std::vector<uint8_t>& bytes, std::size_t at, uint32_t v) {
    bytes[at] = uint8_t(v);
    bytes[at + 1] = uint8_t(v >> 8);
}

std::vector<uint8_t> wrapped(std::string_view code) {
    std::vector<uint8_t> file(MZ_HEADER, 0);
    file.insert(file.end(), code.begin(), code.end());
    uint32_t size = uint32_t(file.size());
    uint32_t paragraphs = uint32_t((code.size() + 15) / 16);
    file[0] = 'M';
    file[1] = 'Z';
    putWord(file, 2, size % 512);
    putWord(file, 4, (size + 511) / 512);
    putWord(file, 8, MZ_HEADER / 16);
    putWord(file, 10, paragraphs < 0x1000 ? 0x1000 - paragraphs : 0);
    putWord(file, 12, 0xFFFF);
    putWord(file, 16, 0xFFFE);  // SP; SS, IP and CS 0
    putWord(file, 24, 0x1C);
    return file;
}

// The folder as each run starts in it: "probe.txt" and a factory card,
// under a memory manager when the input asks; what an earlier run made
// there (it may create, rename and delete files) is gone.
void freshFolder(bool v86) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        std::filesystem::remove_all(entry.path(), ignored);
    }
    std::ofstream("probe.txt") << "abcdefghij";
    card::CardState state = card::factoryCard();
    state.cpuV86 = v86;
    std::vector<uint8_t> bytes = card::encodeCard(state);
    std::ofstream(card::CARD_FILE_NAME, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

card::CardState cardAfter() {
    std::ifstream in(card::CARD_FILE_NAME, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    card::CardState state;
    std::string problem;
    if (card::decodeCard(bytes.data(), bytes.size(), state, problem) != 0) {
        std::abort();
    }
    return state;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // In memory where there is a tmpfs: every run saves the card, synced.
    char inMemory[] = "/dev/shm/fuzz_cardrun.XXXXXX";
    char onDisk[] = "/tmp/fuzz_cardrun.XXXXXX";
    char* folder = ::mkdtemp(inMemory);
    if (folder == nullptr) {
        folder = ::mkdtemp(onDisk);
    }
    if (folder == nullptr || ::chdir(folder) != 0) {
        std::abort();
    }
    nullFd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const uint8_t choices = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string tail(fuzzing::takePart(rest).substr(0, TAIL_MAX));
    for (char& c : tail) {
        c = c == '\r' ? ' ' : c;  // DOS ends the tail at its CR
    }
    if (holdsUnrunnable(rest)) {
        return 0;
    }
    std::vector<uint8_t> file =
        (choices & RAW_CODE) ? wrapped(rest) : std::vector<uint8_t>(rest.begin(), rest.end());
    cardrun::MzImage image;
    std::string problem;
    if (cardrun::parseMz(file, image, problem) != 0 || cardrun::checkFits(image, problem) != 0) {
        return 0;
    }
    freshFolder((choices & UNDER_MEMORY_MANAGER) != 0);
    int code = 0;
    bool emulatorFailed = false;
    {
        cardrun::Machine m;
        m.program = "FUZZ";
        m.options.checkSegments = (choices & CHECK_SEGMENTS) != 0;
        m.options.dosLineEnds = (choices & DOS_LINE_ENDS) != 0;
        m.options.console = {nullFd, nullFd, nullFd};
        m.options.instructionLimit = INSTRUCTIONS;
        m.options.consoleBreak = false;
        code = cardrun::runProgram(m, image, tail);
        emulatorFailed = !m.ending.record;
        cardrun::releaseMachine(m);
    }
    if (code < 0 || code > 255) {
        std::abort();
    }
    if (emulatorFailed) {
        if (code != 70) {
            std::abort();
        }
        return 0;
    }
    if (code == 74) {
        return 0;  // the save failed (the program may have made its name a file of its own)
    }
    card::CardState after = cardAfter();
    if (after.last.program != "FUZZ" || after.last.exitCode != code) {
        std::abort();
    }
    return 0;
}
