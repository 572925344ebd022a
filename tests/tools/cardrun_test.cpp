// cardrun on a real-mode probe program (tests/tools/probe): loading, DOS's
// services, the card's bus, the privileged instructions, the console and the
// faults of a program that cardrun cannot run.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <set>
#include <sstream>

#include "card/card_file.h"
#include "run_program.h"

namespace {

using tools_test::Child;
using tools_test::Launch;
using tools_test::Ran;
using tools_test::readFile;
using tools_test::TempFolder;
using tools_test::writeFile;

const std::string CARDRUN = CARDRUN_PATH;
const std::string CARDSIM = CARDSIM_PATH;

std::string probeBytes() {
    return readFile(PROBE_PATH);
}

struct Folder {
    TempFolder dir;

    Ran cardrun(const std::vector<std::string>& words) {
        return tools_test::run(CARDRUN, words, dir);
    }
    // The probe, copied into the folder as PROBE.EXE, with `actions` as its tail.
    Ran probe(const std::string& actions, const std::vector<std::string>& options = {}) {
        writeFile(dir / "PROBE.EXE", probeBytes());
        std::vector<std::string> words = options;
        words.push_back("PROBE.EXE");
        if (!actions.empty()) {
            words.push_back(actions);
        }
        return cardrun(words);
    }
    Ran cardsim(const std::vector<std::string>& words) {
        return tools_test::run(CARDSIM, words, dir);
    }
    void set(const std::vector<std::string>& settings) {
        ASSERT_EQ(cardsim({"init"}).exitCode, 0);
        std::vector<std::string> words{"set"};
        words.insert(words.end(), settings.begin(), settings.end());
        Ran r = cardsim(words);
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    std::set<std::string> files() {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path)) {
            names.insert(e.path().filename().string());
        }
        return names;
    }
    std::string get(const std::string& key) {
        std::string v = cardsim({"get", key}).out;
        return v.empty() ? v : v.substr(0, v.size() - 1);
    }
    std::string cardFile() { return readFile(dir / card::CARD_FILE_NAME); }
};

// Two bytes of the probe's header replaced.
std::string patchedWord(std::size_t at, uint16_t value) {
    std::string bytes = probeBytes();
    bytes[at] = char(value & 0xFF);
    bytes[at + 1] = char(value >> 8);
    return bytes;
}

struct LoadCase {
    const char* name;
    std::function<std::string()> file;  // the program's bytes; none: no file at all
    std::string tail;                   // the words after PROGRAM, as one
    std::string message;                // standard error, whole
};
void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

// cardrun's usage, after a line that tells what is wrong.
const std::string USAGE =
    "Usage: cardrun [--dos-line-ends] [--check-segments] [--statistics] PROGRAM [ARG ...]\n"
    "       cardrun -h | --help | --version\n"
    "Runs the real-mode DOS program PROGRAM on the simulated card in this folder\n"
    "(7q24.card, or the card file that the environment variable Q24_CARD names).\n"
    "cardrun's options come before PROGRAM; every word after it is PROGRAM's.\n"
    "  --dos-line-ends   pass the program's CR LF line ends to the console unchanged\n"
    "  --check-segments  end the run when the program reaches outside its segments\n"
    "  --statistics      at the end, print the program's instructions, stores and bus accesses\n"
    "  -h, --help        show this text\n"
    "  --version         show cardrun's version\n";

