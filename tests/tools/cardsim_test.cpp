// cardsim end to end, each case in a fresh folder.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/syscall.h>

#include "card/card_file.h"
#include "run_program.h"
#include "support/card_folder.h"

namespace {

using tools_test::Ran;
using tools_test::TempFolder;

// CARDSIM_PATH is a macro that has to be defined for this file to compile, as do BRENDAX_PATH,
// ZIRL_PATH and PROJECT_VERSION further down.
const std::string CARDSIM = CARDSIM_PATH;

// Each call is a run of its own, so one command's effect reaches the next only through the files
// in dir. The tests rely on this to prepare a card, change it and look at it in separate steps. A
// non-zero exit code does not fail a test by itself: the caller has to check the Ran it gets back.
Ran cardsim(const TempFolder& dir, const std::vector<std::string>& words) {
    return tools_test::run(CARDSIM, words, dir);
}

using testing_support::loadCard;
using testing_support::saveCard;

// Compared whole with what show prints right after init, so spaces and column widths count as well
// as the values. A change to any factory default or to the layout of show has to be made here too.
const char FACTORY_SHOW[] =
    "ROM         \"TARV7Q24\", revision 1.2a\n"
    "Chip        at29c010a, SDP on, write cycle 10000 us\n"
    "Service     on, user information 32 bytes\n"
    "Card        DOS memory 500000 bytes, reset after 1 signal rounds, trace off\n"
    "CPU         real mode (cpu.v86 off)\n"
    "Registers   chipset 27h=33 28h=43 51h=00, board 06, CR0 00000010, interrupts on\n"
    "\n"
    "   item                        as-shipped       recorded         in use\n"
    "  0 serial_console_enable:     off              off              off\n"
    "  1 serial_console_baud:       9600             9600             9600\n"
    "  2 local_com_port_a:          primary          primary          primary\n"
    "  3 local_com_port_b:          secondary        secondary        secondary\n"
    "  4 local_lpt_port:            378h             378h             378h\n"
    "  5 keyboard_test:             on               on               on\n"
    "  6 keyboard_lock:             off              off              off\n"
    "  7 user_information:          empty            empty            empty\n"
    "  8 floppy_setup:              auto             auto             auto\n"
    "  9 ide_drive_check:           master           master           master\n"
    " 10 ide_drive_check_secondary: off              off              off\n"
    " 11 video_memory_allocation:   1024             1024             1024\n"
    " 12 video_enable:              on               on               on\n"
    " 13 usb_enable:                on               on               on\n"
    " 14 ide_boot_swap:             off              off              off\n"
    "\n"
    "Faults      none\n"
    "Last run    none\n";

// The same fifteen items in the same order as in show, but in the words of the setup file. User
// information shows the difference: show says "empty", while export writes a number for each byte
// of the capacity, zeros included.
const char FACTORY_EXPORT[] =
    "serial_console_enable: off\n"
    "serial_console_baud: 9600\n"
    "local_com_port_a: primary\n"
    "local_com_port_b: secondary\n"
    "local_lpt_port: 378h\n"
    "keyboard_test: on\n"
    "keyboard_lock: off\n"
    "user_information: 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
    "floppy_setup: auto\n"
    "ide_drive_check: master\n"
    "ide_drive_check_secondary: off\n"
    "video_memory_allocation: 1024\n"
    "video_enable: on\n"
    "usb_enable: on\n"
    "ide_boot_swap: off\n";

// The steps share one folder and build on each other, so their order matters. The full show has to
// come before the first set. Item 1 goes to 19200 (code 6) and back to 9600 by code 12, as 115200
// / 12 = 9600; without that step the export would no longer match FACTORY_EXPORT. The refusal set
// in the third step stays on the card and does not appear in the export.
TEST(Cardsim, FreshCardFromInitToFlashRead) {
    TempFolder dir;
    struct Step {
        std::vector<std::string> words;
        int exitCode;
        std::string out;
    } steps[] = {
        {{"init"}, 0, ""},
        {{"show"}, 0, FACTORY_SHOW},
        {{"set", "refuse.set.1=3"}, 0, ""},
        {{"get", "refuse.set.1"}, 0, "3\n"},
        {{"get", "cpu.v86"}, 0, "off\n"},
        {{"set", "cpu.v86=on"}, 0, ""},
        {{"get", "cpu.v86"}, 0, "on\n"},
        {{"set", "cpu.v86=off"}, 0, ""},
        {{"set", "recorded.1=19200"}, 0, ""},
        {{"get", "recorded.1"}, 0, "19200\n"},
        {{"get", "recorded.1.code"}, 0, "6\n"},
        {{"set", "recorded.1.code=12"}, 0, ""},
        {{"export"}, 0, FACTORY_EXPORT},
        {{"flash", "read", "chip.bin"}, 0, ""},
        {{"flash", "verify", "chip.bin"}, 0, "identical\n"},
        {{"flash", "verify", "chip.bin", "E000", "0"}, 0, "identical\n"},
    };
    // EXPECT lets the later steps run after a failure, so one broken step can make those that
    // build on it fail too; look at the first one reported.
    for (const Step& s : steps) {
        Ran r = cardsim(dir, s.words);
        EXPECT_EQ(r.exitCode, s.exitCode) << s.words[0];
        EXPECT_EQ(r.out, s.out) << s.words[0];
        EXPECT_EQ(r.err, "") << s.words[0];
    }
    std::string chip = tools_test::readFile(dir / "chip.bin");
    // An ASSERT, because substr throws when its start lies beyond the end of the string, which a
    // short file would cause below.
    ASSERT_EQ(chip.size(), 131072u);
    // The chip fills E0000h to FFFFFh, so file offset 1FF00h is address FFF00h, where the
    // signature starts. The length 9 is given to take in the closing 00h byte; without it
    // std::string would stop before that byte and the check would miss it.
    EXPECT_EQ(chip.substr(0x1FF00, 9), std::string("TARV7Q24\0", 9));
    EXPECT_EQ(chip.substr(0x1FF12, 3), std::string("\x01\x02\x00", 3));
    // Offset 1FFF0h is address FFFF0h, where a PC's processor starts in real mode after a reset.
    EXPECT_EQ(chip.substr(0x1FFF0, 5), std::string("\xEA\x5B\xE0\x00\xF0", 5));
    // FFh is what erased flash reads as: the start of a factory chip holds no data.
    EXPECT_EQ(chip.substr(0, 16), std::string(16, '\xFF'));
}

// Each TEST_P of this fixture runs once for every entry of BUILDS. Within a test, build() gives
// the current entry, and onBuild turns a plain launch into one for that build.
class CardsimWithPrograms : public testing_support::EachBuild<testing_support::ProgramBuild> {};
// Without this the TEST_P cases would have no parameters to run with. buildName makes the build
// part of each test's name, so a failure tells which one it came from.
INSTANTIATE_TEST_SUITE_P(Builds, CardsimWithPrograms, testing::ValuesIn(testing_support::BUILDS),
                         testing_support::buildName);

// A round trip: recorded values are set, exported to setup.txt, wiped by a new card and then
// brought back by BRENDAX alone. The values differ from the factory's, since a default would match
// even if BRENDAX had skipped its statement.
TEST_P(CardsimWithPrograms, ExportedSetupIsTakenBackByBrendax) {
    // A card without user information exports no statement for it, which
    // BRENDAX would warn of.
    for (const char* userInfo : {"userinfo=5", "userinfo=off"}) {
        // A new folder for each pass, so the second cannot succeed on what the first left behind.
        TempFolder dir;
        cardsim(dir, {"init"});
        ASSERT_EQ(cardsim(dir, {"set", userInfo}).exitCode, 0);
        ASSERT_EQ(
            cardsim(dir, {"set", "recorded.1=115200", "recorded.4=278h",
                          "recorded.9=master_and_slave", "recorded.11=off", "recorded.13=off"})
                .exitCode,
            0);
        if (std::string(userInfo) != "userinfo=off") {
            // Five bytes fill the capacity of 5 exactly. The two 00h bytes stand before FFh, so
            // any step that took the first 00h for the end of the data would lose the last byte
            // and fail the comparison. With user information off the value is not set.
            ASSERT_EQ(cardsim(dir, {"set", "recorded.7=48690000FF"}).exitCode, 0);
        }
        // Read straight from the card file, so the comparison at the end does not depend on
        // cardsim's own text output being right.
        card::Setup wanted = loadCard(dir).recorded;
        tools_test::writeFile(dir / "setup.txt", cardsim(dir, {"export"}).out);
        // A plain init would keep the existing card, and the test would then pass without BRENDAX
        // having done anything.
        ASSERT_EQ(cardsim(dir, {"init", "--force"}).exitCode, 0);
        // The new card is back at the factory's 32 bytes of user information. The capacity has to
        // be the one the export was made with, or the statement for item 7 would not fit the card.
        ASSERT_EQ(cardsim(dir, {"set", userInfo}).exitCode, 0);
        Ran r = testing_support::run(
            dir, testing_support::onBuild(build(),
                                          tools_test::launchOf(BRENDAX_PATH, {"/q", "setup.txt"})));
        EXPECT_EQ(r.exitCode, 0) << userInfo;
        EXPECT_EQ(r.out.find("Warning"), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "") << userInfo;
        EXPECT_EQ(loadCard(dir).recorded, wanted) << userInfo;
    }
}

// A tone is stored as timer divisor, length in microseconds and repeat count. The PC timer runs at
// 1193182 Hz: 1193182 / 200 = 5965.9, shown as 5966, and 1193182 / 600 = 1988.6, shown as 1989;
// cutting off the fraction would give 5965 and 1988. A divisor of 0 must come out as 0 Hz and not
// as a division by zero.
TEST(Cardsim, ShowGivesTheTonesToTheNearestHertz) {
    TempFolder dir;
    card::CardState s = card::factoryCard();
    s.last.program = "ZIRL";
    s.last.tones = {{200, 97922, 2}, {400, 97922, 1}, {600, 97922, 1}, {0, 5, 1}};
    saveCard(dir, s);
    std::string out = cardsim(dir, {"show"}).out;
    EXPECT_NE(out.find("tones: 2 x 5966 Hz 97922 us; 1 x 2983 Hz 97922 us; 1 x 1989 Hz 97922 us; "
                       "1 x 0 Hz 5 us\n"),
              std::string::npos)
        << out;
}

// A program's name, a file's name and the ROM's text come from outside:
// shown with their control characters escaped, they can't forge a line.
TEST(Cardsim, OutsideTextIsShownEscaped) {
    TempFolder dir;
    card::CardState s = card::factoryCard();
    // The newline would start a second, false "Last run" line, and ESC [2J clears a terminal. The
    // backslash at the end has to be doubled, or a name that really contains the characters \x0A
    // could not be told from an escaped newline.
    s.last.program = "X.EXE\nLast run    ZIRL, exit 0\x1b[2J\\";
    saveCard(dir, s);
    ASSERT_EQ(cardsim(dir, {"set", "rom.signature=TARV\r7Q24"}).exitCode, 0);
    const std::string escaped = "X.EXE\\x0ALast run    ZIRL, exit 0\\x1B[2J\\\\";
    std::string out = cardsim(dir, {"show"}).out;
    EXPECT_NE(out.find("Last run    " + escaped + ", exit 0, 0 us"), std::string::npos) << out;
    EXPECT_NE(out.find("ROM         \"TARV\\x0D7Q24\""), std::string::npos) << out;
    // get escapes as show does, so its answer stays one line whatever the name holds.
    EXPECT_EQ(cardsim(dir, {"get", "last.program"}).out, escaped + "\n");
    // Error messages are covered as well as normal output. \a stands for byte 07h here because
    // "\x07" followed by the f of "file" would be read as one longer hex escape.
    Ran r = cardsim(dir, {"flash", "write", "no\x1b]0;such\afile"});
    EXPECT_EQ(r.err, "cardsim: no\\x1B]0;such\\x07file: No such file or directory\n");
}

// A run whose record was saved before it ended (killed after its store) has
// no exit code: show and get say it did not end.
TEST(Cardsim, ARunThatDidNotEndIsToldSo) {
    TempFolder dir;
    card::CardState s = card::factoryCard();
    s.last.program = "BRENDAX";
    // The exit code in the record means nothing while this is false, so both commands must print
    // words in its place. The time was saved with the record and is still shown.
    s.last.ended = false;
    s.last.timeUs = 12;
    saveCard(dir, s);
    EXPECT_EQ(cardsim(dir, {"get", "last.exit"}).out, "not ended\n");
    std::string out = cardsim(dir, {"show"}).out;
    EXPECT_NE(out.find("Last run    BRENDAX, not ended, 12 us, 0 bus accesses"), std::string::npos)
        << out;
}

TEST(Cardsim, ShowTellsTheKnobsThatDifferFromAFactoryCard) {
    TempFolder dir;
    cardsim(dir, {"init", "--chip", "sst29ee010"});
    // The faults are given out of order on purpose of the check below: show lists them in an order
    // of its own, with refuse.set.0 before refuse.set.14 although it was set later. Page 1023 is
    // the last one, as 131072 / 128 = 1024 pages.
    ASSERT_EQ(
        cardsim(dir, {"set", "chip.protect=on", "chip.sdp=off", "chip.write-us=7", "service=off",
                      "userinfo=off", "refuse.set.14=1", "refuse.query=9", "refuse.identify=65535",
                      "refuse.set.0=2", "chip.fail-page=1023", "chip.drop-byte=5", "dos.memory=0",
                      "reset-after-signal=3", "trace=on", "cpu.v86=on"})
            .exitCode,
        0);
    std::string out = cardsim(dir, {"show"}).out;
    // The newline at the end of each expected line matters: it proves that nothing follows, for
    // example that the Faults line names no knob beyond these. SDP, write time, DOS memory, trace
    // and V86 mode appear in their own lines and not among the faults.
    for (std::string_view line : {
             "Chip        sst29ee010, SDP off, write cycle 7 us, write-protected\n",
             "Service     off, user information off\n",
             "Card        DOS memory 0 bytes, reset after 3 signal rounds, trace on\n",
             "CPU         V86 mode, as under a memory manager (cpu.v86 on)\n",
             "Faults      refuse.identify=65535 refuse.query=9 refuse.set.0=2 refuse.set.14=1 "
             "service=off chip.fail-page=1023 chip.drop-byte=5 chip.protect=on\n",
         }) {
        EXPECT_NE(out.find(line), std::string::npos) << line << "in\n" << out;
    }
}

// The cell is 16 characters wide. Printable bytes are shown as quoted text, others as hex, and
// trailing 00h bytes are dropped first: 686900 gives "hi" and 0000 gives empty. Fourteen letters
// and two quotes make 16 and fit; fifteen make 17 and are cut to 13 characters plus three dots. In
// hex, eight bytes fit and nine are cut.
TEST(Cardsim, ShowGivesUserInformationAsTextOrHexCutAfterSixteen) {
    TempFolder dir;
    cardsim(dir, {"init"});
    struct Case {
        std::string recorded;  // hex pairs, as set takes them
        std::string inUse;
        std::string recordedShown;
        std::string inUseShown;
    } const cases[] = {
        {"6869", "686900", "\"hi\"", "\"hi\""},
        {"00ff", "7F", "00FF", "7F"},
        {"4142434445464748494a4b4c4d4e", "4142434445464748494a4b4c4d4e4f", "\"ABCDEFGHIJKLMN\"",
         "\"ABCDEFGHIJKL..."},
        {"010203040506070809", "0102030405060708", "0102030405060...", "0102030405060708"},
        {"", "0000", "empty", "empty"},
    };
    for (const Case& c : cases) {
        // Both values go in with one set, which is allowed because recorded.7 and in-use.7 are
        // different settings.
        ASSERT_EQ(cardsim(dir, {"set", "recorded.7=" + c.recorded, "in-use.7=" + c.inUse}).exitCode,
                  0);
        std::string out = cardsim(dir, {"show"}).out;
        // The padding fills the 16-character cell and adds the space between columns: "hi" with
        // its quotes is 4 long and gets 13 spaces. recordedShown must not be longer than 17, or
        // the unsigned subtraction would wrap to a huge count.
        std::string line = "  7 user_information:          empty            " + c.recordedShown +
                           std::string(17 - c.recordedShown.size(), ' ') + c.inUseShown + "\n";
        EXPECT_NE(out.find(line), std::string::npos) << line << "in\n" << out;
    }
}

TEST(Cardsim, MissingCardIsAnErrorExceptForInit) {
    TempFolder dir;
    // Every command that works on an existing card; init is left out because it makes one. A new
    // command of that kind belongs in this list.
    std::vector<std::vector<std::string>> commands = {
        {"show"}, {"get", "trace"}, {"set", "trace=on"},        {"reset"},
        {"log"},  {"trace"},        {"flash", "read", "x.bin"}, {"export"},
    };
    for (const auto& words : commands) {
        Ran r = cardsim(dir, words);
        EXPECT_EQ(r.exitCode, 69) << words[0];
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "7q24.card: no card in this folder (cardsim init makes one)\n");
    }
    // A failed command must leave nothing behind: set must not make a card on its own, and flash
    // read must find the card before it creates its output file.
    EXPECT_FALSE(std::filesystem::exists(dir / card::CARD_FILE_NAME));
    EXPECT_FALSE(std::filesystem::exists(dir / "x.bin"));
}

