// The emulated CPU and everything it reaches except DOS's services.
#include "tools/cardrun/machine.h"

#include <setjmp.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "card/hex.h"
#include "rom/setup_abi.h"
#include "tools/cardrun/decode.h"
#include "tools/cardrun/statistics.h"

namespace cardrun {

namespace {

constexpr uint32_t FLAG_CARRY = 0x0001;
constexpr uint32_t FLAG_INTERRUPT = 0x0200;
constexpr uint32_t CR0_PE = 0x00000001;
constexpr uint32_t CR0_PG = 0x80000000;
constexpr uint32_t CR0_MSW_BITS = 0x0000000F;  // what LMSW loads: PE, MP, EM, TS

// The console break that ends a run at once: a second break while one is
// pending, or one that no DOS call has taken within BREAK_WAIT_S. Only
// while the card's interrupt flag is on: with it off (a page of the flash
// chip being written) the break is held, as the card's keyboard interrupt
// would be, and looked at again BREAK_WAIT_S later. The decision is the
// signal handler's: once it stops the emulator the run ends, for unicorn
// cannot always go on from a stop that comes from outside (a stop after a
// code hook sends it back to the start of its block of code).
constexpr int BREAK_WAIT_S = 2;
volatile std::sig_atomic_t endNow = 0;
// The emulator of the run, for the signal handlers to stop, and the card,
// whose interrupt flag they read.
uc_engine* volatile running = nullptr;
const card::CardState* volatile runningCard = nullptr;

bool cardInterruptsOn() {
    const card::CardState* card = runningCard;
    return card == nullptr || card->registers.interrupts;
}

// Until the emulator stops, the request is made again every 100 ms: one
// that comes just before the emulator starts again is not lost.
void repeatStop() {
    itimerval t{};
    t.it_value.tv_usec = 100000;
    t.it_interval.tv_usec = 100000;
    setitimer(ITIMER_REAL, &t, nullptr);
}

void requestEnd() {
    endNow = 1;
    if (running != nullptr) {
        uc_emu_stop(running);  // sets the emulator's stop flags, nothing more
    }
    repeatStop();
}

void armBreakTimer() {
    itimerval t{};
    t.it_value.tv_sec = BREAK_WAIT_S;
    setitimer(ITIMER_REAL, &t, nullptr);
}

extern "C" void onRunBreak(int) {
    if (!session::hostBreakPending) {
        session::hostBreakPending = 1;
        armBreakTimer();
    } else if (cardInterruptsOn()) {
        requestEnd();
    }
}

extern "C" void onRunBreakTimer(int) {
    if (endNow || (session::hostBreakPending && cardInterruptsOn())) {
        requestEnd();
    } else if (session::hostBreakPending) {
        armBreakTimer();
    }
}

// A DOS call came: the break waits for its own rules. Not once the run is
// ending at once: its stop requests go on until the emulator has stopped.
void disarmBreakTimer() {
    if (endNow) {
        return;
    }
    itimerval t{};
    setitimer(ITIMER_REAL, &t, nullptr);
}

// SIGINT and SIGTERM, after the host console's own: no SA_RESTART, so that a
// read blocked on the console returns.
void installBreakWatch() {
    struct sigaction a {};
    sigemptyset(&a.sa_mask);
    a.sa_handler = onRunBreak;
    sigaction(SIGINT, &a, nullptr);
    sigaction(SIGTERM, &a, nullptr);
    a.sa_handler = onRunBreakTimer;
    sigaction(SIGALRM, &a, nullptr);
}

// The emulator's own failures (an abort of its code generator, a fault in
// the code it generated): caught while it runs, and taken back to
// runMachine, which names what it can. Anywhere else they are what they are.
constexpr int CRASH_SIGNALS[] = {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE};
sigjmp_buf* volatile crashJump = nullptr;
volatile std::sig_atomic_t crashSignal = 0;
struct sigaction previousAction[NSIG];

extern "C" void onEmulatorCrash(int sig) {
    if (crashJump != nullptr) {
        crashSignal = sig;
        sigjmp_buf* jump = crashJump;
        crashJump = nullptr;
        siglongjmp(*jump, 1);
    }
    sigaction(sig, &previousAction[sig], nullptr);
    raise(sig);
}

void installCrashCatch() {
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    static char altStack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = altStack;
    stack.ss_size = sizeof altStack;
    sigaltstack(&stack, nullptr);
    struct sigaction a {};
    sigemptyset(&a.sa_mask);
    a.sa_handler = onEmulatorCrash;
    a.sa_flags = SA_ONSTACK | SA_NODEFER;
    for (int sig : CRASH_SIGNALS) {
        sigaction(sig, &a, &previousAction[sig]);
    }
}

uint32_t reg32(Machine& m, int reg) {
    uint32_t v = 0;
    uc_reg_read(m.uc, reg, &v);
    return v;
}

void setReg32(Machine& m, int reg, uint32_t value) {
    uc_reg_write(m.uc, reg, &value);
}

uint32_t segmentBase(Machine& m, int reg) {
    return uint32_t(reg16(m, reg)) * 16;
}

// The bus, byte by byte: a word access is two accesses, lower address first,
// as the card's 8-bit bus makes it.
uint64_t busRead(uc_engine*, uint64_t offset, unsigned size, void* user) {
    auto& m = *static_cast<Machine*>(user);
    uint64_t value = 0;
    if (ending(m)) {
        return value;
    }
    for (unsigned i = 0; i < size; ++i) {
        value |= uint64_t(m.card.bus().readMemory(uint32_t(BUS_BASE + offset + i))) << (8 * i);
    }
    return value;
}

void busWrite(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* user) {
    auto& m = *static_cast<Machine*>(user);
    for (unsigned i = 0; i < size && !ending(m); ++i) {
        m.card.bus().writeMemory(uint32_t(BUS_BASE + offset + i), uint8_t(value >> (8 * i)));
    }
}

uint32_t portIn(uc_engine*, uint32_t port, int size, void* user) {
    auto& m = *static_cast<Machine*>(user);
    uint32_t value = 0;
    for (int i = 0; i < size && !ending(m); ++i) {
        value |= uint32_t(m.card.bus().inPort(uint16_t(port + i))) << (8 * i);
    }
    return value;
}

void portOut(uc_engine*, uint32_t port, int size, uint32_t value, void* user) {
    auto& m = *static_cast<Machine*>(user);
    for (int i = 0; i < size && !ending(m); ++i) {
        m.card.bus().outPort(uint16_t(port + i), uint8_t(value >> (8 * i)));
    }
}

// The general registers in the order of a ModRM byte's register numbers.
constexpr int GPR32[8] = {UC_X86_REG_EAX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_EBX,
                          UC_X86_REG_ESP, UC_X86_REG_EBP, UC_X86_REG_ESI, UC_X86_REG_EDI};
// Same order as GPR32, so one register number from a ModRM byte indexes either table.
constexpr int GPR16[8] = {UC_X86_REG_AX, UC_X86_REG_CX, UC_X86_REG_DX, UC_X86_REG_BX,
                          UC_X86_REG_SP, UC_X86_REG_BP, UC_X86_REG_SI, UC_X86_REG_DI};

void trapped(Machine& m, const char* instruction) {
    cannotRun(m, std::string(instruction) +
                     " under a memory manager (cpu.v86 on) stops the machine, at " +
                     where(m, Pc::Linear));
}

// What the privileged instructions do to the card, each after the check for
// a memory manager.
void runCli(Machine& m, const Instruction&) {
    m.card.bus().clearInterruptFlag();
}
void runSti(Machine& m, const Instruction&) {
    m.card.bus().setInterruptFlag();
}
void runWbinvd(Machine& m, const Instruction&) {
    m.card.bus().writeBackInvalidate();
}
void runReadCr0(Machine& m, const Instruction& insn) {
    m.fix = PendingRegister{true, GPR32[insn.rm()], m.card.bus().readCr0()};
}
void runWriteCr0(Machine& m, const Instruction& insn) {
    uint32_t value = reg32(m, GPR32[insn.rm()]);
    m.card.bus().writeCr0(value);
    // The CPU gets a CR0 that keeps it in real mode; the register gets its
    // value back after the instruction.
    setReg32(m, GPR32[insn.rm()], value & ~(CR0_PE | CR0_PG));
    m.fix = PendingRegister{true, GPR32[insn.rm()], value};
}
void runSmsw(Machine& m, const Instruction& insn) {
    if (!insn.registerForm()) {
        cannotRun(m, "SMSW to memory is not emulated, at " + where(m, Pc::Linear));
        return;
    }
    uint32_t msw = m.card.bus().readMachineStatus();
    if (insn.operand32) {
        m.fix = PendingRegister{true, GPR32[insn.rm()], msw};
    } else {
        m.fix = PendingRegister{true, GPR16[insn.rm()], msw & 0xFFFF};
    }
}
void runLmsw(Machine& m, const Instruction& insn) {
    if (!insn.registerForm()) {
        cannotRun(m, "LMSW from memory is not emulated, at " + where(m, Pc::Linear));
        return;
    }
    uint16_t value = reg16(m, GPR16[insn.rm()]);
    if ((value & CR0_PE) != 0) {
        cannotRun(m,
                  "LMSW setting PE (protected mode) is not emulated, at " + where(m, Pc::Linear));
        return;
    }
    card::Bus& bus = m.card.bus();
    uint32_t cr0 = bus.readCr0();
    bus.writeCr0((cr0 & ~CR0_MSW_BITS) | (cr0 & CR0_PE) | (value & CR0_MSW_BITS));
}

constexpr int ANY_REG = -1;

// The privileged instructions by opcode (after 0Fh when `twoByte`) and the
// ModRM byte's reg field where it names the instruction.
struct PrivilegedOp {
    bool twoByte;
    uint8_t opcode;
    int regField;  // ANY_REG for every one
    const char* name;
    bool trapsUnderV86;  // stops the machine under a memory manager
    void (*run)(Machine& m, const Instruction& insn);
};

constexpr PrivilegedOp PRIVILEGED_OPS[] = {
    {false, 0xFA, ANY_REG, "CLI", true, runCli},
    {false, 0xFB, ANY_REG, "STI", true, runSti},
    {true, 0x09, ANY_REG, "WBINVD", true, runWbinvd},
    {true, 0x20, 0, "MOV from CR0", true, runReadCr0},  // MOV r32, CR0
    {true, 0x22, 0, "MOV to CR0", true, runWriteCr0},   // MOV CR0, r32
    {true, 0x01, 4, "SMSW", false, runSmsw},            // group 7 /4
    {true, 0x01, 6, "LMSW", true, runLmsw},             // group 7 /6
};

// The privileged instructions, seen before they run. CLI, STI and WBINVD run
// on the emulated CPU as they are (the CPU keeps the interrupt flag); the
// card records them. CR0 is the card's: a read gets the card's value, a write
// goes to the card, and the CPU itself only ever holds a CR0 that keeps it in
// real mode. SMSW gives the card's CR0, with PE set under a memory manager;
// LMSW writes the card's CR0 too, and one that would set PE (protected mode,
// which the emulator does not run) ends the run. A code hook that stops the
// emulator stops it before the instruction.
void privileged(uc_engine*, uint64_t address, uint32_t, void* user) {
    auto& m = *static_cast<Machine*>(user);
    if (ending(m)) {
        return;
    }
    // The register that the last privileged instruction loads from the card,
    // set now that the instruction has run: this instruction is the one after
    // it, as the helper's `ret` lies inside the watched section (see
    // findPrivilegedSection).
    if (m.fix.pending) {
        setReg32(m, m.fix.reg, m.fix.value);
        m.fix.pending = false;
    }
    Instruction insn;
    if (address >= RAM_SIZE || !decodeInstruction(m.ram, RAM_SIZE, uint32_t(address), insn)) {
        return;  // runs past the memory: the emulator faults on the fetch
    }
    for (const PrivilegedOp& op : PRIVILEGED_OPS) {
        if (op.twoByte == insn.twoByte && op.opcode == insn.opcode &&
            (op.regField == ANY_REG || op.regField == insn.regField())) {
            if (m.v86 && op.trapsUnderV86) {
                trapped(m, op.name);
            } else {
                op.run(m, insn);
            }
            return;
        }
    }
}

// The CPU's exceptions by number, as a message names them.
const char* exceptionName(uint32_t number) {
    switch (number) {
        case 0x00:
            return "divide error";
        case 0x01:
            return "debug exception";
        case 0x05:
            return "BOUND range exceeded";
        case 0x06:
            return "invalid instruction";
        case 0x07:
            return "coprocessor not available";
        case 0x08:
            return "double fault";
        case 0x0C:
            return "stack fault";
        case 0x0D:
            return "general protection fault";
        case 0x10:
            return "coprocessor error";
        case 0x11:
            return "alignment check";
        case 0x13:
            return "SIMD floating-point exception";
        default:
            return nullptr;
    }
}

// The INT instruction that raised interrupt `number`, when the bytes just
// before CS:IP are one (CD nn; CC for 3; CE for 4): its length, else 0.
uint32_t softwareInterrupt(Machine& m, uint32_t number) {
    uint32_t ip = uint32_t(reg16(m, UC_X86_REG_CS)) * 16 + (reg32(m, UC_X86_REG_EIP) & 0xFFFF);
    auto byteAt = [&](uint32_t back) {
        return ip >= back && ip - back < RAM_SIZE ? int(m.ram[ip - back]) : -1;
    };
    if (byteAt(2) == 0xCD && byteAt(1) == int(number)) {
        return 2;
    }
    if ((number == 3 && byteAt(1) == 0xCC) || (number == 4 && byteAt(1) == 0xCE)) {
        return 1;
    }
    return 0;
}

void interrupt(uc_engine*, uint32_t number, void* user) {
    auto& m = *static_cast<Machine*>(user);
    if (ending(m)) {
        return;
    }
    if (endNow) {
        endProgram(m, EXIT_BREAK);
        return;
    }
    switch (number) {
        case 0x21:
            disarmBreakTimer();
            if (session::hostBreakPending && (reg32(m, UC_X86_REG_EFLAGS) & FLAG_INTERRUPT) != 0) {
                m.stop = StopReason::Break;
                uc_emu_stop(m.uc);
                return;
            }
            dosService(m);
            return;
        case 0x13: {
            uint16_t ax = reg16(m, UC_X86_REG_AX);
            if ((ax >> 8) != 0x00) {
                cannotRun(m, "INT 13h function " + card::hexNumber(ax >> 8, 2) +
                                 "h is not provided, at " + where(m, Pc::AfterInt));
                return;
            }
            m.card.bus().diskService(0x00);
            setReg16(m, UC_X86_REG_AX, ax & 0x00FF);
            setCarry(m, false);
            return;
        }
        default:
            break;
    }
    // An INT instruction names where it is; an exception of the CPU is taken
    // at the faulting instruction, where CS:IP still is.
    uint32_t length = softwareInterrupt(m, number);
    const char* name = exceptionName(number);
    if (length == 0 && name != nullptr) {
        cannotRun(m, std::string(name) + " at " + where(m));
        return;
    }
    uint32_t cs = reg16(m, UC_X86_REG_CS);
    uint32_t ip = reg32(m, UC_X86_REG_EIP) - length;
    cannotRun(m, "INT " + card::hexNumber(number, 2) + "h is not provided, at " +
                     card::hexNumber(cs, 4) + ":" + card::hexNumber(ip & 0xFFFF, 4));
}

// The names below, and the selectors that readSegments fills, follow this order; a change to one
// list must be made in the others.
constexpr int SEGMENT_REGISTERS[6] = {UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_ES,
                                      UC_X86_REG_SS, UC_X86_REG_FS, UC_X86_REG_GS};
constexpr const char* SEGMENT_NAMES[6] = {"CS", "DS", "ES", "SS", "FS", "GS"};

void readSegments(uc_engine* uc, uint16_t (&selectors)[6]) {
    void* values[6] = {&selectors[0], &selectors[1], &selectors[2],
                       &selectors[3], &selectors[4], &selectors[5]};
    uc_reg_read_batch(uc, const_cast<int*>(SEGMENT_REGISTERS), values, 6);
}

std::string bytesText(int size) {
    return std::to_string(size) + (size == 1 ? " byte" : " bytes");
}

// "CS=0110 DS=0110 ...", for a message about an access.
std::string segmentsText(const uint16_t (&selectors)[6]) {
    std::string text;
    for (int i = 0; i < 6; ++i) {
        text += std::string(i == 0 ? "" : " ") + SEGMENT_NAMES[i] + "=" +
                card::hexNumber(selectors[i], 4);
    }
    return text;
}

bool unmapped(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t, void* user) {
    auto& m = *static_cast<Machine*>(user);
    const char* access = type == UC_MEM_WRITE_UNMAPPED   ? "write"
                         : type == UC_MEM_FETCH_UNMAPPED ? "instruction fetch"
                                                         : "read";
    if (ending(m)) {
        return false;
    }
    uint16_t selectors[6];
    readSegments(m.uc, selectors);
    // unicorn reports where the block of code that made the access began.
    cannotRun(m, std::string(access) + " of " + bytesText(size) + " at " +
                     card::hexNumber(uint32_t(address), 5) + "h, outside the memory map (" +
                     segmentsText(selectors) + "), in the code from " + where(m));
    return false;
}

// --check-segments: an access must lie within 64 KB of one segment register's
// base, as a real CPU faults on an offset above FFFFh.
void checkSegments(uc_engine* uc, uc_mem_type type, uint64_t address, int size, int64_t,
                   void* user) {
    auto& m = *static_cast<Machine*>(user);
    if (ending(m)) {
        return;
    }
    uint16_t selectors[6];
    readSegments(uc, selectors);
    uint64_t last = address + uint64_t(size) - 1;
    for (uint16_t s : selectors) {
        uint64_t base = uint64_t(s) * 16;
        if (address >= base && last < base + 0x10000) {
            return;
        }
    }
    cannotRun(m, std::string(type == UC_MEM_WRITE ? "write" : "read") + " of " + bytesText(size) +
                     " at " + card::hexNumber(uint32_t(address), 5) + "h, outside the segments (" +
                     segmentsText(selectors) + "), at " + where(m, Pc::Linear));
}

// --check-segments, for the code: the emulator wraps IP from FFFFh to 0,
// where a 386 faults (an instruction that runs past offset FFFFh of CS, or
// one that ends there and does not branch). Seen for each block of code
// before it runs.
void checkFetch(uc_engine*, uint64_t address, uint32_t size, void* user) {
    auto& m = *static_cast<Machine*>(user);
    if (ending(m)) {
        return;
    }
    uint32_t cs = reg16(m, UC_X86_REG_CS);
    uint64_t limit = uint64_t(cs) * 16 + 0x10000;
    if (address + size < limit || address >= limit) {
        return;
    }
    auto at = [cs](uint64_t linear) {
        return card::hexNumber(cs, 4) + ":" + card::hexNumber(uint32_t(linear - cs * 16), 4);
    };
    Instruction insn;
    for (uint64_t p = address; p < address + size; p += insn.length) {
        if (!decodeInstruction(m.ram, RAM_SIZE, uint32_t(p), insn) || p + insn.length > limit) {
            cannotRun(m, "the instruction at " + at(p) + " runs past offset FFFFh of CS");
            return;
        }
        if (p + insn.length == limit && !insn.branches) {
            cannotRun(m, "IP passes FFFFh after the instruction at " + at(p));
            return;
        }
    }
}

// The far return from the ROM's setup service.
void farReturn(Machine& m) {
    uint32_t ss = segmentBase(m, UC_X86_REG_SS);
    uint16_t sp = reg16(m, UC_X86_REG_SP);
    uint8_t frame[4];
    for (int i = 0; i < 4; ++i) {
        frame[i] = m.ram[(ss + uint16_t(sp + i)) % RAM_SIZE];
    }
    setReg16(m, UC_X86_REG_SP, uint16_t(sp + 4));
    setReg16(m, UC_X86_REG_CS, rom::getWord(frame + 2));
    setReg32(m, UC_X86_REG_EIP, rom::getWord(frame));
}

// DOS's break: the program's INT 23h handler runs as if the INT 21h call had
// raised it; its IRET repeats the call, as DOS does.
void takeBreak(Machine& m) {
    session::hostBreakPending = 0;
    uint32_t ss = segmentBase(m, UC_X86_REG_SS);
    uint16_t sp = reg16(m, UC_X86_REG_SP);
    uint16_t flags = uint16_t(reg32(m, UC_X86_REG_EFLAGS));
    uint16_t cs = reg16(m, UC_X86_REG_CS);
    uint16_t ip = uint16_t(reg32(m, UC_X86_REG_EIP) - 2);  // back to the INT 21h
    uint16_t frame[3] = {ip, cs, flags};
    for (int i = 0; i < 6; ++i) {
        m.ram[(ss + uint16_t(sp - 6 + i)) % RAM_SIZE] = uint8_t(frame[i / 2] >> (8 * (i % 2)));
    }
    dropCode(m, ss + uint16_t(sp - 6), 6);
    setReg16(m, UC_X86_REG_SP, uint16_t(sp - 6));
    const uint8_t* vector = m.ram + 0x23 * 4;
    setReg16(m, UC_X86_REG_CS, rom::getWord(vector + 2));
    setReg32(m, UC_X86_REG_EIP, rom::getWord(vector));
    setReg32(m, UC_X86_REG_EFLAGS, flags & ~FLAG_INTERRUPT);
}

// For failures while the machine is being built. It has no Machine, so unlike cannotRun it neither
// flushes the program's console nor goes through CardLink::end.
void check(uc_err e, const char* what) {
    if (e != UC_ERR_OK) {
        std::fprintf(stderr, "cardrun: %s: %s\n", what, uc_strerror(e));
        std::exit(EXIT_CANNOT_RUN);
    }
}

}  // namespace

// `reg` must name a 16-bit register: unicorn stores as many bytes as the register holds, and there
// is room for two.
uint16_t reg16(Machine& m, int reg) {
    uint16_t v = 0;
    uc_reg_read(m.uc, reg, &v);
    return v;
}

void setReg16(Machine& m, int reg, uint16_t value) {
    uc_reg_write(m.uc, reg, &value);
}

// Since no flags were pushed for the INT, the carry goes straight into the CPU's flags, where the
// program's next conditional jump sees it. The other flags are kept.
void setCarry(Machine& m, bool carry) {
    uint32_t flags = reg32(m, UC_X86_REG_EFLAGS);
    flags = carry ? flags | FLAG_CARRY : flags & ~FLAG_CARRY;
    setReg32(m, UC_X86_REG_EFLAGS, flags);
}

std::string where(Machine& m, Pc pc) {
    uint32_t cs = reg16(m, UC_X86_REG_CS);
    uint32_t eip = reg32(m, UC_X86_REG_EIP);
    // The kind of pc depends on who asks. In the code hook EIP includes the segment base: CS=0110
    // with EIP=1203h gives 0110:0103. After an INT it is two bytes too far.
    if (pc == Pc::Linear) {
        eip -= cs * 16;
    } else if (pc == Pc::AfterInt) {
        eip -= 2;
    }
    return card::hexNumber(cs, 4) + ":" + card::hexNumber(eip & 0xFFFF, 4);
}

card::MemoryWindow Machine::resolve(rom::RealAddress address) {
    uint32_t physical = address.physical().value;
    if (physical >= RAM_SIZE) {
        return {};
    }
    // The service reads and writes a request record and the blocks it
    // names, within 64 KB of where they start.
    resolvedLow = std::min(resolvedLow, physical);
    resolvedHigh = std::max(resolvedHigh, std::min<uint32_t>(physical + 0x10000, RAM_SIZE));
    return card::MemoryWindow{ram + physical, RAM_SIZE - physical};
}

void buildMachine(Machine& m, uint32_t privStart, uint32_t privEnd) {
    check(uc_open(UC_ARCH_X86, UC_MODE_16, &m.uc), "the CPU emulator");
    check(uc_mem_map_ptr(m.uc, 0, RAM_SIZE, UC_PROT_ALL, m.ram), "conventional memory");
    check(uc_mmio_map(m.uc, BUS_BASE, BUS_SIZE, busRead, &m, busWrite, &m), "the card's bus");
    uc_hook hook;
    check(uc_hook_add(m.uc, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(portIn), &m, 1, 0,
                      UC_X86_INS_IN),
          "the ports");
    check(uc_hook_add(m.uc, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(portOut), &m, 1, 0,
                      UC_X86_INS_OUT),
          "the ports");
    check(uc_hook_add(m.uc, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(interrupt), &m, 1, 0),
          "the interrupts");
    check(
        uc_hook_add(m.uc, &hook, UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void*>(unmapped), &m, 1, 0),
        "the memory map");
    if (privEnd > privStart) {
        check(uc_hook_add(m.uc, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(privileged), &m,
                          privStart, privEnd - 1),
              "the privileged instructions");
    }
    if (m.options.checkSegments) {
        check(uc_hook_add(m.uc, &hook, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE,
                          reinterpret_cast<void*>(checkSegments), &m, 1, 0),
              "the segment check");
        check(
            uc_hook_add(m.uc, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(checkFetch), &m, 1, 0),
            "the segment check");
    }
    // The CPU holds the card's CR0, less what would take it out of real mode.
    uint32_t cr0 = m.card.state().registers.cr0 & ~(CR0_PE | CR0_PG);
    uc_reg_write(m.uc, UC_X86_REG_CR0, &cr0);
    uint32_t flags = 0x0002 | (m.card.state().registers.interrupts ? FLAG_INTERRUPT : 0);
    setReg32(m, UC_X86_REG_EFLAGS, flags);
}

namespace {

std::string signalName(int sig) {
    switch (sig) {
        case SIGABRT:
            return "SIGABRT";
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGILL:
            return "SIGILL";
        case SIGFPE:
            return "SIGFPE";
        default:
            return "signal " + std::to_string(sig);
    }
}

// The emulator failed inside (crashSignal) and cannot go on; nothing of the
// block of code it was at has run, or only up to an instruction it cannot
// run. The block is searched for one that the emulator is known to fail on:
// that one is named, and the run recorded as for any other 70. Otherwise
// the run ends without touching the card.
void afterCrash(Machine& m) {
    m.broken = true;
    uint32_t cs = reg16(m, UC_X86_REG_CS);
    uint32_t eip = reg32(m, UC_X86_REG_EIP);
    // Where the emulator failed, IP is the block's start, or the failing
    // instruction's; on some paths unicorn leaves the linear address there.
    uint32_t starts[2] = {eip & 0xFFFF, eip - cs * 16};
    for (uint32_t ip : starts) {
        if (ip > 0xFFFF) {
            continue;
        }
        uint32_t at = cs * 16 + ip;
        constexpr int SEARCHED = 64;  // instructions; a block is shorter
        Instruction insn;
        for (int i = 0;
             i < SEARCHED && at < RAM_SIZE && decodeInstruction(m.ram, RAM_SIZE, at, insn); ++i) {
            if (const char* what = unrunnable(insn)) {
                setReg32(m, UC_X86_REG_EIP, at - cs * 16);
                cannotRun(m, std::string(what) + " is not emulated, at " + where(m));
                return;
            }
            if (insn.branches) {
                break;
            }
            at += insn.length;
        }
    }
    setReg32(m, UC_X86_REG_EIP, starts[0]);
    std::string text = "cardrun: the emulator failed (" + signalName(int(crashSignal)) +
                       ") in the code from " + where(m) + "; the card is left as it was\n";
    (void)session::writeAll(2, text.data(), text.size());
    m.stop = StopReason::End;
    m.ending = Ending{EXIT_CANNOT_RUN, false, false};
}

// The run's end, once the emulator has stopped.
int finishRun(Machine& m) {
    running = nullptr;
    runningCard = nullptr;
    itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    if (!m.ending.record) {
        return m.ending.code;
    }
    flushConsole(m);
    printStatistics(m);
    return m.card.end(m.ending.code, m.ending.reset);
}

}  // namespace

int runMachine(Machine& m) {
    // The emulator holds the C library's stderr for its own diagnostics
    // (its code generator's before it aborts): cardrun's messages go to file
    // descriptor 2 directly, one line for each end.
    static std::FILE* quiet = std::fopen("/dev/null", "w");
    if (quiet != nullptr) {
        stderr = quiet;
    }
    installCrashCatch();
    if (m.options.consoleBreak) {
        installBreakWatch();
    }
    static sigjmp_buf jump;
    if (sigsetjmp(jump, 1) != 0) {
        afterCrash(m);
        return finishRun(m);
    }
    runningCard = &m.card.state();
    running = m.uc;
    for (;;) {
        if (endNow && !ending(m)) {
            endProgram(m, EXIT_BREAK);
        }
        if (ending(m)) {
            return finishRun(m);
        }
        uint64_t begin =
            uint64_t(reg16(m, UC_X86_REG_CS)) * 16 + (reg32(m, UC_X86_REG_EIP) & 0xFFFF);
        m.stop = StopReason::None;
        crashJump = &jump;
        uc_err e = uc_emu_start(m.uc, begin, SETUP_SERVICE_LINEAR, 0, m.options.instructionLimit);
        crashJump = nullptr;
        if (ending(m)) {
            continue;
        }
        if (m.stop == StopReason::Break) {
            takeBreak(m);
            continue;
        }
        if (e == UC_ERR_INSN_INVALID) {
            cannotRun(m, "invalid instruction at " + where(m));
            continue;
        }
        if (e != UC_ERR_OK) {
            cannotRun(m, std::string(uc_strerror(e)) + ", at " + where(m));
            continue;
        }
        uint32_t linear =
            uint32_t(reg16(m, UC_X86_REG_CS)) * 16 + (reg32(m, UC_X86_REG_EIP) & 0xFFFF);
        if (linear != SETUP_SERVICE_LINEAR) {
            if (m.options.instructionLimit != 0 && !endNow) {
                endProgram(m, EXIT_BREAK);  // out of instructions: as a break at once
            }
            continue;
        }
        const rom::RealAddress entry = rom::SETUP_SERVICE_ENTRY;
        m.card.bus().noteFarCall(entry.segment, entry.offset);
        m.resolvedLow = RAM_SIZE;
        m.resolvedHigh = 0;
        m.card.callService(rom::RealAddress{reg16(m, UC_X86_REG_CX), reg16(m, UC_X86_REG_BX)});
        if (m.resolvedLow < m.resolvedHigh) {
            dropCode(m, m.resolvedLow, m.resolvedHigh - m.resolvedLow);
        }
        if (!ending(m)) {
            farReturn(m);
        }
    }
}

bool breakEndsRun() {
    return endNow != 0;
}

void releaseMachine(Machine& m) {
    // An emulator that failed inside cannot be closed (closing it fails in
    // turn): it is kept, still reachable, for the rest of the process.
    static std::vector<uc_engine*> failed;
    if (m.broken) {
        failed.push_back(m.uc);
    } else if (m.uc != nullptr) {
        uc_close(m.uc);
    }
    m.uc = nullptr;
    std::free(m.ram);
    m.ram = nullptr;
}

void dropCode(Machine& m, uint32_t start, uint32_t size) {
    if (size == 0 || start >= RAM_SIZE) {
        return;
    }
    uint64_t end = std::min<uint64_t>(uint64_t(start) + size, RAM_SIZE);
    // The macro's arguments go through varargs as 64-bit addresses.
    uc_ctl_remove_cache(m.uc, uint64_t(start), end);
}

void cannotRun(Machine& m, const std::string& what) {
    if (ending(m)) {
        return;
    }
    std::string text = "cardrun: " + what + "\n";
    (void)session::writeAll(2, text.data(), text.size());
    endProgram(m, EXIT_CANNOT_RUN);
}

void endProgram(Machine& m, int code, bool reset) {
    if (ending(m)) {
        return;
    }
    m.stop = StopReason::End;
    m.ending = Ending{code, reset, true};
    uc_emu_stop(m.uc);
}

}  // namespace cardrun
