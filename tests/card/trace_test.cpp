// The hardware trace: every access a line in its format, identical
// consecutive lines folded, nothing written when the trace is off.
#include <gtest/gtest.h>

#include "bus_rig.h"

namespace card::testing {
namespace {

// Drives a bus and a trace writer and compares the text they leave in a temporary file with an
// exact listing. The first test goes through a BusRig, so bus calls produce the lines; the second
// hands TraceLine values straight to traceNote. A line waits while equal ones may still follow,
// because its count has to be known when it is written, so the last run must be flushed before the
// file is read.
TEST(TraceTest, KnownSequenceWithFolding) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
        BusRig rig{ChipType::At29c010a, file};
        Bus& bus = rig.bus;
        bus.clearInterruptFlag();
        bus.writeBackInvalidate();
        // Reading CR0 leaves no line; the write logs old and new value, 00000010 -> 40000010. It
        // also separates the two wbinvd lines, which would otherwise fold.
        bus.writeCr0(bus.readCr0() | 0x40000000);
        bus.writeBackInvalidate();
        bus.outPort(0x22, 0x28);
        bus.inPort(0x23);
        bus.outPort(0x43, 0xB6);
        bus.outPort(0x42, 0xC8);
        bus.outPort(0x42, 0x00);
        delayRounds(bus, 0);
        // Equal to the delay's 1920 reads just before it, so the listing shows one line with 1920
        // + 1 = 1921.
        bus.inPort(0x40);  // a new run after another line
        bus.inPort(0x3F8);
        bus.noteFarCall(0xF000, 0xFFE6);
        bus.readMemory(0xFFF00);
        bus.readMemory(0xFFF00);
        bus.readMemory(0x0000F);
        bus.writeMemory(0xE5555, 0xAA);
        bus.diskService(0x00);
        bus.setInterruptFlag();
        bus.outPort(0x206, 0x00);
    }
    EXPECT_EQ(streamText(file),
              "cli\n"
              "wbinvd\n"
              "cr0 00000010 -> 40000010\n"
              "wbinvd\n"
              "out 022 28\n"
              "in 023 -> 43\n"
              "out 043 B6\n"
              "out 042 C8\n"
              "out 042 00\n"
              "in 040 -> 00 x1921\n"
              "in 3F8 -> FF\n"
              "call F000:FFE6\n"
              "rd FFF00 -> 54 x2\n"
              "rd 0000F -> FF\n"
              "wr E5555 AA\n"
              "int13 00\n"
              "sti\n"
              "out 206 00\n"
              "reset\n");
    std::fclose(file);
}

TEST(TraceTest, FoldsOnlyIdenticalLines) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    TraceWriter writer;
    writer.out = file;
    // The In line repeats the port and value of the Out lines before it; the kind alone ends that
    // run at x2.
    const TraceLine lines[] = {
        {TraceKind::Out, 0x42, 0xC8},
        {TraceKind::Out, 0x42, 0x00},
        {TraceKind::Out, 0x42, 0x00},
        {TraceKind::In, 0x42, 0x00},
        {TraceKind::Sti},
        {TraceKind::Sti},
        {TraceKind::Sti},
        {TraceKind::Cli},
    };
    for (const TraceLine& line : lines) {
        traceNote(writer, line);
    }
    traceFlush(writer);
    traceFlush(writer);  // nothing pending: writes nothing more
    EXPECT_EQ(streamText(file),
              "out 042 C8\n"
              "out 042 00 x2\n"
              "in 042 -> 00\n"
              "sti x3\n"
              "cli\n");
    std::fclose(file);
}

}  // namespace
}  // namespace card::testing
