// DOS text and record files on the host, and the real-mode addresses of the
// program's blocks.
#include <gtest/gtest.h>

#include <cstring>

#include "host_child.h"
#include "platform/host/host_run.h"

namespace {

using host_test::TempFolder;

// Checks the host's DOS calls on real files, and the handing out of real-mode addresses.
// readAllText gathers a text in requests of one size until a read gives 0, so a test can compare
// the whole result whatever the size. Record reads count in units of 128 bytes and give status and
// count apart. Heap and DOS blocks draw on one budget, card.dosMemory; DOS blocks are placed from
// A0000h downwards, registered blocks from 10000h upwards.
std::string readAllText(platform::Dos& dos, const std::string& path, std::size_t chunk) {
    int h = dos.openText(path);
    EXPECT_GE(h, 0) << path;
    std::string text;
    std::vector<char> buffer(chunk);
    std::size_t n;
    while ((n = dos.readText(h, buffer.data(), chunk)) > 0) {
        text.append(buffer.data(), n);
    }
    dos.close(h);
    return text;
}

TEST(HostDos, TextDropsCarriageReturnsAndEndsAtCtrlZ) {
    TempFolder dir;
    platform::HostRun run;
    struct Case {
        std::string file;
        std::string text;
    } cases[] = {
        {"a: on\r\nb: off\r\n", "a: on\nb: off\n"},
        {"a: on\nb: off\n", "a: on\nb: off\n"},
        {"a: on\nlast", "a: on\nlast"},
        {"a\rb\r\r", "ab"},
        {"kept\x1a\nnever read\n", "kept"},
        {"\x1a", ""},
        {"", ""},
    };
    // Requests of 3 bytes spread some of these texts over several calls, so what one call has seen
    // must still hold in the next.
    for (const Case& c : cases) {
        host_test::writeFile(dir / "t.txt", c.file);
        EXPECT_EQ(readAllText(run.dos, (dir / "t.txt").string(), 3), c.text);
    }
}

TEST(HostDos, LongTextAcrossReadBlocks) {
    TempFolder dir;
    platform::HostRun run;
    std::string file;
    std::string text;
    for (int i = 0; i < 30000; ++i) {
        file += "line " + std::to_string(i) + "\r\n";
        text += "line " + std::to_string(i) + "\n";
    }
    // The literal is split because a hex escape takes all the hex digits that follow: written in
    // one piece, the escape would swallow the "af" of "after".
    file +=
        "\x1a"
        "after";
    host_test::writeFile(dir / "t.txt", file);
    EXPECT_EQ(readAllText(run.dos, (dir / "t.txt").string(), 7), text);
    EXPECT_EQ(readAllText(run.dos, (dir / "t.txt").string(), 100000), text);
}

TEST(HostDos, OnlyRegularFilesOpen) {
    TempFolder dir;
    platform::HostRun run;
    host_test::writeFile(dir / "f", "x");
    int handle = -1;
    struct Case {
        std::string path;
        int recordsError;
    } cases[] = {
        {dir.path.string(), platform::IO_ACCESS_DENIED},
        {"/dev/null", platform::IO_ACCESS_DENIED},
        {(dir / "missing").string(), platform::IO_FILE_NOT_FOUND},
        {(dir / "f" / "x").string(), platform::IO_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run.dos.openText(c.path), -1) << c.path;
        // openText tells only that it failed, with -1; openRecords names the reason. A path that
        // leads through a plain file is a bad path, not a missing file.
        EXPECT_EQ(run.dos.openRecords(c.path, handle), c.recordsError) << c.path;
    }
}

TEST(HostDos, RecordsAreReadWhole) {
    TempFolder dir;
    platform::HostRun run;
    std::string bytes(300, '\0');
    // 300 bytes are two records of 128 and 44 bytes over. The values wrap after 255, yet record 0
    // starts with 0 and record 1 with 128, so reading the wrong record shows.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = char(i);
    }
    host_test::writeFile(dir / "image.bin", bytes);
    platform::Dos& dos = run.dos;
    int h = -1;
    ASSERT_EQ(dos.openRecords((dir / "image.bin").string(), h), platform::IO_OK);
    uint32_t size = 0;
    EXPECT_EQ(dos.fileSize(h, size), platform::IO_OK);
    EXPECT_EQ(size, 300u);
    std::vector<uint8_t> buffer(5 * 128);
    uint32_t got = 0;
    EXPECT_EQ(dos.readRecords(h, buffer.data(), 5, got), platform::IO_OK);
    // A short read is still IO_OK and only the count tells it: 5 asked, 2 given, the 44 odd bytes
    // left out.
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 256), bytes.substr(0, 256));
    EXPECT_EQ(dos.seekRecord(h, 1), platform::IO_OK);
    EXPECT_EQ(dos.readRecords(h, buffer.data(), 1, got), platform::IO_OK);
    EXPECT_EQ(got, 1u);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 128), bytes.substr(128, 128));
    EXPECT_EQ(dos.close(h), platform::IO_OK);
    EXPECT_EQ(dos.close(h), platform::IO_FILE_NOT_OPEN);
    EXPECT_EQ(dos.fileSize(h, size), platform::IO_FILE_NOT_OPEN);
    EXPECT_EQ(dos.readRecords(99, buffer.data(), 1, got), platform::IO_FILE_NOT_OPEN);
}

