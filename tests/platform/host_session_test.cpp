// The host run over the simulated card: the card's life cycle (made, locked,
// checked, saved), the console, the console break and the heap.
#include "platform/host/host_session.h"

#include <gtest/gtest.h>
#include <sys/file.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host_child.h"
#include "rom/setup_abi.h"

namespace {

using host_test::cardTrace;
using host_test::loadCard;
using host_test::noRoomForTheCard;
using host_test::Outcome;
using host_test::runChild;
using host_test::saveCard;
using host_test::TempFolder;

// Runs short program bodies over the simulated card and checks what they leave behind. runChild
// runs a body as a child process, because exit, a signal or std::_Exit ends the whole process; the
// test then looks at the exit code, the output and the folder. The card file carries state between
// test and child: saveCard must put it there before the run, and loadCard reads it afterwards. The
// bodies pass ARGV with a count, so its second entry is an argument only where that count is 2.
char* ARGV[] = {const_cast<char*>("prog"), const_cast<char*>("a b"), nullptr};

bool anyTraceFile(const TempFolder& dir) {
    return std::filesystem::exists(dir / "7q24.card.trace.1") ||
           std::filesystem::exists(dir / "7q24.card.trace.2");
}

TEST(HostSession, MissingCardIsMadeAndSavedWithTheRun) {
    TempFolder dir;
    Outcome r = runChild(dir, [] {
        platform::HostSession s("BRENDAX", 2, ARGV);
        platform::Dos& dos = s.dos();
        dos.writeOut(std::string(dos.arg(1)) + "|");
        dos.writeErr("e\n");
        dos.writeOut("tail");
        dos.exit(7);
    });
    EXPECT_EQ(r.exitCode, 7);
    EXPECT_EQ(r.out, "a b|tail");
    EXPECT_EQ(r.err, "e\n");
    card::CardState expected = card::factoryCard();
    card::CardState saved = loadCard(dir);
    EXPECT_EQ(saved.last.program, "BRENDAX");
    EXPECT_EQ(saved.last.exitCode, 7);
    // The record of the last run is the one thing this run may change, so it is cleared before the
    // compare with a factory card.
    saved.last = {};
    EXPECT_EQ(saved, expected);
}

TEST(HostSession, ARunThatEndsWithoutExitStillSavesTheCard) {
    TempFolder dir;
    card::CardState state = card::factoryCard();
    state.trace = true;
    saveCard(dir, state);
    Outcome r = runChild(dir, [] {
        {
            // The inner scope matters: std::_Exit runs no destructors and flushes nothing, so the
            // output, the trace and the save must all be done by the time the session has gone out
            // of scope.
            platform::HostSession s("BRENDAX", 1, ARGV);
            s.rom().readByte({0xF000, 0xFF00});
            s.dos().writeOut("out");
        }
        std::_Exit(9);
    });
    EXPECT_EQ(r.exitCode, 9);
    EXPECT_EQ(r.out, "out");
    EXPECT_EQ(loadCard(dir).last.busAccesses, 1u);
    EXPECT_EQ(cardTrace(dir), "rd FFF00 -> 54\n");
}

TEST(HostSession, DamagedCardIsRefusedUntouched) {
    card::CardState factory = card::factoryCard();
    std::vector<uint8_t> good = card::encodeCard(factory);
    std::string whole(good.begin(), good.end());
    std::string flipped = whole;
    // One bit changed in the middle of the file leaves magic, version and length right, so only
    // the checksum can tell.
    flipped[70000] ^= 0x01;
    std::string magic = whole;
    magic[0] = 'X';
    std::string version = whole;
    version[8] = 9;
    struct Case {
        std::string bytes;
        std::string err;
    } cases[] = {
        {whole.substr(0, 1000), "7q24.card: wrong length (1000 bytes, the header says 131364)\n"},
        {magic, "7q24.card: not a card file (wrong magic)\n"},
        {version, "7q24.card: unknown card file version 9\n"},
        {flipped, "7q24.card: bad checksum\n"},
        {"", "7q24.card: not a card file (wrong magic)\n"},
    };
    // An empty file counts as damaged, not as missing: no factory card is made over it. Whatever
    // the damage, the body's banner and its exit with 0 do not come about; the run gives 69 and a
    // message, and the file keeps its bytes.
    for (const Case& c : cases) {
        TempFolder dir;
        host_test::writeFile(dir / card::CARD_FILE_NAME, c.bytes);
        Outcome r = runChild(dir, [] {
            platform::HostSession s("ZIRL", 1, ARGV);
            s.dos().writeOut("banner\n");
            s.dos().exit(0);
        });
        EXPECT_EQ(r.exitCode, 69);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(host_test::readFile(dir / card::CARD_FILE_NAME), c.bytes);
    }
}

TEST(HostSession, StoreIsSavedAtOnce) {
    TempFolder dir;
    Outcome r = runChild(dir, [] {
        platform::HostSession s("BRENDAX", 1, ARGV);
        platform::RomBios& bios = s.rom();
        rom::SetupRequest req;
        rom::RealAddress at = bios.addressOf(req.bytes.data(), req.bytes.size());
        auto call = [&](uint16_t fn) {
            rom::setRequestFunction(req, fn);
            bios.farCall(rom::SETUP_SERVICE_ENTRY, at.segment, at.offset);
        };
        rom::setRequestItem(req, rom::SETUP_PROBE);
        call(rom::SETUP_FN_IDENTIFY);
        rom::setRequestItem(req, rom::USB_ENABLE_ITEM);
        rom::setRequestValue8(req, 0);
        call(rom::SETUP_FN_SET_ITEM);
        // The service reads the bytes through the block's real-mode address,
        // no further than the block's end.
        static const char hello[] = "Hello, world";
        rom::setRequestItem(req, rom::USER_INFO_ITEM);
        // The block is named with 5 bytes, so of "Hello, world" the service takes "Hello", which
        // its log shows as 48656C6C6F.
        rom::setRequestData(req, bios.addressOf(hello, 5));
        call(rom::SETUP_FN_SET_ITEM);
        call(rom::SETUP_FN_STORE);
        // SIGKILL cannot be caught, so no destructor and no exit can save the card: what the test
        // finds was written by the end of the store call.
        std::raise(SIGKILL);
    });
    EXPECT_EQ(r.signal, SIGKILL);
    card::CardState saved = loadCard(dir);
    EXPECT_EQ(saved.recorded.values[rom::USB_ENABLE_ITEM], 0);
    // The store changes the recorded value only; the value in use stays 1 until a reset takes over
    // the recorded ones.
    EXPECT_EQ(saved.inUse.values[rom::USB_ENABLE_ITEM], 1);
    EXPECT_EQ(saved.last.serviceLog,
              (std::vector<std::string>{"identify -> 0", "set 13 0 -> 0", "set 7 48656C6C6F -> 0",
                                        "store -> 0"}));
    std::vector<uint8_t> info(32, 0);
    std::memcpy(info.data(), "Hello", 5);
    EXPECT_EQ(saved.recorded.userInfo, info);
}

TEST(HostSession, RomBytesComeOverTheBusAndTheTraceIsOfTheLastRunOnly) {
    TempFolder dir;
    card::CardState state = card::factoryCard();
    state.trace = true;
    saveCard(dir, state);
    auto body = [] {
        platform::HostSession s("BRENDAX", 1, ARGV);
        std::string text;
        for (uint16_t i = 0; i < 8; ++i) {
            text += char(s.rom().readByte({0xF000, uint16_t(0xFF00 + i)}));
        }
        text += char('0' + s.rom().readByte({0xF000, 0xFF12}));
        s.rom().farCall(rom::SETUP_SERVICE_ENTRY, 0, 0);
        s.dos().writeOut(text);
        s.dos().exit(0);
    };
    Outcome r = runChild(dir, body);
    EXPECT_EQ(r.out, "TARV7Q241");
    // Eight bytes and the one at FF12h make 9; the far call has a line in the trace but is not
    // counted.
    EXPECT_EQ(loadCard(dir).last.busAccesses, 9u);
    EXPECT_EQ(cardTrace(dir),
              "rd FFF00 -> 54\nrd FFF01 -> 41\nrd FFF02 -> 52\nrd FFF03 -> 56\n"
              "rd FFF04 -> 37\nrd FFF05 -> 51\nrd FFF06 -> 32\nrd FFF07 -> 34\n"
              "rd FFF12 -> 01\ncall F000:FFE6\n");
    state = loadCard(dir);
    state.trace = false;
    saveCard(dir, state);
    // The second run has the trace off, and must clear the record and remove the files the first
    // run left.
    runChild(dir, body);
    EXPECT_EQ(loadCard(dir).last.trace, card::TraceRecord{});
    EXPECT_FALSE(anyTraceFile(dir));
}

TEST(HostSession, ResetOfTheCardEndsTheRunWithZero) {
    TempFolder dir;
    card::CardState state = card::factoryCard();
    // Recorded and in-use values are made to differ, so that their equality after the run can only
    // come from the reset.
    state.recorded.values[rom::USB_ENABLE_ITEM] = 0;
    saveCard(dir, state);
    Outcome r = runChild(dir, [] {
        platform::HostSession s("ZIRL", 1, ARGV);
        s.hardware().clearInterruptFlag();
        s.hardware().outPort(0x206, 0x04);
        s.dos().writeOut("before reset");
        // This second write resets the card and the run ends with it, so neither the text after it
        // nor exit code 2 comes through. Both port writes count as bus accesses.
        s.hardware().outPort(0x206, 0x00);
        s.dos().writeOut(" never");
        s.dos().exit(2);
    });
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "before reset");
    card::CardState after = loadCard(dir);
    EXPECT_EQ(after.inUse, state.recorded);
    EXPECT_EQ(after.registers, card::Registers{});
    EXPECT_EQ(after.last.program, "ZIRL");
    EXPECT_EQ(after.last.exitCode, 0);
    EXPECT_EQ(after.last.busAccesses, 2u);
}