const LoadCase LOAD_CASES[] = {
    {"Missing", nullptr, "", "cardrun: PROGRAM.EXE: no such file\n"},
    {"TooShort", [] { return std::string("MZ\x01\x02", 4); }, "",
     "cardrun: PROGRAM.EXE: too short for a DOS executable\n"},
    {"NoMzHeader", [] { return "#!/bin/sh\n" + std::string(40, ' '); }, "",
     "cardrun: PROGRAM.EXE: not a DOS executable (no MZ header)\n"},
    {"NoPages", [] { return patchedWord(4, 0); }, "",
     "cardrun: PROGRAM.EXE: the MZ header's file length does not hold\n"},
    {"HeaderLongerThanFile", [] { return patchedWord(8, 0x400); }, "",
     "cardrun: PROGRAM.EXE: the MZ header's header length does not hold\n"},
    {"Truncated", [] { return probeBytes().substr(0, 200); }, "",
     "cardrun: PROGRAM.EXE: shorter than its MZ header says (200 of " +
         std::to_string(probeBytes().size()) + " bytes)\n"},
    {"RelocationsOutsideHeader",
     [] {
         std::string b = patchedWord(6, 3);
         b[24] = 0x1E;  // the table from 1Eh runs past the 32-byte header
         return b;
     },
     "", "cardrun: PROGRAM.EXE: the MZ header's relocation table lies outside the header\n"},
    {"EntryOutsideProgram", [] { return patchedWord(20, 0x8000); }, "",
     "cardrun: PROGRAM.EXE: the MZ header's entry point lies outside the program\n"},
    {"TooLargeForTheMemory", [] { return patchedWord(10, 0xFFFF); }, "",
     // The PSP, the load module in whole paragraphs and FFFFh paragraphs more:
     // more than the DOS memory's 508 KB.
     "cardrun: PROGRAM.EXE: too large for the memory (" +
         std::to_string(256 + (probeBytes().size() - 32 + 15) / 16 * 16 + 0xFFFF * 16) +
         " bytes of 520192)\n"},
    {"TailOver126Characters", [] { return probeBytes(); }, std::string(126, 'h'),
     "cardrun: the command tail is 127 characters long; DOS takes at most 126\n" + USAGE},
};

class CannotLoad : public testing::TestWithParam<LoadCase> {};

// A program that cannot be loaded: one clear line, exit 2, and the card (a
// trace-on card here, so that a run would rewrite its trace) left as it was.
TEST_P(CannotLoad, EndsWith2AndLeavesTheCardAlone) {
    const LoadCase& c = GetParam();
    Folder f;
    f.set({"trace=on"});
    if (c.file) {
        writeFile(f.dir / "PROGRAM.EXE", c.file());
    }
    std::string cardBefore = f.cardFile();
    tools_test::run(CARDSIM, {"get", "trace"}, f.dir);  // the run's own output files made
    std::set<std::string> filesBefore = f.files();
    std::vector<std::string> words{"PROGRAM.EXE"};
    if (!c.tail.empty()) {
        words.push_back(c.tail);
    }
    Ran r = f.cardrun(words);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(f.cardFile(), cardBefore);
    EXPECT_EQ(f.files(), filesBefore);
}