TEST(BlockRegistry, BlocksGetLastingDistinctAddressesAndResolveToTheirEnd) {
    platform::BlockRegistry registry;
    uint8_t record[11] = {};
    uint8_t text[40] = {};
    rom::RealAddress r = platform::registerBlock(registry, record, sizeof record);
    rom::RealAddress t = platform::registerBlock(registry, text, sizeof text);
    EXPECT_EQ(r, (rom::RealAddress{0x1000, 0}));
    EXPECT_EQ(t, (rom::RealAddress{0x1001, 0}));  // the next paragraph of its own
    EXPECT_EQ(platform::registerBlock(registry, record, sizeof record), r);
    // An address inside a known block follows from its start: 1001h:0 plus 20 bytes is 10024h,
    // given with the smallest offset as 1002h:4.
    EXPECT_EQ(platform::registerBlock(registry, text + 20, 4), (rom::RealAddress{0x1002, 4}));

    struct Case {
        rom::RealAddress address;
        uint8_t* bytes;
        std::size_t size;
    } cases[] = {
        {r, record, 11},
        {{0x1000, 10}, record + 10, 1},
        {{0x1000, 11}, nullptr, 0},  // past the record, before the next paragraph
        {{0x0FFF, 0x0010}, record, 11},
        {{0x1001, 39}, text + 39, 1},
        {{0x1001, 40}, nullptr, 0},
        {{0xF000, 0xFF00}, nullptr, 0},
    };
    for (const Case& c : cases) {
        // The window runs from the address to the end of its block, so offset 39 of 40 leaves 1
        // byte. Only the sum counts: 0FFFh:0010h is 10000h, the record's start.
        card::MemoryWindow w = platform::resolveAddress(registry, c.address);
        EXPECT_EQ(w.bytes, c.bytes) << c.address.segment << ":" << c.address.offset;
        EXPECT_EQ(w.size, c.size) << c.address.segment << ":" << c.address.offset;
    }
}

// DOS memory blocks come from the top of conventional memory down, in whole
// paragraphs, and count with the heap against the card's dos.memory.
TEST(HostDos, MemoryBlocksShareDosMemoryWithTheHeap) {
    platform::HostRun run;
    platform::Dos& dos = run.dos;
    // Room for the heap's 4000 bytes, two 32 KB blocks, one paragraph and 15 bytes over, which are
    // one too few for another paragraph.
    run.card.dosMemory = 4000 + 2 * 32768 + 16 + 15;
    void* heap = dos.heapAlloc(4000);
    ASSERT_NE(heap, nullptr);
    uint16_t a = 0, b = 0, c = 0;
    ASSERT_EQ(dos.allocBlock(32768, a), 0);
    ASSERT_EQ(dos.allocBlock(32768, b), 0);
    // 32768 bytes are 800h paragraphs: A000h - 800h = 9800h, then 9000h.
    EXPECT_EQ(a, 0x9800);
    EXPECT_EQ(b, 0x9000);
    EXPECT_EQ(dos.allocBlock(1, c), 0);  // one paragraph
    EXPECT_EQ(c, 0x8FFF);
    EXPECT_EQ(dos.allocBlock(1, c), -1);
    EXPECT_EQ(dos.heapAlloc(16), nullptr);
    void* last = dos.heapAlloc(15);
    EXPECT_NE(last, nullptr);
    dos.heapFree(last);
    EXPECT_EQ(dos.heapAlloc(16), nullptr);  // what came back: 15 bytes
    dos.heapFree(heap);
    EXPECT_EQ(dos.allocBlock(3000, c), 0);
    // Freeing left 4015 bytes to use. 3000 round up to 188 paragraphs (BCh), and 8FFFh - BCh =
    // 8F43h.
    EXPECT_EQ(c, 0x8F43);

    // Each block keeps its own bytes, to its last offset.
    const uint8_t pattern[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    uint8_t zeros[16] = {};
    dos.copyToBlock({a, 0x7FF0}, pattern, sizeof pattern);
    dos.copyToBlock({b, 0x7FF0}, zeros, sizeof zeros);
    dos.copyToBlock({b, 0}, pattern, 3);
    uint8_t back[16] = {};
    dos.copyFromBlock({a, 0x7FF0}, back, sizeof back);
    EXPECT_EQ(std::memcmp(back, pattern, sizeof back), 0);
    // One segment less is 16 bytes less, so offset 8004h here is 7FF4h in block a: the pattern
    // from its fifth byte.
    dos.copyFromBlock({uint16_t(a - 1), 0x8004}, back, 4);  // the same bytes by another name
    EXPECT_EQ(std::memcmp(back, pattern + 4, 4), 0);
    dos.copyFromBlock({b, 0}, back, 4);
    EXPECT_EQ(std::memcmp(back, "\1\2\3\0", 4), 0);

    // The program's own blocks get addresses below the DOS blocks.
    uint8_t record[11] = {};
    rom::RealAddress r = platform::registerBlock(run.blocks, record, sizeof record);
    EXPECT_LT(r.physical().value + sizeof record, uint32_t{c} * 16);
}

TEST(HostDos, NoMemoryBlockBeyondConventionalMemory) {
    platform::HostRun run;
    // With memory this large, only the address range can refuse.
    run.card.dosMemory = UINT32_MAX;
    uint16_t segment = 0;
    // From 10000h, where the program's own blocks begin, to A0000h.
    EXPECT_EQ(run.dos.allocBlock(0x90001, segment), -1);
    EXPECT_EQ(run.dos.allocBlock(0x90000, segment), 0);
    EXPECT_EQ(segment, 0x1000);
    uint8_t record[11] = {};
    // The DOS block has taken the whole range, and a registration that finds no room gives 0:0.
    EXPECT_EQ(platform::registerBlock(run.blocks, record, sizeof record), (rom::RealAddress{0, 0}));
}

}  // namespace