// Each line as the reads gave it: "[...]" around a line, "+" between its
// pieces, "<end>" or "<break>" for the status that ended the reading.
std::string readAllLines(platform::Dos& dos, std::size_t capacity) {
    std::string seen;
    std::vector<char> buffer(capacity);
    bool inLine = false;
    for (;;) {
        // Set again before each read to a value larger than the buffers used here, so that a
        // length left unset does not pass for an empty line.
        std::size_t length = 99999;
        platform::LineStatus st = dos.readLine(buffer.data(), capacity, length);
        if (st == platform::LineStatus::EndOfInput || st == platform::LineStatus::Break) {
            seen += inLine ? "]" : "";
            seen += st == platform::LineStatus::EndOfInput ? "<end>" : "<break>";
            return seen;
        }
        seen += inLine ? "+" : "[";
        seen.append(buffer.data(), length);
        inLine = st == platform::LineStatus::Piece;
        seen += inLine ? "" : "]";
    }
}

TEST(HostSession, ConsoleLinesInPiecesAndEndOfInput) {
    TempFolder dir;
    // A line of exactly the capacity, its CR LF after it, is one line; the
    // last line ends at the end of the input.
    Outcome r = runChild(
        dir,
        [] {
            platform::HostSession s("ZIRL", 1, ARGV);
            s.dos().writeOut("Continue? ");
            // With room for 4, abcdefghij comes as abcd, efgh and ij. A CR inside a line is kept,
            // unlike in text files, and takes up room in the piece: a, b, CR, c, then d.
            s.dos().writeErr(readAllLines(s.dos(), 4));
            s.dos().exit(0);
        },
        "y\r\n\nlast\nabcdefghij\r\nabcd\r\nab\rcd\r\nabcde");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "Continue? ");
    EXPECT_EQ(r.err, "[y][][last][abcd+efgh+ij][abcd][ab\rc+d][abcd+e]<end>");

    // A line far longer than what one read of standard input takes comes
    // out in full pieces, none lost.
    std::string longLine(10000, 'x');
    // A letter at each seventh place breaks the run of x. The letters repeat after 7 x 26 = 182
    // bytes, and 1000 is no multiple of that, so a lost or swapped piece shows.
    for (std::size_t i = 0; i < longLine.size(); i += 7) {
        longLine[i] = char('a' + i % 26);
    }
    Outcome big = runChild(
        dir,
        [] {
            platform::HostSession s("ZIRL", 1, ARGV);
            s.dos().writeErr(readAllLines(s.dos(), 1000));
            s.dos().exit(0);
        },
        longLine + "\r\nz\n");
    std::string expected = "[";
    for (std::size_t i = 0; i < longLine.size(); i += 1000) {
        if (i > 0) {
            expected += '+';
        }
        expected.append(longLine, i, 1000);
    }
    EXPECT_EQ(big.exitCode, 0);
    EXPECT_EQ(big.err, expected + "][z]<end>");
}

