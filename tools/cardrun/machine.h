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
#include "platform/host/host_console.h"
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
constexpr int EXIT_CANNOT_RUN = 70;  // the program did what the emulator cannot run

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

enum class StopReason { None, Break };

struct Machine final : card::ProgramMemory {
    Options options;
    std::string program;  // as the card records it: BRENDAX, ZIRL, ...
    uc_engine* uc = nullptr;
    uint8_t* ram = nullptr;
    CardLink card;
    DosState dos;
    PendingRegister fix;
    bool v86 = false;
    StopReason stop = StopReason::None;

    card::MemoryWindow resolve(platform::RealAddress address) override;
};

// Makes the CPU and its memory, hooks the bus, the ports, the interrupts and
// (over [privStart, privEnd), linear) the privileged instructions.
void buildMachine(Machine& m, uint32_t privStart, uint32_t privEnd);
// Runs the program from CS:IP until it ends; never returns.
[[noreturn]] void runMachine(Machine& m);

// INT 21h with the registers as the program left them.
void dosService(Machine& m);

// Ends the run with 70 and one line on standard error naming what happened.
[[noreturn]] void cannotRun(Machine& m, const std::string& what);
// Ends the run with the program's exit code: console output flushed, the card
// recorded and saved.
[[noreturn]] void endProgram(Machine& m, int code);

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