TEST(Cardsim, DamagedCardIsRefusedAndKeptUnlessInitIsForced) {
    TempFolder dir;
    std::vector<uint8_t> bytes = card::encodeCard(card::factoryCard());
    // XOR with a single bit always changes the byte, whatever it held, so the stored checksum no
    // longer fits the contents.
    bytes[100] ^= 0x40;
    std::string damaged(bytes.begin(), bytes.end());
    tools_test::writeFile(dir / card::CARD_FILE_NAME, damaged);
    Ran r = cardsim(dir, {"show"});
    EXPECT_EQ(r.exitCode, 69);
    EXPECT_EQ(r.err, "7q24.card: bad checksum\n");
    r = cardsim(dir, {"set", "trace=on"});
    EXPECT_EQ(r.exitCode, 69);
    r = cardsim(dir, {"init"});
    // Finding a file already there counts as success for init, even when the file cannot be read
    // as a card. It only gives a notice on stderr, so the damaged bytes stay available until
    // --force is given.
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "cardsim: 7q24.card is here already and is kept (--force makes a new one)\n");
    EXPECT_EQ(tools_test::readFile(dir / card::CARD_FILE_NAME), damaged);
    r = cardsim(dir, {"init", "--force", "--chip", "sst29ee010"});
    EXPECT_EQ(r.exitCode, 0);
    // Equality with a factory card of the chosen chip shows that --force carries nothing over from
    // the old file.
    EXPECT_EQ(loadCard(dir), card::factoryCard(card::ChipType::Sst29ee010));
}

