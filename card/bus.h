// The simulated card's bus: every port and memory access of a run passes
// here, costs 1 microsecond of simulated time, and reaches the device at its
// address (the flash chip, the chipset, the board register, the speaker).
// The bus also keeps the processor's interrupt flag, CR0 and WBINVD, writes
// the hardware trace when it is on, and plays the operator who resets the
// card after the completion signal.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "card/card_state.h"
#include "card/flash_chip.h"
#include "card/trace.h"

namespace card {

struct BusHooks {
    // The card resets (a write of 00h to port 206h, or the operator). The
    // bus has already written the trace's `reset` line. In the host this
    // ends the run and does not return.
    std::function<void()> reset;
    // The interrupt flag has just been set again: a console break held back
    // while it was clear takes effect now.
    std::function<void()> interruptsEnabled;
};

class Bus {
  public:
    // `trace` receives the hardware trace, one access per line, folded;
    // nullptr when the trace is off.
    Bus(CardState& state, BusHooks hooks, std::FILE* trace);
    ~Bus();
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    uint8_t readMemory(uint32_t physical);
    void writeMemory(uint32_t physical, uint8_t value);
    uint8_t inPort(uint16_t port);
    void outPort(uint16_t port, uint8_t value);
    void clearInterruptFlag();
    void setInterruptFlag();
    uint32_t readCr0();
    // What SMSW stores: CR0 with PE set when the card's CPU runs DOS as under
    // a memory manager (cpu.v86), in virtual-8086 mode. A 16-bit operand takes
    // its low word, the machine status word. Not an access: the trace shows
    // nothing and no time passes.
    uint32_t readMachineStatus() const {
        constexpr uint32_t PE = 0x00000001;
        return state_.cpuV86 ? state_.registers.cr0 | PE : state_.registers.cr0;
    }
    void writeCr0(uint32_t value);
    void writeBackInvalidate();
    void diskService(uint8_t function);
    // A far call into the ROM: shown in the trace, takes no time. Inline, as
    // BRENDAX makes one per statement and the trace is mostly off.
    void noteFarCall(uint16_t segment, uint16_t offset) { note(TraceKind::Call, segment, offset); }

    // The run ends: a page still loading or programming is finished (or left
    // erased under chip.fail-page), the trace is flushed, and the run's
    // time, bus accesses and tones are written into state.last.
    void endRun();
    // The run's time, bus accesses and the tones that have ended so far,
    // written into state.last, as endRun does, with the run going on.
    void noteStatistics();

    // The trace's line still being repeated, as it will be written ("" when
    // none or the trace is off): a save in the middle of the run records it
    // with what the trace file holds so far, and the trace goes on unchanged.
    std::string tracePending() const;
    // errno of the trace's first failed write, 0 while none has failed.
    int traceError() const { return trace_.error; }
    // The trace ends here, its file given up by the caller: the rest of the
    // run goes on as with the trace off.
    void endTrace() { trace_ = TraceWriter{}; }

    bool interruptFlag() const;
    bool tracing() const { return trace_.out != nullptr; }
    // The bus accesses so far, the run's one clock: each takes 1 us.
    uint64_t accesses() const { return clock_; }

  private:
    // Channel 2 of the timer and the speaker gate of port 61h.
    struct Speaker {
        enum class Latch : uint8_t { Idle, Low, High } latch = Latch::Idle;
        uint8_t low = 0;
        bool programmed = false;  // a whole divisor has been written since the control word
        uint16_t divisor = 0;
        bool sounding = false;
        uint16_t toneDivisor = 0;
        uint64_t toneStart = 0;
    };
    // What the operator has heard of the completion signal so far.
    struct Operator {
        std::array<uint32_t, 3> recent{};  // the last three tones heard, as toneWord()
        bool pulseBitLow = false;          // a write of 206h with the pulse bit (5) clear came last
        uint32_t rounds = 0;
    };

    // Inline, so an access with the trace off costs a test; the line is made
    // only out of line, when the trace is on.
    void note(TraceKind kind, uint32_t a, uint32_t b) {
        if (trace_.out != nullptr) [[unlikely]] {
            noteTraced(kind, a, b);
        }
    }
    [[gnu::cold]] void noteTraced(TraceKind kind, uint32_t a, uint32_t b);
    uint8_t readChipset();
    void writeChipset(uint8_t value);
    void writeBoard(uint8_t value);
    bool signalStarts(uint8_t port61) const;
    void writeTimerControl(uint8_t value);
    void writeTimerData(uint8_t value);
    void updateSpeaker();
    void toneEnded();
    void pressReset();

    CardState& state_;
    BusHooks hooks_;
    TraceWriter trace_;
    uint64_t clock_ = 0;  // accesses so far; each takes 1 us
    FlashChip chip_;
    Speaker speaker_;
    Operator operator_;
    std::array<uint8_t, 256> chipset_{};  // registers other than 27h, 28h, 51h
    std::vector<ToneStat> tones_;
};

}  // namespace card
