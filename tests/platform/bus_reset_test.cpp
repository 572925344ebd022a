// A write of 00h to the board register resets the card in a real run over the
// host: the run ends there with exit code 0 and the card is saved as a reset
// leaves it, with what the chip was given kept.
#include <gtest/gtest.h>

#include "card/bus_rig.h"
#include "platform/host/host_session.h"
#include "platform/host_child.h"

namespace card::testing {
namespace {

TEST(BusResetTest, BoardWriteOfZeroEndsTheRunAsAResetOfTheCard) {
    host_test::TempFolder dir;
    CardState before = factoryCard();
    before.recorded.values[1] = 6;  // a store recorded 19200 baud; in use still 9600
    host_test::saveCard(dir, before);
    const Page page = patternPage(0x5A);
    char* argv[] = {const_cast<char*>("zirl"), nullptr};
    host_test::Outcome r = host_test::runChild(dir, [&] {
        platform::HostSession session("ZIRL", 1, argv);
        platform::Hardware& hw = session.hardware();
        hw.clearInterruptFlag();
        hw.writeCr0(0x40000010);
        hw.outPort(0x22, 0x27);
        hw.outPort(0x23, 0x00);
        hw.outPort(0x206, 0x86);
        // A page still programming when the board resets.
        hw.writeMemory(rom::PhysAddress{0xF5555}, 0xAA);
        hw.writeMemory(rom::PhysAddress{0xF2AAA}, 0x55);
        hw.writeMemory(rom::PhysAddress{0xF5555}, 0xA0);
        for (uint32_t i = 0; i < CHIP_PAGE_SIZE; ++i) {
            hw.writeMemory(rom::PhysAddress{0xF0000 + i}, page[i]);
        }
        hw.outPort(0x206, 0x00);
        session.dos().writeOut("not reached\n");
        session.dos().exit(9);
    });
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    CardState after = host_test::loadCard(dir);
    EXPECT_EQ(after.inUse, before.recorded);
    EXPECT_EQ(after.registers, factoryCard().registers);
    EXPECT_TRUE(std::equal(page.begin(), page.end(), after.chip.contents.begin() + 0x10000));
    EXPECT_EQ(after.last.program, "ZIRL");
    EXPECT_EQ(after.last.exitCode, 0);
    EXPECT_EQ(after.last.busAccesses, 3u + 3u + 128u + 1u);
}

}  // namespace
}  // namespace card::testing