TEST(HostSession, BreakEndsTheRunWith255OnceInterruptsAreOn) {
    TempFolder dir;
    Outcome r = runChild(dir, [] {
        platform::HostSession s("ZIRL", 1, ARGV);
        platform::Dos& dos = s.dos();
        s.hardware().clearInterruptFlag();
        // The signal arrives while interrupts are off and has to wait: "held " is still written,
        // and the run ends with 255 only after they are on again.
        std::raise(SIGINT);
        dos.writeOut("held ");
        s.hardware().setInterruptFlag();
        dos.writeOut("never");
        dos.exit(0);
    });
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.out, "held ");
    EXPECT_EQ(loadCard(dir).last.exitCode, 255);
}

TEST(HostSession, BreakWhileReadingALineIsReturned) {
    TempFolder dir;
    Outcome r = runChild(dir, [] {
        platform::HostSession s("ZIRL", 1, ARGV);
        // SIGTERM counts as a break too. Pending when the read starts, it comes back as the line
        // status, and the program goes on to choose its own exit code, 40, instead of being ended
        // with 255.
        std::raise(SIGTERM);
        char line[8];
        std::size_t length = 0;
        platform::LineStatus st = s.dos().readLine(line, sizeof line, length);
        s.dos().exit(st == platform::LineStatus::Break ? 40 : 41);
    });
    EXPECT_EQ(r.exitCode, 40);
}

