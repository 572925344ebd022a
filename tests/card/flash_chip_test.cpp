// The flash chip as its data sheet describes it, seen through the bus: the
// page-write command, the page buffer, data polling, SDP and the faults, for
// both chip types.
#include <gtest/gtest.h>

#include <vector>

#include "bus_rig.h"

namespace card::testing {
namespace {

struct ChipCase {
    ChipType type;
    uint32_t byteLoadTimeoutUs;
    uint32_t writeCycleUs;
};

// Data-sheet timings: a page read back after the byte-load time-out and the
// write cycle have passed, counted in reads of 1 us each.
constexpr ChipCase CHIPS[] = {
    {ChipType::At29c010a, 150, 10000},
    {ChipType::Sst29ee010, 200, 5000},
};

// The chip table against the card: one row for each type, named apart; a
// chip record that says nothing more, and a factory card of each type, take
// the row's write cycle.
TEST(ChipModels, OneRowForEachTypeAndTheCardsDefaultsFromIt) {
    for (const ChipCase& c : CHIPS) {
        int rows = 0;
        for (const ChipModel& m : CHIP_MODELS) {
            rows += m.type == c.type ? 1 : 0;
        }
        EXPECT_EQ(rows, 1) << chipModel(c.type).name;
        EXPECT_EQ(factoryCard(c.type).chip.writeUs, chipModel(c.type).writeCycleUs);
        EXPECT_EQ(factoryCard(c.type).chip.type, c.type);
    }
    EXPECT_NE(CHIP_MODELS[0].name, CHIP_MODELS[1].name);
    const ChipState plain;
    EXPECT_EQ(plain.writeUs, chipModel(plain.type).writeCycleUs);
    EXPECT_EQ(factoryCard().chip.type, plain.type);
}

class FlashChipTest : public ::testing::TestWithParam<ChipCase> {
  protected:
    BusRig rig{GetParam().type};
    Bus& bus = rig.bus;
    uint32_t busyReads() const { return GetParam().byteLoadTimeoutUs + rig.state.chip.writeUs; }
};

INSTANTIATE_TEST_SUITE_P(BothTypes, FlashChipTest, ::testing::ValuesIn(CHIPS), [](const auto& row) {
    return std::string(chipModel(row.param.type).name);
});

TEST_P(FlashChipTest, PageWrittenWithTheCommandReadsBackAfterItsProgrammingTime) {
    Page page = patternPage(0x11);
    EXPECT_EQ(writePage(bus, 0xF0000, page), busyReads());
    EXPECT_EQ(readPage(bus, 0xF0000), page);
    EXPECT_EQ(rig.state.chip.contents[0x10000], 0x11);
    EXPECT_EQ(rig.state.chip.contents[0x1007F], page[127]);
}

// Bit 7 is the complement of the last byte's, bit 6 toggles starting set,
// bits 5-0 are the last byte's, through loading and programming alike.
TEST_P(FlashChipTest, StatusByteWhileLoadingAndProgramming) {
    struct Case {
        uint8_t lastByte;
        std::vector<uint8_t> reads;
    };
    const Case cases[] = {
        {0x5A, {0xDA, 0x9A, 0xDA, 0x9A}},
        {0xC3, {0x43, 0x03, 0x43, 0x03}},
        {0x80, {0x40, 0x00, 0x40, 0x00}},
        {0x3F, {0xFF, 0xBF, 0xFF, 0xBF}},
    };
    uint32_t pageBase = 0xE0000;
    for (const Case& c : cases) {
        Page page = patternPage(0);
        page[127] = c.lastByte;
        sendPageCommand(bus, 0xE0000);
        writeBytes(bus, pageBase, page);
        std::vector<uint8_t> reads;
        for (std::size_t i = 0; i < c.reads.size(); ++i) {
            reads.push_back(bus.readMemory(pageBase + 127));
        }
        EXPECT_EQ(reads, c.reads) << "last byte " << int{c.lastByte};
        // The status byte never equals the byte written, however long it polls.
        EXPECT_EQ(pollUntil(bus, pageBase + 127, c.lastByte), busyReads() - c.reads.size());
        pageBase += CHIP_PAGE_SIZE;
    }
}

TEST_P(FlashChipTest, CommandAddressesDecodeA0ToA14Only) {
    // Both 64 KB blocks' command addresses serve pages in either block.
    const uint32_t bases[][2] = {{0xE0000, 0xF0000}, {0xF0000, 0xE0000}, {0xE0000, 0xE0000}};
    uint8_t first = 0x20;
    for (const auto& [commandBase, pageBase] : bases) {
        Page page = patternPage(first++);
        sendPageCommand(bus, commandBase);
        writeBytes(bus, pageBase + 0x400, page);
        EXPECT_EQ(pollUntil(bus, pageBase + 0x47F, page[127]), busyReads());
        EXPECT_EQ(readPage(bus, pageBase + 0x400), page);
    }
}

TEST_P(FlashChipTest, RunCrossingAPageBoundaryLandsRotatedInTheSecondPage) {
    Page zeros{};
    writePage(bus, 0xE0000, zeros);
    writePage(bus, 0xE0080, zeros);
    Page page = patternPage(0x40);
    sendPageCommand(bus, 0xE0000);
    writeBytes(bus, 0xE0010, page);
    EXPECT_EQ(pollUntil(bus, 0xE008F, page[127]), busyReads());
    Page rotated{};
    for (std::size_t i = 0; i < 128; ++i) {
        rotated[(i + 16) % 128] = page[i];
    }
    EXPECT_EQ(readPage(bus, 0xE0080), rotated);
    EXPECT_EQ(readPage(bus, 0xE0000), zeros);
}

TEST_P(FlashChipTest, BytesNotLoadedAreErased) {
    Page zeros{};
    writePage(bus, 0xE0100, zeros);
    Page page = patternPage(0x01);
    sendPageCommand(bus, 0xE0000);
    writeBytes(bus, 0xE0100, page, 16);
    EXPECT_EQ(pollUntil(bus, 0xE010F, page[15]), busyReads());
    Page expected;
    expected.fill(0xFF);
    std::copy_n(page.begin(), 16, expected.begin());
    EXPECT_EQ(readPage(bus, 0xE0100), expected);
}

// The load goes on while writes come closer than the byte-load time-out,
// whatever is read in between; a pause of the time-out ends it, and the
// chip, programming then, takes none of the later writes.
TEST_P(FlashChipTest, ByteLoadTimeOutEndsTheLoad) {
    struct Case {
        uint32_t gap;        // accesses between byte 63 and byte 64
        bool chipReads;      // the gap is reads of the chip, else of port 40h
        std::size_t landed;  // bytes of the page that are written
    };
    const uint32_t timeout = GetParam().byteLoadTimeoutUs;
    const Case cases[] = {
        {timeout - 1, true, 128},
        {timeout - 1, false, 128},
        {timeout, true, 64},
        {timeout, false, 64},
    };
    uint32_t pageBase = 0xF0000;
    for (const Case& c : cases) {
        Page page = patternPage(static_cast<uint8_t>(pageBase >> 7));
        sendPageCommand(bus, 0xF0000);
        writeBytes(bus, pageBase, page, 64);
        for (uint32_t i = 0; i < c.gap; ++i) {
            c.chipReads ? bus.readMemory(pageBase) : bus.inPort(0x40);
        }
        for (uint32_t i = 64; i < 128; ++i) {
            bus.writeMemory(pageBase + i, page[i]);
        }
        pollUntil(bus, pageBase + c.landed - 1, page[c.landed - 1]);
        Page expected;
        expected.fill(0xFF);
        std::copy_n(page.begin(), c.landed, expected.begin());
        EXPECT_EQ(readPage(bus, pageBase), expected) << "gap " << c.gap << " reads " << c.chipReads;
        pageBase += CHIP_PAGE_SIZE;
    }
}

TEST_P(FlashChipTest, PlainWriteWithSdpOnIsIgnoredAndMakesTheChipBusy) {
    bus.writeMemory(0xE0000, 0x12);
    EXPECT_EQ(pollUntil(bus, 0xE0000, 0xFF), rig.state.chip.writeUs);
    EXPECT_EQ(rig.state.chip.contents[0], 0xFF);
    // A broken-off command is the same plain write.
    bus.writeMemory(0xE5555, 0xAA);
    bus.writeMemory(0xE0001, 0x34);
    EXPECT_EQ(pollUntil(bus, 0xE0001, 0xFF), rig.state.chip.writeUs);
    EXPECT_EQ(rig.state.chip.contents[1], 0xFF);
}

TEST_P(FlashChipTest, PlainWritesWithSdpOffLoadAPageAndTheCommandTurnsSdpOn) {
    rig.state.chip.sdp = false;
    Page page = patternPage(0x55);
    writeBytes(bus, 0xE0200, page);
    EXPECT_EQ(pollUntil(bus, 0xE027F, page[127]), busyReads());
    EXPECT_EQ(readPage(bus, 0xE0200), page);
    EXPECT_FALSE(rig.state.chip.sdp);

    writePage(bus, 0xE0280, page);
    EXPECT_TRUE(rig.state.chip.sdp);
    bus.writeMemory(0xE0300, 0x00);
    EXPECT_EQ(pollUntil(bus, 0xE0300, 0xFF), rig.state.chip.writeUs);
}

TEST_P(FlashChipTest, WriteUsSetsTheProgrammingTime) {
    rig.state.chip.writeUs = 300;
    EXPECT_EQ(writePage(bus, 0xE0000, patternPage(1)), GetParam().byteLoadTimeoutUs + 300);
}

TEST_P(FlashChipTest, FailPageNeverFinishesAndIsLeftErasedAtTheEndOfTheRun) {
    Page zeros{};
    writePage(bus, 0xF0000, zeros);
    writePage(bus, 0xF0080, zeros);
    rig.state.chip.failPage = 0x201;  // chip address 10080h
    Page page = patternPage(0x66);
    EXPECT_EQ(writePage(bus, 0xF0080, page), 50000u);
    Page status = readPage(bus, 0xF0000);
    EXPECT_NE(status, zeros) << "the chip is still busy: every read gives the status byte";
    bus.endRun();
    Page erased;
    erased.fill(0xFF);
    EXPECT_EQ(readPage(bus, 0xF0080), erased);
    EXPECT_EQ(readPage(bus, 0xF0000), zeros);
}

TEST_P(FlashChipTest, DropByteLeavesOneByteErasedAndThePageFinishes) {
    Page zeros{};
    writePage(bus, 0xF0000, zeros);
    rig.state.chip.dropByte = 0x10005;  // F0005h
    Page page = patternPage(0x66);
    EXPECT_EQ(writePage(bus, 0xF0000, page), busyReads());
    Page expected = page;
    expected[5] = 0xFF;
    EXPECT_EQ(readPage(bus, 0xF0000), expected);
    // Pages that do not hold the byte take every byte.
    EXPECT_EQ(writePage(bus, 0xF0080, page), busyReads());
    EXPECT_EQ(readPage(bus, 0xF0080), page);
}

TEST_P(FlashChipTest, ProtectIgnoresEveryWrite) {
    rig.state.chip.protect = true;
    rig.state.chip.sdp = false;
    Page page = patternPage(0x77);
    page[127] = 0xFF;  // polling passes where the chip already held the byte
    EXPECT_EQ(writePage(bus, 0xE0000, page), 0u);
    page[127] = 0x00;
    EXPECT_EQ(writePage(bus, 0xE0080, page), 50000u);
    EXPECT_EQ(rig.state.chip.contents[0], 0xFF);
    EXPECT_FALSE(rig.state.chip.sdp);
}

TEST_P(FlashChipTest, EndOfRunFinishesAPageStillLoadingOrProgramming) {
    struct Case {
        uint32_t pageBase;
        std::size_t bytes;   // written before the run ends
        uint32_t pollReads;  // made before the run ends
    };
    const Case cases[] = {{0xE0000, 128, 0}, {0xE0080, 40, 0}, {0xE0100, 128, 400}};
    for (const Case& c : cases) {
        BusRig fresh{GetParam().type};
        Page page = patternPage(static_cast<uint8_t>(c.pageBase >> 4));
        sendPageCommand(fresh.bus, 0xE0000);
        writeBytes(fresh.bus, c.pageBase, page, c.bytes);
        for (uint32_t i = 0; i < c.pollReads; ++i) {
            fresh.bus.readMemory(c.pageBase);
        }
        fresh.bus.endRun();
        Page expected;
        expected.fill(0xFF);
        std::copy_n(page.begin(), c.bytes, expected.begin());
        uint32_t chip = c.pageBase - CHIP_BASE;
        EXPECT_TRUE(
            std::equal(expected.begin(), expected.end(), fresh.state.chip.contents.begin() + chip))
            << "page " << std::hex << c.pageBase;
    }
}

}  // namespace
}  // namespace card::testing
