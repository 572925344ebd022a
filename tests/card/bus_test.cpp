// The card's bus: its memory map, ports, time, processor state, the speaker's
// tones and the operator who resets the card after the completion signal.
#include <gtest/gtest.h>

#include <vector>

#include "bus_rig.h"

namespace card::testing {
namespace {

TEST(BusTest, MemoryMapPutsTheChipAtE0000hAndNothingElsewhere) {
    BusRig rig;
    struct Case {
        uint32_t address;
        uint8_t read;
    };
    const Case cases[] = {
        {0x00000, 0xFF}, {0x80000, 0xFF},
        {0xDFFFF, 0xFF}, {0xE0000, 0xFF},  // the chip, erased there
        {0xFFF00, 'T'},  {0xFFF07, '4'},
        {0xFFF08, 0x00}, {0xFFFF0, 0xEA},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rig.bus.readMemory(c.address), c.read) << std::hex << c.address;
    }
    // A write where there is no device goes nowhere and costs its 1 us too.
    std::vector<uint8_t> before = rig.state.chip.contents;
    rig.bus.writeMemory(0x50000, 0x12);
    rig.bus.writeMemory(0xDFFFF, 0x34);
    EXPECT_EQ(rig.bus.readMemory(0x50000), 0xFF);
    EXPECT_EQ(rig.state.chip.contents, before);
    EXPECT_EQ(rig.bus.accesses(), std::size(cases) + 3);
}

TEST(BusTest, OnlyPortAndMemoryAccessesTakeTime) {
    BusRig rig;
    Bus& bus = rig.bus;
    bus.inPort(0x40);
    bus.outPort(0x80, 1);
    bus.readMemory(0xFFF00);
    bus.writeMemory(0x10000, 0);
    bus.clearInterruptFlag();
    bus.setInterruptFlag();
    bus.writeCr0(bus.readCr0());
    bus.writeBackInvalidate();
    bus.diskService(0);
    bus.noteFarCall(0xF000, 0xFFE6);
    EXPECT_EQ(bus.accesses(), 4u);
    bus.endRun();
    EXPECT_EQ(rig.state.last.timeUs, 4u);
    EXPECT_EQ(rig.state.last.busAccesses, 4u);
}

TEST(BusTest, PortsHoldWhatIsWrittenOrReadFixedValues) {
    BusRig rig;
    Bus& bus = rig.bus;
    struct Case {
        uint16_t port;
        uint8_t factory;  // read on a factory card
        int write;        // -1: none
        uint8_t after;
    };
    const Case cases[] = {
        {0x40, 0x00, 0x55, 0x00}, {0x206, 0x06, 0x26, 0x26}, {0x61, 0x00, 0x30, 0x30},
        {0x80, 0xFF, 0x12, 0xFF}, {0x3F8, 0xFF, 0x41, 0xFF}, {0x42, 0xFF, -1, 0xFF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bus.inPort(c.port), c.factory) << std::hex << c.port;
        if (c.write >= 0) {
            bus.outPort(c.port, static_cast<uint8_t>(c.write));
        }
        EXPECT_EQ(bus.inPort(c.port), c.after) << std::hex << c.port;
    }
    EXPECT_EQ(rig.state.registers.board, 0x26);
    EXPECT_EQ(rig.state.registers.port61, 0x30);
}

TEST(BusTest, ChipsetRegistersBehindIndexAndDataPorts) {
    BusRig rig;
    Bus& bus = rig.bus;
    auto readRegister = [&](uint8_t index) {
        bus.outPort(0x22, index);
        return bus.inPort(0x23);
    };
    auto writeRegister = [&](uint8_t index, uint8_t value) {
        bus.outPort(0x22, index);
        bus.outPort(0x23, value);
    };
    EXPECT_EQ(readRegister(0x27), 0x33);
    EXPECT_EQ(readRegister(0x28), 0x43);
    EXPECT_EQ(readRegister(0x51), 0x00);
    writeRegister(0x27, 0x00);
    writeRegister(0x28, 0x5A);
    writeRegister(0x51, 0x04);
    writeRegister(0x60, 0x99);
    EXPECT_EQ(rig.state.registers.chipset27, 0x00);
    EXPECT_EQ(rig.state.registers.chipset28, 0x5A);
    EXPECT_EQ(rig.state.registers.chipset51, 0x04);
    EXPECT_EQ(readRegister(0x60), 0x99);
    EXPECT_EQ(readRegister(0x27), 0x00);
    EXPECT_EQ(rig.state.registers.chipsetIndex, 0x27);
}

TEST(BusTest, ProcessorStateAndTheInterruptsEnabledHook) {
    BusRig rig;
    Bus& bus = rig.bus;
    bus.clearInterruptFlag();
    EXPECT_FALSE(bus.interruptFlag());
    EXPECT_FALSE(rig.state.registers.interrupts);
    EXPECT_EQ(rig.interruptsEnabled, 0);
    bool flagSeenByHook = false;
    Bus hooked(rig.state,
               BusHooks{nullptr, [&] { flagSeenByHook = rig.state.registers.interrupts; }},
               nullptr);
    hooked.setInterruptFlag();
    EXPECT_TRUE(flagSeenByHook);
    EXPECT_TRUE(hooked.interruptFlag());

    EXPECT_EQ(bus.readCr0(), 0x00000010u);
    bus.writeCr0(0x40000011);
    EXPECT_EQ(bus.readCr0(), 0x40000011u);
    EXPECT_EQ(rig.state.registers.cr0, 0x40000011u);
}

// A beep sounds from the write that sets port 61h's bits to the write that
// clears them: its 1920 x (n + 1) delay reads and the read of port 61h.
TEST(BusTest, TonesAreRecordedGroupedByDivisorAndLength) {
    BusRig rig;
    Bus& bus = rig.bus;
    beep(bus, 400, 0);
    beep(bus, 300, 1);
    beep(bus, 400, 0);
    // Speaker bits set without a divisor programmed since the control word: silence.
    bus.outPort(0x43, 0xB6);
    bus.outPort(0x61, 0x03);
    delayRounds(bus, 0);
    bus.outPort(0x61, 0x00);
    // A new divisor while sounding ends one tone and starts the next.
    bus.outPort(0x42, 0x58);
    bus.outPort(0x42, 0x02);
    bus.outPort(0x61, 0x03);
    bus.inPort(0x40);
    bus.outPort(0x42, 0xC8);
    bus.outPort(0x42, 0x00);
    bus.inPort(0x40);
    // Still sounding when the run ends.
    bus.inPort(0x40);
    bus.endRun();
    const std::vector<ToneStat> expected = {
        {400, 1922, 2}, {300, 3842, 1}, {600, 3, 1}, {200, 2, 1}};
    EXPECT_EQ(rig.state.last.tones, expected);
}

TEST(BusTest, BoardWriteOfZeroResetsTheCard) {
    BusRig rig;
    Bus& bus = rig.bus;
    sendPageCommand(bus, 0xE0000);
    writeBytes(bus, 0xE0000, patternPage(9));
    bus.outPort(0x206, 0x80);
    EXPECT_EQ(rig.resets, 0);
    bus.outPort(0x206, 0x00);
    EXPECT_EQ(rig.resets, 1);
    // The run ended with the reset: the page the chip was given is in it.
    EXPECT_EQ(rig.state.chip.contents[0x7F], patternPage(9)[127]);
    EXPECT_EQ(rig.state.last.busAccesses, 3u + 128u + 2u);
}

// ZIRL's ending: closing beeps, then rounds of the completion signal until
// the operator resets. `step` counts the signal's operations (three beeps and
// a pulse to a round) done before the reset came.
struct OperatorCase {
    uint32_t resetAfterSignal;
    uint32_t stepsBeforeReset;
    std::vector<ToneStat> tones;
};

constexpr uint64_t LONG = 51 * 1920 + 2;

class OperatorTest : public ::testing::TestWithParam<OperatorCase> {};

TEST_P(OperatorTest, ResetsAfterTheGivenRoundsOfTheCompletionSignal) {
    BusRig rig;
    rig.state.resetAfterSignal = GetParam().resetAfterSignal;
    Bus& bus = rig.bus;
    beep(bus, 400, 10);  // a progress beep of the page loop
    beep(bus, 300, 10);
    beep(bus, 300, 50);  // the closing beeps
    beep(bus, 200, 50);
    uint32_t steps = 0;
    for (uint32_t round = 0; round < 5 && rig.resets == 0; ++round) {
        for (uint16_t divisor : {200, 400, 600}) {
            beep(bus, divisor, 50);
            if (rig.resets != 0) {
                break;
            }
            ++steps;
        }
        if (rig.resets == 0) {
            pulseBoardBit5(bus);
            ++steps;
        }
    }
    EXPECT_EQ(rig.resets, 1);
    EXPECT_EQ(steps, GetParam().stepsBeforeReset);
    EXPECT_EQ(rig.state.last.tones, GetParam().tones);
}

INSTANTIATE_TEST_SUITE_P(
    Rounds, OperatorTest,
    ::testing::Values(
        OperatorCase{0, 0, {{400, 21122, 1}, {300, 21122, 1}, {300, LONG, 1}, {200, LONG, 1}}},
        OperatorCase{1,
                     4,
                     {{400, 21122, 1},
                      {300, 21122, 1},
                      {300, LONG, 1},
                      {200, LONG, 2},
                      {400, LONG, 1},
                      {600, LONG, 1}}},
        OperatorCase{3,
                     12,
                     {{400, 21122, 1},
                      {300, 21122, 1},
                      {300, LONG, 1},
                      {200, LONG, 4},
                      {400, LONG, 3},
                      {600, LONG, 3}}}));

// With 0 rounds the signal's first beep never sounds: the reset comes before
// the write of port 61h that would switch the speaker on, whether the timer
// was given the beep's divisor before that write or not.
TEST(OperatorTest, ZeroRoundsResetsBeforeTheSpeakerIsSwitchedOn) {
    for (bool timerFirst : {true, false}) {
        std::FILE* trace = std::tmpfile();
        {
            BusRig rig(ChipType::At29c010a, trace);
            rig.state.resetAfterSignal = 0;
            Bus& bus = rig.bus;
            beep(bus, 300, 50);  // the closing beeps
            beep(bus, 200, 50);
            if (timerFirst) {
                bus.outPort(0x43, 0xB6);
                bus.outPort(0x42, 200);
                bus.outPort(0x42, 0);
            }
            bus.outPort(0x61, bus.inPort(0x61) | 0x03);
            EXPECT_EQ(rig.resets, 1) << timerFirst;
        }
        std::string text = streamText(trace);
        std::fclose(trace);
        std::string tail =
            timerFirst ? "out 042 00\nin 061 -> 00\nreset\n" : "in 061 -> 00\nreset\n";
        ASSERT_GE(text.size(), tail.size());
        EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << timerFirst;
    }
}

// The same closing beeps end ZIRL's failure path, and the reboot step plays
// a 300 after them and then resets the board itself: the operator waits.
TEST(OperatorWaitTest, WaitsThroughTheFailurePathAndTheRebootStep) {
    for (uint32_t rounds : {0u, 1u}) {
        BusRig rig;
        rig.state.resetAfterSignal = rounds;
        Bus& bus = rig.bus;
        beep(bus, 300, 50);
        beep(bus, 200, 50);
        bus.setInterruptFlag();
        pulseBoardBit5(bus);
        beep(bus, 300, 50);
        EXPECT_EQ(rig.resets, 0) << rounds;
        bus.outPort(0x206, 0x00);
        EXPECT_EQ(rig.resets, 1) << rounds;
    }
}

}  // namespace
}  // namespace card::testing