TEST(HostSession, FailedConsoleWriteIsIoError101) {
    TempFolder dir;
    Outcome r = runChild(
        dir,
        [] {
            platform::HostSession s("ZIRL", 1, ARGV);
            // /dev/full fails the write for want of space, and that failure overrides the exit
            // code 0 the body asks for, on the card as well.
            s.dos().writeOut("lost\n");
            s.dos().exit(0);
        },
        "", "/dev/full");
    EXPECT_EQ(r.exitCode, 101);
    EXPECT_EQ(loadCard(dir).last.exitCode, 101);
}

TEST(HostSession, FailedSaveKeepsTheOldCardAndFails) {
    TempFolder dir;
    card::CardState before = card::factoryCard();
    before.dosMemory = 1234;
    saveCard(dir, before);
    std::string old = host_test::readFile(dir / card::CARD_FILE_NAME);
    // A failed save turns 0 into HOST_EXIT_SAVE_FAILED, but a code that is not 0 already, such as
    // 12, is kept.
    for (int code : {0, 12}) {
        Outcome r = runChild(dir, [code] {
            platform::HostSession s("BRENDAX", 1, ARGV);
            noRoomForTheCard();
            s.dos().exit(code);
        });
        EXPECT_EQ(r.exitCode, code == 0 ? platform::HOST_EXIT_SAVE_FAILED : code);
        EXPECT_EQ(r.err, "7q24.card: cannot save the card: File too large\n");
        EXPECT_EQ(host_test::readFile(dir / card::CARD_FILE_NAME), old);
    }
}