INSTANTIATE_TEST_SUITE_P(Cardrun, CannotLoad, testing::ValuesIn(LOAD_CASES),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Cardrun, Usage) {
    Folder f;
    const struct {
        std::vector<std::string> words;
        std::string err;
    } cases[] = {
        {{}, "cardrun: no program given\n" + USAGE},
        {{"--bogus", "PROBE.EXE"}, "cardrun: unknown option --bogus\n" + USAGE},
    };
    for (const auto& c : cases) {
        Ran r = f.cardrun(c.words);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_FALSE(std::filesystem::exists(f.dir / card::CARD_FILE_NAME));
}

// Help and version on standard output, exit 0, the card untouched; after
// PROGRAM the same words are the program's.
TEST(Cardrun, HelpAndVersionComeBeforeTheProgram) {
    Folder f;
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"-h"}, std::vector<std::string>{"--help"},
          std::vector<std::string>{"--check-segments", "-h", "PROBE.EXE"}}) {
        Ran r = f.cardrun(words);
        EXPECT_EQ(r.exitCode, 0) << words[0];
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
                  "Usage: cardrun [--dos-line-ends] [--check-segments] [--statistics] PROGRAM "
                  "[ARG ...]");
        EXPECT_EQ(r.err, "");
    }
    Ran r = f.cardrun({"--version"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "cardrun " PROJECT_VERSION "\n");
    EXPECT_FALSE(std::filesystem::exists(f.dir / card::CARD_FILE_NAME));

    writeFile(f.dir / "PROBE.EXE", probeBytes());
    r = f.cardrun({"PROBE.EXE", "q", "--help", "-h", "--version"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "[ q --help -h --version]\n");
}

// The probe's actions (tests/tools/probe/probe.S), by name: a run's command
// tail is the list of them.
namespace act {
constexpr char HELLO = 'h';         // "hello" CR LF to standard output
constexpr char OOPS = 'e';          // "oops" CR LF to standard error
constexpr char INVALID = 'u';       // an invalid instruction, at do_invalid
constexpr char DOS_30H = 'd';       // INT 21h AH=30h, not provided, at dos30_int
constexpr char PAST_1MB = 'm';      // a read at FFFF:0010, in the code from do_map
constexpr char PAST_DS = 's';       // a read at DS:10000h, at segment_read
constexpr char PRIVILEGED = 'p';    // CLI STI, CR0 and back, WBINVD, SMSW; from priv_cli
constexpr char CLI = 'c';           // CLI, at priv_cli
constexpr char SERVICE = 'i';       // the setup service: identify, then store
constexpr char SPLIT = 'n';         // "a" CR, then LF "b" CR in a second write
constexpr char EXIT_7 = 'x';        // ends with exit code 7
constexpr char SMSW = 'v';          // SMSW alone: "P" or "R"
constexpr char ROM_BYTE = 'r';      // the ROM byte F000:FF00 read
constexpr char CHIPSET_27 = 'o';    // chipset register 27h through 22h/23h
constexpr char RELOCATED = 'l';     // the word after "RELOC:" in hex
constexpr char FAR_CALL_REG = '3';  // FF /3 with a register operand
constexpr char FAR_JUMP_REG = '5';  // FF /5 with a register operand
constexpr char DR7_BREAK = '7';     // a breakpoint in DR0/DR7
constexpr char LMSW_PE = 'W';       // LMSW setting PE
constexpr char PAST_FFFFH = 'F';    // IP runs past FFFFh
}  // namespace act

std::string actions(std::initializer_list<char> names) {
    return std::string(names);
}

// The probe's code offset of `label`, from its link map.
unsigned probeLabel(const std::string& label) {
    std::istringstream map(readFile(PROBE_MAP_PATH));
    for (std::string line; std::getline(map, line);) {
        std::istringstream words(line);
        std::string address;
        std::string name;
        if (words >> address >> name && name == label && !(words >> name)) {
            return unsigned(std::stoul(address, nullptr, 16));
        }
    }
    ADD_FAILURE() << label << " is not in " << PROBE_MAP_PATH;
    return 0;
}

// `text` with each "@label" as the address of the probe's label, in the
// load segment (0110h).
std::string atProbeLabels(std::string text) {
    for (std::size_t at; (at = text.find('@')) != std::string::npos;) {
        std::size_t end = at + 1;
        while (end < text.size() && (std::isalnum(text[end]) || text[end] == '_')) {
            ++end;
        }
        char address[16];
        std::snprintf(address, sizeof address, "0110:%04X",
                      probeLabel(text.substr(at + 1, end - at - 1)));
        text.replace(at, end - at, address);
    }
    return text;
}

struct FaultCase {
    const char* name;
    std::vector<std::string> settings;  // cardsim set, before the run
    std::vector<std::string> options;
    std::string actions;
    std::string message;  // standard error, whole; @label: where the probe's label is
    std::string log;      // the service log afterwards
    // Or the bytes of the faulting instruction in the probe: the message
    // ends with their address (the probe's code segment is 0110h).
    std::string instruction = "";
};

// "0110:OOOO" of the first place in the probe's load module that holds `bytes`.
std::string probeAddress(const std::string& bytes) {
    std::size_t at = probeBytes().find(bytes);
    EXPECT_NE(at, std::string::npos);
    char text[16];
    std::snprintf(text, sizeof text, "0110:%04X", unsigned(at - 32));
    return text;
}
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

const FaultCase FAULT_CASES[] = {
    {"InvalidInstruction",
     {},
     {},
     actions({act::HELLO, act::INVALID}),
     "cardrun: invalid instruction at @do_invalid\n",
     ""},
    {"DosFunctionNotProvided",
     {},
     {},
     actions({act::HELLO, act::DOS_30H}),
     "cardrun: INT 21h function 30h is not provided, at @dos30_int\n",
     ""},
    {"OutsideTheMap",
     {},
     {},
     actions({act::HELLO, act::PAST_1MB}),
     "cardrun: read of 1 byte at 100000h, outside the memory map (CS=0110 DS=0110 ES=0100 "
     "SS=0110 FS=FFFF GS=0000), in the code from @do_map\n",
     ""},
    {"OutsideTheSegments",
     {},
     {"--check-segments"},
     actions({act::HELLO, act::PAST_DS}),
     "cardrun: read of 1 byte at 11100h, outside the segments (CS=0110 DS=0110 ES=0100 SS=0110 "
     "FS=0000 GS=0000), at @segment_read\n",
     ""},
    {"CliUnderAMemoryManager",
     {"cpu.v86=on"},
     {},
     actions({act::HELLO, act::CLI}),
     "cardrun: CLI under a memory manager (cpu.v86 on) stops the machine, at @priv_cli\n",
     ""},
    // The privileged actions start with CLI, which stops the machine first.
    {"PrivilegedUnderAMemoryManager",
     {"cpu.v86=on"},
     {},
     actions({act::HELLO, act::PRIVILEGED}),
     "cardrun: CLI under a memory manager (cpu.v86 on) stops the machine, at @priv_cli\n",
     ""},
    {"AfterAStore",
     {},
     {},
     actions({act::HELLO, act::SERVICE, act::INVALID}),
     "cardrun: invalid instruction at @do_invalid\n",
     "identify -> 0\nstore -> 0\n"},
    // What the emulator itself fails on: named at the instruction, as any
    // other fault.
    {"FarCallThroughARegister",
     {},
     {},
     actions({act::HELLO, act::SERVICE, act::FAR_CALL_REG}),
     "cardrun: FF /3 (far call) with a register operand is not emulated, at ",
     "identify -> 0\nstore -> 0\n",
     "\xFF\xD8"},
    {"FarJumpThroughARegister",
     {},
     {},
     actions({act::HELLO, act::FAR_JUMP_REG}),
     "cardrun: FF /5 (far jump) with a register operand is not emulated, at ",
     "",
     "\xFF\xE8"},
    {"DebugRegisterBreakpoint",
     {},
     {},
     actions({act::HELLO, act::DR7_BREAK}),
     "cardrun: MOV to DR7 (a debug-register breakpoint) is not emulated, at ",
     "",
     "\x0F\x23\xF8"},
    {"LmswSettingPe",
     {},
     {},
     actions({act::HELLO, act::LMSW_PE}),
     "cardrun: LMSW setting PE (protected mode) is not emulated, at ",
     "",
     "\x0F\x01\xF0"},
    {"InvalidInstructionAt",
     {},
     {},
     actions({act::HELLO, act::INVALID}),
     "cardrun: invalid instruction at ",
     "",
     "\x0F\x0B\xB4\x30"},
    // A 386 faults when IP passes FFFFh; the emulator wraps it to 0.
    {"IpPastTheSegment",
     {},
     {"--check-segments"},
     actions({act::HELLO, act::PAST_FFFFH}),
     "cardrun: IP passes FFFFh after the instruction at 0110:FFFF\n",
     ""},
};

class Fault : public testing::TestWithParam<FaultCase> {};

// What the emulator cannot run ends the run with 70 and one line naming it;
// the card records the run as ended with 70, and a store made before stays.
TEST_P(Fault, EndsWith70NamingIt) {
    const FaultCase& c = GetParam();
    Folder f;
    f.set(c.settings.empty() ? std::vector<std::string>{"trace=off"} : c.settings);
    ASSERT_EQ(f.cardsim({"set", "recorded.13=off", "in-use.13=off"}).exitCode, 0);
    Ran r = f.probe(c.actions, c.options);
    EXPECT_EQ(r.exitCode, 70);
    EXPECT_EQ(r.out, "hello\n");
    EXPECT_EQ(r.err, c.instruction.empty() ? atProbeLabels(c.message)
                                           : c.message + probeAddress(c.instruction) + "\n");
    EXPECT_EQ(f.get("last.exit"), "70");
    EXPECT_EQ(f.get("last.program"), "PROBE");
    EXPECT_EQ(f.cardsim({"log"}).out, c.log);
    // The store recorded the working setup, the recorded one of the start.
    EXPECT_EQ(f.get("recorded.13"), "off");
}

INSTANTIATE_TEST_SUITE_P(Cardrun, Fault, testing::ValuesIn(FAULT_CASES),
                         [](const auto& row) { return std::string(row.param.name); });

// The header's relocations add the load segment (0110h) to the words they name.
TEST(Cardrun, RelocationsAddTheLoadSegment) {
    Folder f;
    Ran plain = f.probe(actions({act::RELOCATED}));
    EXPECT_EQ(plain.out, "0000 ");
    std::string bytes = probeBytes();
    std::size_t word = bytes.find("RELOC:") + 6 - 32;  // in the load module
    bytes[6] = 1;                                      // one relocation, in the header's spare room
    bytes[0x1C] = char(word & 0xFF);
    bytes[0x1D] = char(word >> 8);
    writeFile(f.dir / "PROBE.EXE", bytes);
    Ran r = f.cardrun({"PROBE.EXE", "l"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "0110 ");
}

// Without --check-segments, the same access reads conventional memory.
TEST(Cardrun, SegmentsAreCheckedOnlyWhenAsked) {
    Folder f;
    Ran r = f.probe(actions({act::PAST_DS, act::HELLO}));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "hello\n");
}

const char HARDWARE_TRACE[] =
    "cli\n"
    "sti\n"
    "cr0 00000010 -> 40000010\n"
    "cr0 40000010 -> 00000010\n"
    "wbinvd\n"
    "rd FFF00 -> 54\n"
    "out 022 27\n"
    "in 023 -> 33\n"
    "int13 00\n"
    "call F000:FFE6 x2\n";

// Every kind of access reaches the card's trace, with the descriptor of the
// privileged section and without it (the whole code hooked): the same lines.
TEST(Cardrun, HardwareReachesTheTrace) {
    for (bool descriptor : {true, false}) {
        Folder f;
        f.set({"trace=on"});
        std::string bytes = probeBytes();
        if (!descriptor) {
            bytes.replace(bytes.find("Q24PRIV1"), 8, "Q24PRIVX");
        }
        writeFile(f.dir / "PROBE.EXE", bytes);
        Ran r = f.cardrun({"PROBE.EXE", "proki"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "R");  // SMSW: PE clear
        EXPECT_EQ(f.cardsim({"trace"}).out, HARDWARE_TRACE) << descriptor;
        EXPECT_EQ(f.cardsim({"log"}).out, "identify -> 0\nstore -> 0\n");
        EXPECT_EQ(f.get("last.time-us"), "3");  // the ROM byte and two port accesses
        EXPECT_EQ(f.get("cr0"), "00000010");
    }
}

// Under a memory manager SMSW shows PE set; nothing else changes.
TEST(Cardrun, MachineStatusWordUnderAMemoryManager) {
    Folder f;
    f.set({"cpu.v86=on"});
    Ran r = f.probe(actions({act::SMSW}));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "P");
}

TEST(Cardrun, ConsoleLineEndsAndExitCode) {
    Folder f;
    Ran r = f.probe(actions({act::HELLO, act::OOPS, act::EXIT_7}));
    EXPECT_EQ(r.exitCode, 7);
    EXPECT_EQ(r.out, "hello\n");
    EXPECT_EQ(r.err, "oops\n");
    r = f.probe(actions({act::HELLO, act::OOPS}), {"--dos-line-ends"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "hello\r\n");
    EXPECT_EQ(r.err, "oops\r\n");
    // A CR at the end of one write waits for the next; one that no LF
    // follows goes out as it is, at the end at the latest.
    EXPECT_EQ(f.probe(actions({act::SPLIT})).out, "a\nb\r");
    EXPECT_EQ(f.probe(actions({act::SPLIT}), {"--dos-line-ends"}).out, "a\r\nb\r");
}

// The counts of one run, from the line that --statistics adds at the end of
// standard error, behind what the program itself wrote there.
struct Counts {
    unsigned long long instructions = 0, stores = 0, busAccesses = 0;
};
Counts statisticsOf(const Ran& r, const std::string& programErr) {
    Counts c;
    EXPECT_EQ(r.err.rfind(programErr + "cardrun: ", 0), 0u) << r.err;
    const std::string line = r.err.substr(programErr.size());
    char end = 0;
    EXPECT_EQ(
        std::sscanf(line.c_str(), "cardrun: %llu instructions, %llu stores, %llu bus accesses%c",
                    &c.instructions, &c.stores, &c.busAccesses, &end),
        4)
        << line;
    EXPECT_EQ(end, '\n');
    return c;
}

// --statistics changes nothing of the run and adds one line; more work
// counts more, and every access to the card's bus is counted.
TEST(Cardrun, StatisticsCountTheRun) {
    Folder f;
    Ran once = f.probe(actions({act::HELLO, act::OOPS, act::EXIT_7}), {"--statistics"});
    EXPECT_EQ(once.exitCode, 7);
    EXPECT_EQ(once.out, "hello\n");
    const Counts one = statisticsOf(once, "oops\n");
    EXPECT_GT(one.instructions, 10u);
    EXPECT_GT(one.stores, 0u);
    EXPECT_EQ(one.busAccesses, 0u);

    Ran twice =
        f.probe(actions({act::HELLO, act::HELLO, act::OOPS, act::EXIT_7}), {"--statistics"});
    EXPECT_EQ(twice.out, "hello\nhello\n");
    const Counts two = statisticsOf(twice, "oops\n");
    EXPECT_GT(two.instructions, one.instructions);
    EXPECT_GE(two.stores, one.stores);

    Ran bus = f.probe(actions({act::ROM_BYTE, act::CHIPSET_27}), {"--statistics"});
    EXPECT_EQ(bus.exitCode, 0) << bus.err;
    EXPECT_EQ(statisticsOf(bus, "").busAccesses, 3u);  // the ROM byte and two port accesses
}

// The ARGs joined by blanks, after one blank, as DOS's command line gives them.
TEST(Cardrun, CommandTail) {
    Folder f;
    writeFile(f.dir / "PROBE.EXE", probeBytes());
    Ran r = f.cardrun({"PROBE.EXE", "q", "two  words", "x"});
    EXPECT_EQ(r.out, "[ q two  words x]\n");
    std::string longest(124, 'y');  // " q " and 123 more: 126 characters in all
    r = f.cardrun({"PROBE.EXE", "q", longest.substr(0, 123)});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "[ q " + longest.substr(0, 123) + "]\n");
}

struct DosCase {
    const char* name;
    std::vector<std::string> settings;
    std::function<void(const TempFolder&)> prepare;
    std::string actions;
    std::string out;
    int exitCode = 0;
};
void PrintTo(const DosCase& c, std::ostream* os) {
    *os << c.name;
}

const DosCase DOS_CASES[] = {
    {"ReadSeekClose",
     {},
     [](const TempFolder& d) { writeFile(d / "probe.txt", "abcdefghij"); },
     "f",
     "abcdefghcd"},
    {"OpenMissing", {}, [](const TempFolder&) {}, "f", "E0002 "},
    {"OpenFolder",
     {},
     [](const TempFolder& d) { std::filesystem::create_directory(d / "probe.txt"); },
     "f",
     "E0005 "},
    // dos.memory bounds what the program's block and DOS's blocks can get.
    {"MemoryBlocks", {"dos.memory=65536"}, [](const TempFolder&) {}, "a", "1000 OK 0009 "},
    {"MemoryBelow80000h", {"dos.memory=4000000"}, [](const TempFolder&) {}, "a", "6EF0 OK 0009 "},
    // A block of no paragraphs has a segment of its own, as DOS's control
    // block before it takes a paragraph; with no paragraph left, none.
    {"EmptyBlocks",
     {"dos.memory=65536"},
     [](const TempFolder&) {},
     "az",
     "1000 OK 0009 1110 1111 "},
    {"EmptyBlockWithoutRoom", {}, [](const TempFolder&) {}, "z", "E0008 "},
    // Code that a read puts over code that ran runs as read.
    {"OverlayOverCodeThatRan",
     {},
     [](const TempFolder& d) {
         std::string overlay = "\xB0\x12\xC3";  // mov al,12h; ret
         overlay.resize(128, '\x90');
         writeFile(d / "overlay.bin", overlay);
     },
     "O",
     "",
     0x12},
};

class DosService : public testing::TestWithParam<DosCase> {};

TEST_P(DosService, AsDosDefinesIt) {
    const DosCase& c = GetParam();
    Folder f;
    f.set(c.settings.empty() ? std::vector<std::string>{"trace=off"} : c.settings);
    c.prepare(f.dir);
    Ran r = f.probe(c.actions);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(r.out, c.out);
}

INSTANTIATE_TEST_SUITE_P(Cardrun, DosService, testing::ValuesIn(DOS_CASES),
                         [](const auto& row) { return std::string(row.param.name); });

struct BreakCase {
    const char* name;
    std::string actions;
    int sig;
    std::string out;
};
void PrintTo(const BreakCase& c, std::ostream* os) {
    *os << c.name;
}

// A break (SIGINT, SIGTERM) while the program waits at the console runs its
// INT 23h handler, or DOS's, which ends the program with 255. With interrupts
// off it is held, and taken at the first DOS call once they are on again.
const BreakCase BREAK_CASES[] = {
    {"ProgramsHandler", "bw", SIGINT, "break\n"},
    {"DosDefault", "w", SIGTERM, ""},
    {"HeldWhileInterruptsAreOff", "bcwth", SIGINT, "break\n"},
};

class Break : public testing::TestWithParam<BreakCase> {};

TEST_P(Break, EndsWith255) {
    const BreakCase& c = GetParam();
    Folder f;
    writeFile(f.dir / "PROBE.EXE", probeBytes());
    Launch launch = tools_test::launchOf(CARDRUN, {"PROBE.EXE", c.actions});
    launch.keepInputOpen = true;
    Child child(f.dir, launch);
    child.type("z");
    ASSERT_TRUE(child.waitForInputTaken());
    child.signal(c.sig);
    child.endInput();
    Ran r = child.wait();
    EXPECT_EQ(r.exitCode, 255) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(f.get("last.exit"), "255");
}

INSTANTIATE_TEST_SUITE_P(Cardrun, Break, testing::ValuesIn(BREAK_CASES),
                         [](const auto& row) { return std::string(row.param.name); });

// A program that never calls DOS: the break ends the run once no DOS call
// has taken it in time, or at a second break; the card records the 255.
TEST(Cardrun, BreakEndsAProgramThatNeverCallsDos) {
    for (int breaks : {1, 2}) {
        Folder f;
        writeFile(f.dir / "PROBE.EXE", probeBytes());
        Launch launch = tools_test::launchOf(CARDRUN, {"PROBE.EXE", "hj"});
        Child child(f.dir, launch);
        ASSERT_TRUE(child.waitForOutput("hello\n"));
        for (int i = 0; i < breaks; ++i) {
            child.signal(SIGTERM);
        }
        Ran r = child.wait();
        EXPECT_EQ(r.exitCode, 255) << breaks << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(f.get("last.exit"), "255");
    }
}

// Only a regular file is opened: a FIFO would hold the open until a writer
// came, a device is no program.
TEST(Cardrun, OpensOnlyRegularFiles) {
    Folder f;
    std::filesystem::path fifo = f.dir / "PROGRAM.EXE";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::pair<std::string, std::string> cases[] = {
        {fifo.string(), "PROGRAM.EXE: a FIFO, not a regular file\n"},
        {"/dev/null", "/dev/null: a device, not a regular file\n"},
        {f.dir.path.string(), ": a folder, not a regular file\n"},
    };
    for (const auto& [path, message] : cases) {
        Ran r = f.cardrun({path});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.ends_with(message)) << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(f.dir / card::CARD_FILE_NAME));
}

