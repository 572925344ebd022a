// The machine that cardrun runs a real-mode program on: the emulated CPU
// (unicorn) with 512 KB of conventional memory, the card's bus above it and
// on the ports, DOS's services on INT 21h, the disk service on INT 13h and
// the ROM's setup service behind its far call.
#pragma once

#include <unicorn/unicorn.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "card/setup_service.h"
#include "platform/exit_codes.h"
#include "session/host_console.h"
#include "tools/cardrun/card_link.h"

namespace cardrun {

// Conventional memory: 0 to 7FFFFh. Above it up to 100000h is the card's bus.
constexpr uint32_t RAM_SIZE = 0x80000;
constexpr uint32_t BUS_BASE = 0x80000;
constexpr uint32_t BUS_SIZE = 0x80000;
// The ROM's setup service, as a linear address: the emulator stops there.
constexpr uint32_t SETUP_SERVICE_LINEAR = 0xFFFE6;

// Where DOS keeps its own things below the program.
constexpr uint16_t BREAK_STUB_SEGMENT = 0x0050;   // the default Ctrl-C handler
constexpr uint16_t ENVIRONMENT_SEGMENT = 0x0060;  // the program's environment
constexpr uint16_t PSP_SEGMENT = 0x0100;          // the program's PSP; its code follows

// cardrun's own exit codes.
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_CANNOT_RUN = 70;               // the program did what the emulator cannot run
constexpr int EXIT_BREAK = platform::EXIT_BREAK;  // a console break ended the run

// DOS's error codes of INT 21h (AX with the carry flag set).
enum DosError : uint16_t {
    DOS_INVALID_FUNCTION = 1,
    DOS_FILE_NOT_FOUND = 2,
    DOS_PATH_NOT_FOUND = 3,
    DOS_TOO_MANY_OPEN_FILES = 4,
    DOS_ACCESS_DENIED = 5,
    DOS_INVALID_HANDLE = 6,
    DOS_INSUFFICIENT_MEMORY = 8,
    DOS_INVALID_BLOCK = 9,
    DOS_INVALID_ACCESS_CODE = 12,
    DOS_SEEK_ERROR = 0x19,
};

constexpr int DOS_HANDLES = 20;  // the PSP's handle table

struct Options {
    bool dosLineEnds = false;
    bool checkSegments = false;
    // The host descriptors behind DOS's handles 0, 1 and 2.
    std::array<int, 3> console{0, 1, 2};
    // At most this many instructions between two stops of the emulator, then
    // the run ends as a console break ends it at once (0: no bound).
    uint64_t instructionLimit = 0;
    // SIGINT and SIGTERM are the console break (off where the caller keeps
    // the process's signals to itself).
    bool consoleBreak = true;
    bool statistics = false;
};

// One memory block of DOS's: the program's own (first) and those of AH=48h.
struct MemoryBlock {
    uint16_t segment;     // first paragraph of the block
    uint32_t paragraphs;  // its size
};

struct DosState {
    std::array<int, DOS_HANDLES> files{};  // host descriptor of each handle, -1 when closed
    std::array<bool, 3> pendingCr{};  // console handles: a CR written last, its LF not yet seen
    std::vector<MemoryBlock> blocks;  // sorted by segment; blocks[0] is the program's
    uint16_t memoryEnd = 0;           // first paragraph DOS cannot give out
    // dos.memory, in paragraphs: what the program's block may grow beyond its
    // load size and DOS's blocks may take, all together.
    uint32_t loadParagraphs = 0;
    uint32_t budget = 0;
};

// A privileged instruction's register result, put in place once the CPU has
// run the instruction (the code hook sees each instruction before it runs).
struct PendingRegister {
    bool pending = false;
    int reg = 0;  // unicorn register id
    uint32_t value = 0;
};

// Why the emulator stopped: a break to take at the INT 21h call that made
// it stop; or the end of the run, which is made once the emulator has
// stopped (never from inside a hook, so that the emulator is left alone).
enum class StopReason { None, Break, End };

// How the run ends.
struct Ending {
    int code = 0;
    bool reset = false;  // the card reset
    // The card records the run. Not when the emulator itself failed: the
    // card then stays as the last save left it.
    bool record = true;
};

struct Machine final : card::ProgramMemory {
    Options options;
    std::string program;  // as the card records it: BRENDAX, ZIRL, ...
    uc_engine* uc = nullptr;
    uint8_t* ram = nullptr;
    CardLink card;
    DosState dos;
    PendingRegister fix;
    bool v86 = false;
    bool broken = false;  // the emulator failed inside; it cannot go on
    StopReason stop = StopReason::None;
    Ending ending;
    // The lowest and highest address that the setup service was handed
    // during one call (its writes there drop the code translated from them).
    uint32_t resolvedLow = RAM_SIZE;
    uint32_t resolvedHigh = 0;

    card::MemoryWindow resolve(rom::RealAddress address) override;
};

// Makes the CPU and its memory, hooks the bus, the ports, the interrupts and
// (over [privStart, privEnd), linear) the privileged instructions.
void buildMachine(Machine& m, uint32_t privStart, uint32_t privEnd);
// Runs the program from CS:IP until it ends, then ends the card's side of
// the run. Returns the process's exit code.
int runMachine(Machine& m);
// Closes the emulator and gives back the memory (the card stays with `m`).
void releaseMachine(Machine& m);

// INT 21h with the registers as the program left them.
void dosService(Machine& m);

// The run ends with 70 after one line on standard error naming what
// happened. Like endProgram, it only stops the emulator: the caller returns
// to it, and nothing more of the program runs.
void cannotRun(Machine& m, const std::string& what);
// The run ends with the program's exit code once the emulator has stopped:
// console output flushed, the card recorded and saved.
void endProgram(Machine& m, int code, bool reset = false);
// True once the run is ending: the hooks then do nothing more.
inline bool ending(const Machine& m) {
    return m.stop == StopReason::End;
}

// A console break ends the run at once: a second break came while one was
// pending, or no DOS call took the first in time, with the card's interrupt
// flag on (with it off the break is held, and looked at again later).
bool breakEndsRun();

// The code translated from [start, start + size) is dropped: DOS wrote there.
void dropCode(Machine& m, uint32_t start, uint32_t size);

// Writes out a CR the console still holds back (no LF can follow any more).
void flushConsole(Machine& m);

// Register access for the services.
uint16_t reg16(Machine& m, int reg);
void setReg16(Machine& m, int reg, uint16_t value);
void setCarry(Machine& m, bool carry);
// How the instruction pointer reads where a message is made: code and memory
// hooks see it as a linear address, an interrupt's hook just after the INT
// instruction, the others at the instruction.
enum class Pc { AtInstruction, Linear, AfterInt };
// "SSSS:OOOO" of the instruction the CPU is at.
std::string where(Machine& m, Pc pc = Pc::AtInstruction);

}  // namespace cardrun