TEST(Cardsim, SetIsAllOrNothing) {
    TempFolder dir;
    cardsim(dir, {"init"});
    std::string before = tools_test::readFile(dir / card::CARD_FILE_NAME);
    // The bad value stands between two good ones: 70000 is above the limit of 65535. trace=on
    // comes first, so a set that saved as it went along would already have changed the card.
    Ran r = cardsim(dir, {"set", "trace=on", "refuse.store=70000", "dos.memory=5"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "cardsim: not a value for refuse.store: 70000; nothing was changed\n"
              "(cardsim --help tells the commands)\n");
    // Compared byte for byte, which also rules out a rewrite of the file that merely decodes to
    // the same card.
    EXPECT_EQ(tools_test::readFile(dir / card::CARD_FILE_NAME), before);

    // The good settings go through once the bad one is gone, so it was the bad one that held them
    // back.
    r = cardsim(dir, {"set", "trace=on", "dos.memory=5", "recorded.7=41"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(cardsim(dir, {"get", "dos.memory"}).out, "5\n");
    EXPECT_EQ(cardsim(dir, {"get", "trace"}).out, "on\n");
}

// Two keys of one setting in one set would leave the card to their order.
TEST(Cardsim, SetRefusesOneSettingGivenTwice) {
    TempFolder dir;
    cardsim(dir, {"init"});
    std::string before = tools_test::readFile(dir / card::CARD_FILE_NAME);
    // The pairs clash by setting and not by spelling: a value and its code, two spellings under
    // one key, and text and its hex form. Each pair means the same value (code 6 is 19200, 41h is
    // the letter A) and is refused all the same. In the first case trace=on stands between the
    // two, so comparing neighbours only would not be enough.
    struct Case {
        std::vector<std::string> words;
        std::string err;
    } cases[] = {
        {{"set", "recorded.1=19200", "trace=on", "recorded.1.code=6"},
         "recorded.1=19200 and recorded.1.code=6 both set recorded.1"},
        {{"set", "in-use.4=378h", "in-use.4=0x378"},
         "in-use.4=378h and in-use.4=0x378 both set "
         "in-use.4"},
        {{"set", "rom.signature=A", "rom.signature.hex=41"},
         "rom.signature=A and rom.signature.hex=41 both set rom.signature"},
    };
    for (const Case& c : cases) {
        Ran r = cardsim(dir, c.words);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, "cardsim: " + c.err +
                             "; nothing was changed\n(cardsim --help tells the commands)\n");
        EXPECT_EQ(tools_test::readFile(dir / card::CARD_FILE_NAME), before);
    }
    // One setting of each setup is no clash.
    EXPECT_EQ(cardsim(dir, {"set", "recorded.1=19200", "in-use.1=19200"}).exitCode, 0);
}

// show --keys, given to set on a factory card, makes the same card.
TEST(Cardsim, ShowKeysIsTakenBackBySet) {
    TempFolder from;
    cardsim(from, {"init"});
    // Values given in a loose form on purpose, to see them come back in one fixed form: 0x3bc is
    // shown as 3BCh and the signature as hex pairs, 4D 79 20 52 4F 4D for "My ROM".
    ASSERT_EQ(cardsim(from, {"set", "rom.signature=My ROM", "userinfo=3", "recorded.7=41FF",
                             "recorded.4=0x3bc", "in-use.0=yes", "recorded.11=off",
                             "chip.fail-page=3", "trace=on"})
                  .exitCode,
              0);
    Ran keys = cardsim(from, {"show", "--keys"});
    EXPECT_EQ(keys.exitCode, 0);
    EXPECT_NE(keys.out.find("rom.signature.hex=4D7920524F4D\n"), std::string::npos) << keys.out;
    EXPECT_NE(keys.out.find("\nrecorded.4=3BCh\n"), std::string::npos) << keys.out;
    std::vector<std::string> words = {"set"};
    // Turns each output line into one KEY=VALUE word for set. end is assigned in the loop's
    // condition, before the body uses it. Text after the last newline would be dropped, so the
    // output has to end with one.
    for (std::size_t at = 0, end; (end = keys.out.find('\n', at)) != std::string::npos;
         at = end + 1) {
        words.push_back(keys.out.substr(at, end - at));
    }
    TempFolder to;
    cardsim(to, {"init"});
    Ran r = cardsim(to, words);
    // Success here also means that --keys prints no key that is for get only and no setting twice,
    // as set would refuse the whole list for either.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Compares the whole state, including anything show does not print; the comparison of the two
    // shows then covers the display.
    EXPECT_EQ(loadCard(to), loadCard(from));
    EXPECT_EQ(cardsim(to, {"show"}).out, cardsim(from, {"show"}).out);
}

TEST(Cardsim, UsageErrors) {
    TempFolder dir;
    // A card has to be there, or the commands that need one could fail with exit code 69 for that
    // reason instead of 2 for wrong usage.
    cardsim(dir, {"init"});
    struct Case {
        std::vector<std::string> words;
        std::string err;  // the first line
    } cases[] = {
        {{}, "cardsim: no command given"},
        {{"frobnicate"}, "cardsim: unknown command frobnicate"},
        {{"get"}, "cardsim: get takes one KEY"},
        {{"get", "nope"}, "cardsim: unknown key nope"},
        {{"set", "trace"}, "cardsim: set takes KEY=VALUE, not trace"},
        {{"set", "chip=sst29ee010"}, "cardsim: chip can't be set; nothing was changed"},
        {{"init", "--chip", "x"}, "cardsim: unknown chip x (at29c010a or sst29ee010)"},
        {{"show", "more"}, "cardsim: show takes --keys or nothing"},
        {{"flash", "erase"}, "cardsim: flash takes read, write or verify, not erase"},
        {{"flash", "verify", "a", "F000"},
         "cardsim: flash verify takes FILE, or FILE SEGMENT OFFSET"},
    };
    for (const Case& c : cases) {
        Ran r = cardsim(dir, c.words);
        EXPECT_EQ(r.exitCode, 2) << c.err;
        // Only the first line is compared, since a usage error can be followed by a hint about
        // --help. If there is no newline, find gives npos and substr takes the whole text.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.err);
    }
}

// Compared whole with the output of set --help, so a new key, a changed range or a moved column
// has to be entered here as well.
const std::string SET_HELP =
    "usage: cardsim set KEY=VALUE ...\n"
    "\n"
    "Sets knobs or contents of the card. All or nothing: one bad KEY or VALUE\n"
    "changes nothing (exit code 2), nor does a setting given twice (recorded.1\n"
    "and recorded.1.code). KEY.hex=HEX-PAIRS gives the bytes of KEY's value.\n"
    "\n"
    "Keys:\n"
    "  rom.signature          the text at FFF00h up to its 00h byte (at most 255 characters)\n"
    "  rom.revision           major.minor and letter, as 1.2a\n"
    "  chip                   at29c010a or sst29ee010 (get only; init --chip sets it)\n"
    "  service                on or off\n"
    "  userinfo               off, or the capacity in bytes (0 to 65535)\n"
    "  refuse.identify, refuse.load-defaults, refuse.store, refuse.query,\n"
    "  refuse.set.0 ... refuse.set.14\n"
    "                         the status to answer with, 0 to 65535 (0 answers normally)\n"
    "  dos.memory             bytes the DOS heap offers a program\n"
    "  chip.sdp               on or off: software data protection\n"
    "  chip.write-us          write-cycle time of a page, microseconds\n"
    "  chip.fail-page         a page number (chip address / 128) that never programs, or none\n"
    "  chip.drop-byte         a chip address (0 to 131071) whose byte every page write\n"
    "                         leaves erased (FFh), or none\n"
    "  chip.protect           on or off: hardware write protect\n"
    "  reset-after-signal     completion-signal rounds before the operator resets, 0 or more\n"
    "  trace                  on or off: the hardware trace of the next runs\n"
    "  cpu.v86                on or off: the CPU runs DOS in V86 mode, as under a memory\n"
    "                         manager (SMSW then shows protected mode)\n"
    "  recorded.N, in-use.N, as-shipped.N (get only)\n"
    "                         item N's value in the setup file's words, as export writes\n"
    "                         it; set takes every spelling the setup file takes (378h,\n"
    "                         0x378, yes, ...); item 7 as upper-case hex pairs\n"
    "  recorded.N.code, in-use.N.code, as-shipped.N.code (get only)\n"
    "                         item N's value as the ROM holds it, decimal (a UART\n"
    "                         divisor, a selector, ...); item 7 as hex pairs\n"
    "  chipset.27, chipset.28, chipset.51, board, cr0\n"
    "                         the register, hex (get only)\n"
    "  last.program, last.exit, last.time-us, last.bus\n"
    "                         the last run (get only)\n";

TEST(Cardsim, HelpForTheToolAndEachCommand) {
    TempFolder dir;
    for (std::string word : {"--help", "-h"}) {
        Ran r = cardsim(dir, {word});
        EXPECT_EQ(r.exitCode, 0) << word;
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
                  "cardsim: inspects and prepares the simulated 7Q24 card in this folder "
                  "(7q24.card)");
        EXPECT_EQ(r.err, "");
    }
    Ran r = cardsim(dir, {"--version"});
    EXPECT_EQ(r.exitCode, 0);
    // The literals around PROJECT_VERSION are joined at compile time, which works only if the
    // macro is itself a string literal.
    EXPECT_EQ(r.out, "cardsim " PROJECT_VERSION "\n");
    for (std::string command :
         {"init", "show", "get", "set", "reset", "log", "trace", "flash", "export"}) {
        r = cardsim(dir, {command, "--help"});
        EXPECT_EQ(r.exitCode, 0) << command;
        // "usage: cardsim " is 15 characters long, so the cut takes exactly the prefix and the
        // command's name.
        EXPECT_EQ(r.out.substr(0, 15 + command.size()), "usage: cardsim " + command);
        EXPECT_EQ(r.err, "");
    }
}

// The keys' help, whole: every key, its values, and the columns.
TEST(Cardsim, SetHelpListsEveryKey) {
    TempFolder dir;
    const Ran r = cardsim(dir, {"set", "--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, SET_HELP);
}

TEST(Cardsim, FlashWriteEndsAtTheTopAndVerifyFindsTheFirstDifference) {
    TempFolder dir;
    cardsim(dir, {"init"});
    std::string image(256, '\0');
    // Every byte equals its own offset, so data written one place off, or in the wrong order,
    // would show up in verify.
    for (int i = 0; i < 256; ++i) {
        image[std::size_t(i)] = char(i);
    }
    tools_test::writeFile(dir / "image.bin", image);
    // One byte more than the chip's 131072, the smallest file that must be refused for its size.
    tools_test::writeFile(dir / "big.bin", std::string(131073, '\0'));
    // The 256 bytes end at FFFFFh and so start at FFF00h. F000:FF00 is F0000h + FF00h = FFF00h and
    // matches, while F000:FF01 would put the last byte at 100000h, one past the chip. At FFE00h
    // the chip is still erased, so the first byte already differs. The image begins with 00h where
    // the signature starts, which is why the last step reads an empty one.
    struct Step {
        std::vector<std::string> words;
        int exitCode;
        std::string out;
        std::string err;
    } steps[] = {
        {{"flash", "write", "image.bin"}, 0, "", ""},
        {{"flash", "verify", "image.bin"}, 0, "identical\n", ""},
        {{"flash", "verify", "image.bin", "F000", "FF00"}, 0, "identical\n", ""},
        {{"flash", "verify", "image.bin", "f000", "fe00"},
         1,
         "differs at FFE00h: chip FF, file 00\n",
         ""},
        // FFF0:0000 is FFF00h too, where the image starts.
        {{"flash", "verify", "image.bin", "FFF0", "0"}, 0, "identical\n", ""},
        {{"flash", "verify", "image.bin", "F000", "FF01"},
         2,
         "",
         "cardsim: image.bin at FFF01h does not lie within the chip (E0000h to FFFFFh)\n"
         "(cardsim --help tells the commands)\n"},
        {{"flash", "write", "big.bin"},
         2,
         "",
         "cardsim: big.bin is larger than the chip (131073 bytes, 131072 at most)\n"},
        {{"flash", "write", "none.bin"}, 74, "", "cardsim: none.bin: No such file or directory\n"},
        {{"flash", "write", "."}, 74, "", "cardsim: .: not a regular file\n"},
        {{"get", "rom.signature"}, 0, "\n", ""},
    };
    // The last word is used as the label because the first is "flash" in nearly every step and
    // would not tell them apart.
    for (const Step& s : steps) {
        Ran r = cardsim(dir, s.words);
        EXPECT_EQ(r.exitCode, s.exitCode) << s.words.back();
        EXPECT_EQ(r.out, s.out) << s.words.back();
        EXPECT_EQ(r.err, s.err) << s.words.back();
    }
}

TEST(Cardsim, LogOfTheLastRun) {
    TempFolder dir;
    card::CardState s = card::factoryCard();
    saveCard(dir, s);
    EXPECT_EQ(cardsim(dir, {"log"}).out, "");
    s.last.program = "BRENDAX";
    s.last.serviceLog = {"identify -> 0", "query 7 -> 0 32", "set 1 12 -> 3"};
    // Calls beyond the stored ones are known only by number, so log must close with a line that
    // says how many are missing and not end as if the list were complete.
    s.last.serviceCallsNotLogged = 4;
    saveCard(dir, s);
    Ran r = cardsim(dir, {"log"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "identify -> 0\nquery 7 -> 0 32\nset 1 12 -> 3\n... and 4 more calls\n");
}

// Only the trace the card names, as of the card's save; anything else is
// shown as lost, and why.
TEST(Cardsim, TraceOfTheLastRun) {
    const std::string LOST = "cardsim: the trace of the last run was lost: ";
    struct Case {
        const char* what;
        // Holds the file's name, how many of its bytes belonged to the run at the save, text that
        // follows them, and the reason if no file could be made. In "as of the save" 19 bytes
        // cover "in 040 -> 00 x19" and "20" with its newline; "reset" is then added from the card,
        // and what was written to the file later is left out.
        card::TraceRecord record;
        std::string file;  // written at the name the card names (7q24.card.trace.1 if none)
        bool link;         // that name a symbolic link to a file holding `file`
        int exitCode;
        std::string out;
        std::string err;
    } cases[] = {
        {"trace off", {}, "in 040 -> 00\n", false, 0, "", ""},
        {"as of the save",
         {"7q24.card.trace.1", 19, "reset\n", ""},
         "in 040 -> 00 x1920\nwritten after the save\n",
         false,
         0,
         "in 040 -> 00 x1920\nreset\n",
         ""},
        {"an older card's name",
         {"7q24.trace.2", 19, "reset\n", ""},
         "in 040 -> 00 x1920\n",
         false,
         0,
         "in 040 -> 00 x1920\nreset\n",
         ""},
        {"not made",
         {"", 0, "", "7q24.card.trace.1 cannot be made: File exists"},
         "",
         false,
         1,
         "",
         LOST + "7q24.card.trace.1 cannot be made: File exists\n"},
        {"gone",
         {"7q24.card.trace.2", 5, "", ""},
         "",
         false,
         1,
         "",
         LOST + "7q24.card.trace.2: No such file or directory\n"},
        {"cut short",
         {"7q24.card.trace.1", 19, "", ""},
         "in 0",
         false,
         1,
         "",
         LOST + "7q24.card.trace.1 holds 4 bytes of the run's 19\n"},
        {"a link",
         {"7q24.card.trace.1", 4, "", ""},
         "secret\n",
         true,
         1,
         "",
         LOST + "7q24.card.trace.1: Too many levels of symbolic links\n"},
        {"not a trace name",
         {"../secret", 4, "", ""},
         "",
         false,
         1,
         "",
         LOST + "the card names no trace file of a run (../secret)\n"},
        {"another card's trace",
         {"b.card.trace.1", 4, "", ""},
         "in 0",
         false,
         1,
         "",
         LOST + "the card names no trace file of a run (b.card.trace.1)\n"},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        card::CardState s = card::factoryCard();
        s.last.program = "ZIRL";
        s.last.trace = c.record;
        saveCard(dir, s);
        // A file under the older, unnumbered name, which no case's card names. Its text must not
        // turn up in any output.
        tools_test::writeFile(dir / "7q24.trace", "an older version's trace\n");
        tools_test::writeFile(dir / "secret", c.file);
        // With trace off the card names no file, yet one is put at the usual name, to show that
        // trace goes by the card and not by what lies in the folder.
        const std::string at = c.record.file.empty() ? "7q24.card.trace.1" : c.record.file;
        if (c.link) {
            // The target is relative to the link's own folder, so it reaches the "secret" file
            // just written. Its size is not the point: the link itself must be refused, even
            // though the target could be read.
            std::filesystem::create_symlink("secret", dir / at);
        } else if (!c.file.empty()) {
            // Skipped for an empty text, which the "../secret" case needs: writing there would put
            // a file outside the test's folder.
            tools_test::writeFile(dir / at, c.file);
        }
        Ran r = cardsim(dir, {"trace"});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
}

// Whatever sits at a trace file's name, a traced run writes only a file it
// made itself, and the programs' output and exit codes are those of a run
// without the trace. Only the trace of the card's last run is kept.
TEST_P(CardsimWithPrograms, TraceFilesAreMadeAfreshAndNeverWrittenThroughWhatWasThere) {
    struct Program {
        std::string path;
        std::vector<std::string> words;
        std::string input;
    };
    const Program programs[] = {
        {BRENDAX_PATH, {"/q", "s.set"}, ""},
        {ZIRL_PATH, {"F000", "0", "p.img"}, "y\n"},
    };
    auto runIn = [this](const TempFolder& dir, const Program& p) {
        tools_test::Launch launch = tools_test::launchOf(p.path, p.words);
        launch.input = p.input;
        return testing_support::run(dir, testing_support::onBuild(build(), launch));
    };
    // The traced and the untraced card differ in the trace knob alone, so any difference in a
    // program's output or exit code comes from tracing. The file "other" is what the planted links
    // point to.
    auto prepare = [](const TempFolder& dir, bool trace) {
        cardsim(dir, {"init"});
        cardsim(dir, {"set", trace ? "trace=on" : "trace=off", "reset-after-signal=0"});
        tools_test::writeFile(dir / "s.set", "usb_enable: off\n");
        tools_test::writeFile(dir / "p.img", std::string(128, '\x5A'));
        tools_test::writeFile(dir / "other", "someone else's\n");
    };
    enum class Planted { Link, Folder, ReadOnlyFile, OldTraceLink };
    for (const Program& p : programs) {
        // This run without a trace gives the result that every traced run below must match;
        // nothing about the programs' own output is written into the test.
        TempFolder plain;
        prepare(plain, false);
        const Ran expected = runIn(plain, p);
        for (Planted planted :
             {Planted::Link, Planted::Folder, Planted::ReadOnlyFile, Planted::OldTraceLink}) {
            SCOPED_TRACE(p.path + ", case " + std::to_string(int(planted)));
            TempFolder dir;
            prepare(dir, true);
            const std::filesystem::path name = dir / "7q24.card.trace.1";
            // Three of the cases occupy the name the first traced run will use. OldTraceLink
            // leaves that name free and puts the link at the older name, which a run must not
            // write through either.
            switch (planted) {
                case Planted::Link:
                    std::filesystem::create_symlink("other", name);
                    break;
                case Planted::Folder:
                    std::filesystem::create_directory(name);
                    break;
                case Planted::ReadOnlyFile:
                    tools_test::writeFile(name, "left here\n");
                    std::filesystem::permissions(name, std::filesystem::perms::owner_read);
                    break;
                case Planted::OldTraceLink:
                    std::filesystem::create_symlink("other", dir / "7q24.trace");
                    break;
            }
            const Ran r = runIn(dir, p);
            EXPECT_EQ(r.exitCode, expected.exitCode);
            EXPECT_EQ(r.out, expected.out);
            EXPECT_EQ(r.err, expected.err);
            EXPECT_EQ(tools_test::readFile(dir / "other"), "someone else's\n");
            const Ran trace = cardsim(dir, {"trace"});
            // A folder stays where it is and the trace cannot be made. The program still has to
            // run as usual; the loss is noted on the card and reported only when the trace is
            // asked for.
            if (planted == Planted::Folder) {
                EXPECT_TRUE(std::filesystem::is_directory(name));
                EXPECT_EQ(trace.exitCode, 1);
                EXPECT_EQ(trace.out, "");
                EXPECT_EQ(
                    trace.err,
                    "cardsim: the trace of the last run was lost: 7q24.card.trace.1 cannot be "
                    "made: File exists\n");
                continue;
            }
            EXPECT_EQ(trace.exitCode, 0) << trace.err;
            // symlink_status looks at the entry itself. Plain status would follow a link that had
            // been left in place and take "other" for a proper trace file.
            EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(name)));
            EXPECT_EQ(trace.out, tools_test::readFile(name));
            EXPECT_TRUE(
                trace.out.ends_with(p.path == ZIRL_PATH ? "reset\n" : "call F000:FFE6 x4\n"))
                << trace.out;
            // The next traced run writes the other file and removes this one.
            runIn(dir, p);
            // symlink_status again, because exists on the path alone would call a link with no
            // target absent.
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(name)));
            EXPECT_EQ(cardsim(dir, {"trace"}).out, tools_test::readFile(dir / "7q24.card.trace.2"));
        }
    }
}

TEST(Cardsim, ResetPutsTheRecordedSetupInUseAndTheRegistersBack) {
    TempFolder dir;
    card::CardState s = card::factoryCard();
    // Makes the recorded setup differ from the one in use; if they were equal, a reset that copied
    // nothing would pass too.
    s.recorded.values[rom::USB_ENABLE_ITEM] = 0;
    s.registers.board = 0x99;
    s.registers.cr0 = 0x40000010;
    s.registers.interrupts = false;
    saveCard(dir, s);
    EXPECT_EQ(cardsim(dir, {"reset"}).exitCode, 0);
    card::CardState after = loadCard(dir);
    EXPECT_EQ(after.inUse, s.recorded);
    EXPECT_EQ(after.registers, card::Registers{});
}

TEST(Cardsim, CommandsWaitForTheCardAndLoseNothing) {
    TempFolder dir;
    cardsim(dir, {"init"});
    const card::CardState before = loadCard(dir);
    // The test takes the lock on the lock file that the commands use, creating it if need be.
    // O_CLOEXEC matters: a flock lasts until every copy of the descriptor is closed, so one
    // inherited by a child would keep the lock held after the close below, and both commands would
    // go on waiting.
    int fd = ::open((dir / card::CARD_LOCK_NAME).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    tools_test::Child a(dir, tools_test::launchOf(CARDSIM, {"set", "refuse.store=5"}, "a"));
    tools_test::Child b(dir, tools_test::launchOf(CARDSIM, {"set", "dos.memory=77"}, "b"));
    // Both wait for the lock (refused, they pause between tries), and the
    // card is as it was while they do.
    ASSERT_TRUE(a.waitInSystemCall({SYS_nanosleep, SYS_clock_nanosleep}));
    // Both commands have to be waiting before the lock is released; otherwise one might start only
    // after the other had finished, and nothing would be tested.
    ASSERT_TRUE(b.waitInSystemCall({SYS_nanosleep, SYS_clock_nanosleep}));
    EXPECT_TRUE(loadCard(dir) == before);
    ::close(fd);
    const tools_test::Ran ranA = a.wait();
    const tools_test::Ran ranB = b.wait();
    EXPECT_EQ(ranA.exitCode, 0) << ranA.err;
    EXPECT_EQ(ranB.exitCode, 0) << ranB.err;
    // Either command may get the lock first; the result is the same because they set different
    // knobs. If one had read the card before it held the lock, its save would write back the old
    // value of the other's knob, and this comparison would fail.
    card::CardState expected = before;
    expected.faults.refuseStore = 5;
    expected.dosMemory = 77;
    EXPECT_TRUE(loadCard(dir) == expected);
}

}  // namespace