// Code at the top of conventional memory that ran, then read over with
// prefixes that run to the end of it. The whole module is watched (no
// descriptor): the decoder reads nothing past the memory, and the code runs
// anew from what was read, whose fetch beyond 7FFFFh ends the run with 70.
TEST(Cardrun, PrefixesReadOverCodeAtTheTopOfMemory) {
    Folder f;
    std::string bytes = probeBytes();
    bytes.replace(bytes.find("Q24PRIV1"), 8, "Q24PRIVX");
    const std::size_t moduleSize = 0x80000 - 0x1100;  // from the load segment 0110h
    bytes.resize(32 + moduleSize - 2, '\0');
    bytes += "\x90\xCB";  // NOP; RETF at 7FFFEh
    std::size_t fileSize = bytes.size();
    bytes[2] = char(fileSize % 512);
    bytes[3] = char((fileSize % 512) >> 8);
    bytes[4] = char(((fileSize + 511) / 512) & 0xFF);
    bytes[5] = char(((fileSize + 511) / 512) >> 8);
    bytes[10] = 0;  // nothing needed beyond the module
    bytes[11] = 0;
    writeFile(f.dir / "PROBE.EXE", bytes);
    writeFile(f.dir / "top.bin", "\x66\x66");
    Ran r = f.cardrun({"PROBE.EXE", "hTh"});
    EXPECT_EQ(r.exitCode, 70) << r.err;
    EXPECT_EQ(r.out, "hello\n");
    EXPECT_EQ(r.err.rfind("cardrun: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("7FFF:000E"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(f.get("last.exit"), "70");
}

}  // namespace

namespace {

struct SameRunCase {
    const char* name;
    const char* program;  // the host build's
    std::vector<std::string> args;
    std::string input;
    std::vector<std::string> settings;
    std::string says;  // in what both builds show
};

void PrintTo(const SameRunCase& c, std::ostream* os) {
    *os << c.name;
}

const SameRunCase SAME_RUN_CASES[] = {
    {"BrendaxStoresTheFullExample", BRENDAX_PATH, {"full.setup"}, "y\n", {}, "store -> 0"},
    {"BrendaxAsShipped", BRENDAX_PATH, {"/d", "/q"}, "", {"userinfo=off"}, "load-defaults -> 0"},
    {"ZirlWritesAPageAndIsReset", ZIRL_PATH, {"F000", "FF80", "page.img"}, "y\n", {}, "\nreset\n"},
    {"ZirlOnAFailingPage",
     ZIRL_PATH,
     {"F000", "FF80", "page.img"},
     "y\n",
     {"chip.fail-page=1023"},
     "\ncli\n"},
    // Under a memory manager ZIRL stops before it touches anything.
    {"ZirlUnderAMemoryManager",
     ZIRL_PATH,
     {"F000", "FF80", "page.img"},
     "y\n",
     {"cpu.v86=on"},
     "Processor is not in real mode - boot without a memory manager."},
};

class SameRun : public testing::TestWithParam<SameRunCase> {};

// One run on the host build and on the real-mode build through cardrun: the
// card records the same of both, line for line (the trace with the
// privileged instructions, the service log, the time, the tones), and the
// user sees the same.
TEST_P(SameRun, OnBothBuildsTheCardRecordsTheSame) {
    const SameRunCase& c = GetParam();
    if (!testing_support::realModeBuilt()) {
        GTEST_SKIP() << testing_support::NO_REAL_MODE_BUILD;
    }
    std::string seen[2];
    for (const testing_support::ProgramBuild& build : testing_support::BUILDS) {
        Folder f;
        std::vector<std::string> settings = c.settings;
        settings.push_back("trace=on");
        f.set(settings);
        std::string page(128, '\0');
        for (std::size_t i = 0; i < page.size(); ++i) {
            page[i] = char(i * 7);
        }
        writeFile(f.dir / "page.img", page);
        writeFile(f.dir / "full.setup", readFile(std::string(SOURCE_DIR) + "/examples/full.setup"));
        Launch launch = tools_test::launchOf(c.program, c.args);
        launch.input = c.input;
        Ran r = testing_support::run(f.dir, testing_support::onBuild(build, launch));
        std::string show = f.cardsim({"show"}).out;
        seen[build.realMode] = "exit " + std::to_string(r.exitCode) + "\nout\n" + r.out + "err\n" +
                               r.err + "show\n" + show + "log\n" + f.cardsim({"log"}).out +
                               "trace\n" + f.cardsim({"trace"}).out;
    }
    EXPECT_EQ(seen[1], seen[0]);
    EXPECT_NE(seen[0].find(c.says), std::string::npos) << seen[0];
}

INSTANTIATE_TEST_SUITE_P(Cardrun, SameRun, testing::ValuesIn(SAME_RUN_CASES),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
