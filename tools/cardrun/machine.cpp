// The emulated CPU and everything it reaches except DOS's services.
#include "tools/cardrun/machine.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "card/hex.h"
#include "rom/setup_abi.h"

namespace cardrun {

namespace {

// CR0_PE (bit 0) and CR0_PG (bit 31) are cleared from a CR0 value before the emulated CPU loads
// it, both in buildMachine and at a MOV to CR0. With either set the CPU would leave real mode, and
// the segment times 16 arithmetic used throughout would no longer hold.
constexpr uint32_t FLAG_CARRY = 0x0001;
constexpr uint32_t FLAG_INTERRUPT = 0x0200;
constexpr uint32_t CR0_PE = 0x00000001;
constexpr uint32_t CR0_PG = 0x80000000;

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
    for (unsigned i = 0; i < size; ++i) {
        // unicorn gives the offset from the start of the mapped window, so BUS_BASE is added back
        // to get the address the card sees. Bytes are joined low first: 34h and then 12h make
        // 1234h.
        value |= uint64_t(m.card.bus().readMemory(uint32_t(BUS_BASE + offset + i))) << (8 * i);
    }
    return value;
}

void busWrite(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* user) {
    auto& m = *static_cast<Machine*>(user);
    for (unsigned i = 0; i < size; ++i) {
        m.card.bus().writeMemory(uint32_t(BUS_BASE + offset + i), uint8_t(value >> (8 * i)));
    }
}

// A wide IN becomes one bus access per byte, lowest port first: a word from port 300h reads 300h
// into the low byte and 301h into the high one. The returned value is what unicorn puts in the
// accumulator.
uint32_t portIn(uc_engine*, uint32_t port, int size, void* user) {
    auto& m = *static_cast<Machine*>(user);
    uint32_t value = 0;
    for (int i = 0; i < size; ++i) {
        value |= uint32_t(m.card.bus().inPort(uint16_t(port + i))) << (8 * i);
    }
    return value;
}

void portOut(uc_engine*, uint32_t port, int size, uint32_t value, void* user) {
    auto& m = *static_cast<Machine*>(user);
    for (int i = 0; i < size; ++i) {
        m.card.bus().outPort(uint16_t(port + i), uint8_t(value >> (8 * i)));
    }
}

// The general registers in the order of a ModRM byte's register numbers.
constexpr int GPR32[8] = {UC_X86_REG_EAX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_EBX,
                          UC_X86_REG_ESP, UC_X86_REG_EBP, UC_X86_REG_ESI, UC_X86_REG_EDI};
// Same order as GPR32, so one register number from a ModRM byte indexes either table.
constexpr int GPR16[8] = {UC_X86_REG_AX, UC_X86_REG_CX, UC_X86_REG_DX, UC_X86_REG_BX,
                          UC_X86_REG_SP, UC_X86_REG_BP, UC_X86_REG_SI, UC_X86_REG_DI};

// Callers test m.v86 first and call this before they touch the bus, so the card does not record an
// instruction that never took effect. The code hook sees EIP as a linear address, hence
// Pc::Linear.
[[noreturn]] void trapped(Machine& m, const char* instruction) {
    cannotRun(m, std::string(instruction) +
                     " under a memory manager (cpu.v86 on) stops the machine, at " +
                     where(m, Pc::Linear));
}

// The privileged instructions, seen before they run. CLI, STI and WBINVD run
// on the emulated CPU as they are (the CPU keeps the interrupt flag); the
// card records them. CR0 is the card's: a read gets the card's value, a write
// goes to the card, and the CPU itself only ever holds a CR0 that keeps it in
// real mode. SMSW gives the card's CR0, with PE set under a memory manager.
void privileged(uc_engine*, uint64_t address, uint32_t, void* user) {
    auto& m = *static_cast<Machine*>(user);
    // The hook runs before an instruction, so a result written at once would be overwritten by the
    // instruction itself. The handlers below leave it in m.fix instead, and it is put in the
    // register here, when the hook next runs.
    if (m.fix.pending) {
        setReg32(m, m.fix.reg, m.fix.value);
        m.fix.pending = false;
    }
    if (address + 4 > RAM_SIZE) {
        return;
    }
    const uint8_t* p = m.ram + address;
    // Prefixes may stand before the opcode. Only 66h changes the outcome, by making SMSW write 32
    // bits: 66 0F 01 E0 is SMSW EAX, where E0h gives register form, regField 4 and rm 0.
    bool operand32 = false;
    while (*p == 0x66 || *p == 0x67 || *p == 0x2E || *p == 0x3E || *p == 0x26 || *p == 0x36 ||
           *p == 0x64 || *p == 0x65) {
        operand32 = operand32 || *p == 0x66;
        ++p;
    }
    card::Bus& bus = m.card.bus();
    if (p[0] == 0xFA || p[0] == 0xFB) {
        if (m.v86) {
            trapped(m, p[0] == 0xFA ? "CLI" : "STI");
        }
        if (p[0] == 0xFA) {
            bus.clearInterruptFlag();
        } else {
            bus.setInterruptFlag();
        }
        return;
    }
    if (p[0] != 0x0F) {
        return;
    }
    uint8_t modrm = p[2];
    int regField = (modrm >> 3) & 7;
    int rm = modrm & 7;
    bool registerForm = (modrm >> 6) == 3;
    switch (p[1]) {
        case 0x09:  // WBINVD
            if (m.v86) {
                trapped(m, "WBINVD");
            }
            bus.writeBackInvalidate();
            return;
        case 0x20:  // MOV r32, CRn
            if (regField != 0) {
                return;
            }
            if (m.v86) {
                trapped(m, "MOV from CR0");
            }
            // The instruction will load the CPU's own CR0, which lacks the card's PE and PG bits,
            // so the card's value replaces it afterwards.
            m.fix = PendingRegister{true, GPR32[rm], bus.readCr0()};
            return;
        case 0x22: {  // MOV CRn, r32
            if (regField != 0) {
                return;
            }
            if (m.v86) {
                trapped(m, "MOV to CR0");
            }
            // The order matters: the full value is read and given to the card before the register
            // is changed. For 60000011h the card gets 60000011h, the CPU loads 60000010h, and the
            // fix then restores 60000011h so that the program sees its register unchanged.
            uint32_t value = reg32(m, GPR32[rm]);
            bus.writeCr0(value);
            // The CPU gets a CR0 that keeps it in real mode; the register
            // gets its value back after the instruction.
            setReg32(m, GPR32[rm], value & ~(CR0_PE | CR0_PG));
            m.fix = PendingRegister{true, GPR32[rm], value};
            return;
        }
        case 0x01:  // group 7: SMSW is /4
            if (regField != 4) {
                return;
            }
            if (!registerForm) {
                cannotRun(m, "SMSW to memory is not emulated, at " + where(m, Pc::Linear));
            }
            {
                uint32_t msw = bus.readCr0() | (m.v86 ? CR0_PE : 0);
                // The 16-bit form names the 16-bit register, so the upper half of the 32-bit one
                // is kept. For a CR0 of 60000011h, SMSW AX gives 0011h, while SMSW EAX gives the
                // whole value.
                if (operand32) {
                    m.fix = PendingRegister{true, GPR32[rm], msw};
                } else {
                    m.fix = PendingRegister{true, GPR16[rm], msw & 0xFFFF};
                }
            }
            return;
        default:
            return;
    }
}

// unicorn calls this in place of a handler for both INT instructions and CPU exceptions, and
// pushes no interrupt frame. On return the program goes on after the INT, with whatever registers
// and flags were set here.
void interrupt(uc_engine*, uint32_t number, void* user) {
    auto& m = *static_cast<Machine*>(user);
    switch (number) {
        case 0x21:
            // The break is tested before the service runs, so the call has had no effect yet and
            // can be repeated whole after the handler. Stopping alone tells runMachine nothing;
            // m.stop gives it the reason. With interrupts off the break stays pending and the call
            // proceeds.
            if (platform::hostBreakPending && (reg32(m, UC_X86_REG_EFLAGS) & FLAG_INTERRUPT) != 0) {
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
            }
            m.card.bus().diskService(0x00);
            // AH was 0 to get here and is also the status for success, so AX comes back as it was
            // and only the carry flag reports the result.
            setReg16(m, UC_X86_REG_AX, ax & 0x00FF);
            setCarry(m, false);
            return;
        }
        // These are exceptions, not INT instructions, so there is no two-byte INT to step back
        // over. cannotRun ends the process, which is why these cases need no return.
        case 0x06:
            cannotRun(m, "invalid instruction at " + where(m));
        case 0x00:
            cannotRun(m, "divide error at " + where(m));
        default:
            cannotRun(m, "INT " + card::hexNumber(number, 2) + "h is not provided, at " +
                             where(m, Pc::AfterInt));
    }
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

// unicorn asks for a bool to learn whether the access may be retried. No answer is given, because
// cannotRun ends the process.
bool unmapped(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t, void* user) {
    auto& m = *static_cast<Machine*>(user);
    const char* access = type == UC_MEM_WRITE_UNMAPPED   ? "write"
                         : type == UC_MEM_FETCH_UNMAPPED ? "instruction fetch"
                                                         : "read";
    uint16_t selectors[6];
    readSegments(m.uc, selectors);
    // unicorn reports where the block of code that made the access began.
    cannotRun(m, std::string(access) + " of " + bytesText(size) + " at " +
                     card::hexNumber(uint32_t(address), 5) + "h, outside the memory map (" +
                     segmentsText(selectors) + "), in the code from " + where(m));
}

// --check-segments: an access must lie within 64 KB of one segment register's
// base, as a real CPU faults on an offset above FFFFh.
void checkSegments(uc_engine* uc, uc_mem_type type, uint64_t address, int size, int64_t,
                   void* user) {
    auto& m = *static_cast<Machine*>(user);
    uint16_t selectors[6];
    readSegments(uc, selectors);
    // Address of the last byte, so that an access straddling a segment's end is caught. With
    // DS=0110 the segment covers 01100h to 110FFh: a word at 110FEh passes, but one at 110FFh ends
    // at 11100h and needs another segment register to cover it.
    uint64_t last = address + uint64_t(size) - 1;
    // One register that covers the whole access is enough, whichever one the instruction really
    // used.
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

// The far return from the ROM's setup service.
void farReturn(Machine& m) {
    uint32_t ss = segmentBase(m, UC_X86_REG_SS);
    uint16_t sp = reg16(m, UC_X86_REG_SP);
    uint8_t frame[4];
    for (int i = 0; i < 4; ++i) {
        frame[i] = m.ram[(ss + uint16_t(sp + i)) % RAM_SIZE];
    }
    setReg16(m, UC_X86_REG_SP, uint16_t(sp + 4));
    setReg16(m, UC_X86_REG_CS, uint16_t(frame[2] | (frame[3] << 8)));
    setReg32(m, UC_X86_REG_EIP, uint16_t(frame[0] | (frame[1] << 8)));
}

// DOS's break: the program's INT 23h handler runs as if the INT 21h call had
// raised it; its IRET repeats the call, as DOS does.
void takeBreak(Machine& m) {
    // Cleared first, or the repeated INT 21h would find the same break pending and raise it again
    // without end.
    platform::hostBreakPending = 0;
    uint32_t ss = segmentBase(m, UC_X86_REG_SS);
    uint16_t sp = reg16(m, UC_X86_REG_SP);
    uint16_t flags = uint16_t(reg32(m, UC_X86_REG_EFLAGS));
    uint16_t cs = reg16(m, UC_X86_REG_CS);
    // EIP is already past the two-byte INT 21h. From 0105h the frame gets 0103h, so the handler's
    // IRET lands on the INT again.
    uint16_t ip = uint16_t(reg32(m, UC_X86_REG_EIP) - 2);  // back to the INT 21h
    uint16_t frame[3] = {ip, cs, flags};
    for (int i = 0; i < 6; ++i) {
        // Lays the frame out as an INT does, from the new SP upwards: IP, CS, then flags, each low
        // byte first. The saved flags still have interrupts on, so IRET turns them on again after
        // they are cleared below.
        m.ram[(ss + uint16_t(sp - 6 + i)) % RAM_SIZE] = uint8_t(frame[i / 2] >> (8 * (i % 2)));
    }
    setReg16(m, UC_X86_REG_SP, uint16_t(sp - 6));
    const uint8_t* vector = m.ram + 0x23 * 4;
    setReg16(m, UC_X86_REG_CS, uint16_t(vector[2] | (vector[3] << 8)));
    setReg32(m, UC_X86_REG_EIP, uint16_t(vector[0] | (vector[1] << 8)));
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

// The window runs to the end of conventional memory, not to the end of the 64 KB segment. An
// address at or beyond RAM_SIZE gives an empty window.
card::MemoryWindow Machine::resolve(platform::RealAddress address) {
    uint32_t physical = address.physical().value;
    if (physical >= RAM_SIZE) {
        return {};
    }
    return card::MemoryWindow{ram + physical, RAM_SIZE - physical};
}

void cannotRun(Machine& m, const std::string& what) {
    // Written before endProgram, which does not return, and straight to the host's standard error,
    // so it appears even if the program has closed its own handle 2.
    std::string text = "cardrun: " + what + "\n";
    (void)platform::writeAll(2, text.data(), text.size());
    endProgram(m, EXIT_CANNOT_RUN);
}

// The card must be open by now, since the starting CR0 and interrupt flag come from its state. The
// hooks keep &m and the CPU maps m.ram in place, so the Machine must stay at its address; in
// return, what the services write to m.ram is seen by the program directly.
void buildMachine(Machine& m, uint32_t privStart, uint32_t privEnd) {
    check(uc_open(UC_ARCH_X86, UC_MODE_16, &m.uc), "the CPU emulator");
    check(uc_mem_map_ptr(m.uc, 0, RAM_SIZE, UC_PROT_ALL, m.ram), "conventional memory");
    check(uc_mmio_map(m.uc, BUS_BASE, BUS_SIZE, busRead, &m, busWrite, &m), "the card's bus");
    uc_hook hook;
    // For unicorn, a hook whose begin is above its end (1, 0) applies at every address.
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
    // The end is inclusive, hence privEnd - 1. An empty range must add no hook: 1100h to 1100h
    // would become 1100h to 10FFh, which unicorn takes as every address.
    if (privEnd > privStart) {
        check(uc_hook_add(m.uc, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(privileged), &m,
                          privStart, privEnd - 1),
              "the privileged instructions");
    }
    if (m.options.checkSegments) {
        check(uc_hook_add(m.uc, &hook, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE,
                          reinterpret_cast<void*>(checkSegments), &m, 1, 0),
              "the segment check");
    }
    // The CPU holds the card's CR0, less what would take it out of real mode.
    uint32_t cr0 = m.card.state().registers.cr0 & ~(CR0_PE | CR0_PG);
    uc_reg_write(m.uc, UC_X86_REG_CR0, &cr0);
    // Bit 1 of EFLAGS is always set on an x86 CPU.
    uint32_t flags = 0x0002 | (m.card.state().registers.interrupts ? FLAG_INTERRUPT : 0);
    setReg32(m, UC_X86_REG_EFLAGS, flags);
}

void runMachine(Machine& m) {
    for (;;) {
        // unicorn takes a linear start address, so it is worked out afresh from CS:EIP on each
        // pass, after a break or a service call has moved them.
        uint64_t begin =
            uint64_t(reg16(m, UC_X86_REG_CS)) * 16 + (reg32(m, UC_X86_REG_EIP) & 0xFFFF);
        m.stop = StopReason::None;
        // The service's entry is the stop address, so emulation ends on reaching it, before
        // anything there is executed. The two zeros set no time limit and no instruction limit.
        uc_err e = uc_emu_start(m.uc, begin, SETUP_SERVICE_LINEAR, 0, 0);
        if (m.stop == StopReason::Break) {
            takeBreak(m);
            continue;
        }
        if (e == UC_ERR_INSN_INVALID) {
            cannotRun(m, "invalid instruction at " + where(m));
        }
        if (e != UC_ERR_OK) {
            cannotRun(m, std::string(uc_strerror(e)) + ", at " + where(m));
        }
        uint32_t linear =
            uint32_t(reg16(m, UC_X86_REG_CS)) * 16 + (reg32(m, UC_X86_REG_EIP) & 0xFFFF);
        // A stop elsewhere without an error is not a service call; the program resumes from where
        // it stands.
        if (linear != SETUP_SERVICE_LINEAR) {
            continue;
        }
        const platform::RealAddress entry = platform::SETUP_SERVICE_ENTRY;
        // The bus is told of the call before the service runs, and farReturn comes last, as it
        // moves CS:EIP off the entry; otherwise the next pass would start at its own stop address.
        m.card.bus().noteFarCall(entry.segment, entry.offset);
        m.card.callService(platform::RealAddress{reg16(m, UC_X86_REG_CX), reg16(m, UC_X86_REG_BX)});
        farReturn(m);
    }
}

}  // namespace cardrun
