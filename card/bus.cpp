#include "card/bus.h"

#include <algorithm>

#include "rom/card_hardware.h"

namespace card {

namespace {

using rom::BOARD_PULSE_BIT;
using rom::BOARD_RESET_VALUE;
using rom::SPEAKER_ENABLE_BITS;

// Timer control word: channel in bits 7-6, access mode in bits 5-4.
constexpr uint8_t TIMER_CHANNEL_2 = 2;
constexpr uint8_t TIMER_ACCESS_LOW_HIGH = 3;

// The operator's ear. The completion signal's beeps are 51 delay rounds
// (about 98 000 us); every progress beep is 11 rounds (about 21 000 us).
// Anything of 60 000 us or more counts as a long tone.
constexpr uint64_t LONG_TONE_US = 60000;

constexpr uint32_t toneWord(uint16_t divisor, bool isLong) {
    return uint32_t{divisor} | (isLong ? 0x10000u : 0u);
}

// The closing beeps, then one round of the completion signal.
using rom::CLOSING_BEEP_DIVISORS;
using rom::SIGNAL_BEEP_DIVISORS;
constexpr std::array<uint32_t, 2> CLOSING_TONES = {toneWord(CLOSING_BEEP_DIVISORS[0], true),
                                                   toneWord(CLOSING_BEEP_DIVISORS[1], true)};
constexpr std::array<uint32_t, 3> SIGNAL_TONES = {toneWord(SIGNAL_BEEP_DIVISORS[0], true),
                                                  toneWord(SIGNAL_BEEP_DIVISORS[1], true),
                                                  toneWord(SIGNAL_BEEP_DIVISORS[2], true)};
constexpr uint16_t SIGNAL_FIRST_DIVISOR = SIGNAL_BEEP_DIVISORS[0];

}  // namespace

Bus::Bus(CardState& state, BusHooks hooks, std::FILE* trace)
    : state_(state), hooks_(std::move(hooks)) {
    trace_.out = trace;
    chipInit(chip_, state_.chip);
}

Bus::~Bus() {
    traceFlush(trace_);
}

void Bus::noteTraced(TraceKind kind, uint32_t a, uint32_t b) {
    traceNote(trace_, TraceLine{kind, a, b});
}

uint8_t Bus::readMemory(uint32_t physical) {
    uint64_t now = clock_++;
    uint8_t value = 0xFF;
    uint32_t address = physical - CHIP_BASE;  // wraps to a huge value below the chip
    if (address < CHIP_SIZE) {
        value = chipRead(chip_, address, now);
    }
    note(TraceKind::Read, physical, value);
    return value;
}

void Bus::writeMemory(uint32_t physical, uint8_t value) {
    uint64_t now = clock_++;
    uint32_t address = physical - CHIP_BASE;
    note(TraceKind::Write, physical, value);
    if (address < CHIP_SIZE) {
        chipWrite(chip_, address, value, now);
    }
}

uint8_t Bus::inPort(uint16_t port) {
    ++clock_;
    uint8_t value = 0xFF;
    switch (port) {
        case rom::PIT_COUNTER0_PORT:
            value = 0x00;
            break;
        case rom::CHIPSET_INDEX_PORT:
            value = state_.registers.chipsetIndex;
            break;
        case rom::CHIPSET_DATA_PORT:
            value = readChipset();
            break;
        case rom::SYSTEM_CONTROL_PORT_B:
            value = state_.registers.port61;
            break;
        case rom::BOARD_REGISTER:
            value = state_.registers.board;
            break;
        default:
            break;
    }
    note(TraceKind::In, port, value);
    return value;
}

void Bus::outPort(uint16_t port, uint8_t value) {
    if (port == rom::SYSTEM_CONTROL_PORT_B && signalStarts(value)) [[unlikely]] {
        pressReset();  // before the write: the signal's first beep never starts
        return;
    }
    ++clock_;
    note(TraceKind::Out, port, value);
    switch (port) {
        case rom::CHIPSET_INDEX_PORT:
            state_.registers.chipsetIndex = value;
            break;
        case rom::CHIPSET_DATA_PORT:
            writeChipset(value);
            break;
        case rom::PIT_COUNTER2_PORT:
            writeTimerData(value);
            break;
        case rom::PIT_CONTROL_PORT:
            writeTimerControl(value);
            break;
        case rom::SYSTEM_CONTROL_PORT_B:
            state_.registers.port61 = value;
            updateSpeaker();
            break;
        case rom::BOARD_REGISTER:
            writeBoard(value);
            break;
        default:
            break;
    }
}

uint8_t Bus::readChipset() {
    Registers& r = state_.registers;
    switch (r.chipsetIndex) {
        case rom::CHIPSET_REG_27:
            return r.chipset27;
        case rom::CHIPSET_REG_28:
            return r.chipset28;
        case rom::CHIPSET_REG_51:
            return r.chipset51;
        default:
            return chipset_[r.chipsetIndex];
    }
}

void Bus::writeChipset(uint8_t value) {
    Registers& r = state_.registers;
    switch (r.chipsetIndex) {
        case rom::CHIPSET_REG_27:
            r.chipset27 = value;
            break;
        case rom::CHIPSET_REG_28:
            r.chipset28 = value;
            break;
        case rom::CHIPSET_REG_51:
            r.chipset51 = value;
            break;
        default:
            chipset_[r.chipsetIndex] = value;
            break;
    }
}

// The operator presses reset once the completion signal has sounded
// state.resetAfterSignal rounds. The rule, from what the speaker plays:
// - a round is three long tones of divisors 200, 400 and 600 in a row,
//   followed by a bit-5 pulse of the board register (a write with bit 5
//   clear, then one with bit 5 set); the reset comes right after that pulse;
// - with 0 rounds, the reset comes before the write of port 61h that would
//   switch the speaker on with divisor 200 right after the long closing
//   tones 300 and 200: the signal's first beep never sounds.
// Progress beeps are short, so they never look like the signal; the failure
// path's closing tones are not followed by a third tone, and the reboot
// step's tone is 300, so neither resets here.
void Bus::writeBoard(uint8_t value) {
    state_.registers.board = value;
    if (value == BOARD_RESET_VALUE) {
        pressReset();
        return;
    }
    if ((value & BOARD_PULSE_BIT) == 0) {
        operator_.pulseBitLow = true;
        return;
    }
    bool pulsed = operator_.pulseBitLow;
    operator_.pulseBitLow = false;
    if (pulsed && operator_.recent == SIGNAL_TONES) {
        operator_.recent = {};
        ++operator_.rounds;
        if (state_.resetAfterSignal != 0 && operator_.rounds >= state_.resetAfterSignal) {
            pressReset();
        }
    }
}

// With 0 rounds: the write of port 61h that would switch the speaker on for
// the signal's first beep, right after the closing tones. The divisor is
// the one set for that beep, or the closing 200 still, when the gate comes
// before the timer; the reboot step's 300 is neither.
bool Bus::signalStarts(uint8_t port61) const {
    return state_.resetAfterSignal == 0 && (port61 & SPEAKER_ENABLE_BITS) == SPEAKER_ENABLE_BITS &&
           !speaker_.sounding && speaker_.divisor == SIGNAL_FIRST_DIVISOR &&
           operator_.recent[1] == CLOSING_TONES[0] && operator_.recent[2] == CLOSING_TONES[1];
}

void Bus::writeTimerControl(uint8_t value) {
    if ((value >> 6) != TIMER_CHANNEL_2) {
        return;
    }
    uint8_t access = (value >> 4) & 3;
    if (access == 0) {
        return;  // a counter latch: the count goes on
    }
    // A new control word stops the channel until its divisor is written.
    speaker_.programmed = false;
    speaker_.latch = access == TIMER_ACCESS_LOW_HIGH ? Speaker::Latch::Low : Speaker::Latch::Idle;
    updateSpeaker();
}

void Bus::writeTimerData(uint8_t value) {
    switch (speaker_.latch) {
        case Speaker::Latch::Idle:
            break;
        case Speaker::Latch::Low:
            speaker_.low = value;
            speaker_.latch = Speaker::Latch::High;
            break;
        case Speaker::Latch::High:
            speaker_.divisor = static_cast<uint16_t>(speaker_.low | (value << 8));
            speaker_.programmed = true;
            speaker_.latch = Speaker::Latch::Low;
            updateSpeaker();
            break;
    }
}

// A tone lasts from the end of the access that starts it to the end of the
// access that stops it (or changes its divisor).
void Bus::updateSpeaker() {
    bool on = speaker_.programmed &&
              (state_.registers.port61 & SPEAKER_ENABLE_BITS) == SPEAKER_ENABLE_BITS;
    if (on == speaker_.sounding && (!on || speaker_.toneDivisor == speaker_.divisor)) {
        return;
    }
    if (speaker_.sounding) {
        toneEnded();
    }
    if (!on) {
        return;
    }
    speaker_.sounding = true;
    speaker_.toneDivisor = speaker_.divisor;
    speaker_.toneStart = clock_;
}

void Bus::toneEnded() {
    speaker_.sounding = false;
    uint64_t length = clock_ - speaker_.toneStart;
    auto row = std::find_if(tones_.begin(), tones_.end(), [&](const ToneStat& t) {
        return t.divisor == speaker_.toneDivisor && t.lengthUs == length;
    });
    if (row == tones_.end()) {
        tones_.push_back({speaker_.toneDivisor, length, 1});
    } else {
        ++row->count;
    }
    operator_.recent = {operator_.recent[1], operator_.recent[2],
                        toneWord(speaker_.toneDivisor, length >= LONG_TONE_US)};
}

void Bus::pressReset() {
    note(TraceKind::Reset, 0, 0);
    endRun();
    operator_ = Operator{};
    if (hooks_.reset) {
        hooks_.reset();
    }
}

void Bus::clearInterruptFlag() {
    state_.registers.interrupts = false;
    note(TraceKind::Cli, 0, 0);
}

void Bus::setInterruptFlag() {
    state_.registers.interrupts = true;
    note(TraceKind::Sti, 0, 0);
    if (hooks_.interruptsEnabled) {
        hooks_.interruptsEnabled();
    }
}

uint32_t Bus::readCr0() {
    return state_.registers.cr0;
}

void Bus::writeCr0(uint32_t value) {
    note(TraceKind::Cr0, state_.registers.cr0, value);
    state_.registers.cr0 = value;
}

void Bus::writeBackInvalidate() {
    note(TraceKind::Wbinvd, 0, 0);
}

void Bus::diskService(uint8_t function) {
    note(TraceKind::Int13, function, 0);
}

void Bus::endRun() {
    if (speaker_.sounding) {
        toneEnded();
    }
    chipFinish(chip_);
    traceFlush(trace_);
    noteStatistics();
}

void Bus::noteStatistics() {
    // One clock gives both: the card file keeps the two fields.
    state_.last.timeUs = clock_;
    state_.last.busAccesses = clock_;
    state_.last.tones = tones_;
}

std::string Bus::tracePending() const {
    char text[TRACE_LINE_MAX];
    int length = trace_.out == nullptr ? 0 : formatPendingLine(trace_, text, sizeof text);
    return length > 0 ? std::string(text, std::size_t(length)) : std::string();
}

bool Bus::interruptFlag() const {
    return state_.registers.interrupts;
}

}  // namespace card