// The save after a store records the run as not ended; only the save at
// the end gives its exit code. A run killed in between leaves it so.
TEST(HostSession, ARunKilledAfterItsStoreIsRecordedAsNotEnded) {
    TempFolder dir;
    for (bool ends : {false, true}) {
        Outcome r = runChild(dir, [ends] {
            platform::HostSession s("BRENDAX", 1, ARGV);
            rom::SetupRequest request;
            rom::setRequestFunction(request, rom::SETUP_FN_STORE);
            rom::RealAddress at = s.rom().addressOf(request.bytes.data(), request.bytes.size());
            s.rom().farCall(rom::SETUP_SERVICE_ENTRY, at.segment, at.offset);
            if (ends) {
                s.dos().exit(3);
            }
            std::_Exit(9);  // as a kill would end it: no save
        });
        EXPECT_EQ(r.exitCode, ends ? 3 : 9);
        card::CardState after = loadCard(dir);
        EXPECT_EQ(after.last.program, "BRENDAX");
        EXPECT_EQ(after.last.ended, ends);
        // The code of a run that did not end reads 0 as well, so it says nothing until the ended
        // mark has been looked at.
        EXPECT_EQ(after.last.exitCode, ends ? 3 : 0);
    }
}

TEST(HostSession, HeapIsBoundedByTheCardsDosMemory) {
    TempFolder dir;
    card::CardState state = card::factoryCard();
    // 600 of 1000 leave 400: 401 fails, 400 fits exactly, and the freed 600 can be had again.
    state.dosMemory = 1000;
    saveCard(dir, state);
    Outcome r = runChild(dir, [] {
        platform::HostSession s("ZIRL", 1, ARGV);
        platform::Dos& dos = s.dos();
        std::string seen;
        void* a = dos.heapAlloc(600);
        seen += a ? "a" : "-";
        void* b = dos.heapAlloc(401);
        seen += b ? "b" : "-";
        void* c = dos.heapAlloc(400);
        seen += c ? "c" : "-";
        dos.heapFree(a);
        void* d = dos.heapAlloc(600);
        seen += d ? "d" : "-";
        // With all 1000 in use, 1000 + SIZE_MAX would wrap round to 999 and seem to fit; the
        // request must fail all the same.
        seen += dos.heapAlloc(SIZE_MAX) ? "e" : "-";
        dos.writeOut(seen);
        dos.exit(0);
    });
    EXPECT_EQ(r.out, "a-cd-");
}

// SMSW gives CR0's low word; a card whose CPU runs DOS as under a memory
// manager shows protected mode (PE) there. Reading it is no bus access.
TEST(HostSession, MachineStatusWordShowsTheCardsMode) {
    TempFolder dir;
    for (bool v86 : {false, true}) {
        Outcome r = runChild(dir, [v86] {
            platform::HostSession s("ZIRL", 1, ARGV);
            // Set on the running session's own card, not in a file saved beforehand. It changes
            // bit 0 alone: 0010h becomes 0011h.
            s.card().cpuV86 = v86;
            char text[8];
            std::snprintf(text, sizeof text, "%04X", s.hardware().readMachineStatusWord());
            s.dos().writeOut(text);
            s.dos().exit(0);
        });
        EXPECT_EQ(r.out, v86 ? "0011" : "0010");
        EXPECT_EQ(loadCard(dir).last.busAccesses, 0u);
    }
}

TEST(HostSession, SecondRunWaitsForTheLockThenGivesUp) {
    TempFolder dir;
    int fd = ::open((dir / card::CARD_LOCK_NAME).c_str(), O_RDWR | O_CREAT, 0644);
    // The test holds the lock for the whole of the child's run, so waiting cannot succeed.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    Outcome r = runChild(dir, [] {
        platform::HostSession s("ZIRL", 1, ARGV);
        s.dos().writeOut("banner");
        s.dos().exit(0);
    });
    ::close(fd);
    EXPECT_EQ(r.exitCode, 69);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "7q24.card: the card is in use by another program\n");
    // No card is made without the lock, even though none was there.
    EXPECT_FALSE(std::filesystem::exists(dir / card::CARD_FILE_NAME));
}

}  // namespace
