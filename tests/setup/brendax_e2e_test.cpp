// BRENDAX end to end: the real executable on the simulated card, each case in
// a fresh folder of its own, with cardsim to set faults and to read what
// reached the setup service and what the card recorded.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "setup/brendax_cases.h"
#include "setup/expected_texts.h"
#include "support/program_runner.h"

namespace {

using testing_support::BUILDS;
using testing_support::EachBuild;
using testing_support::Outcome;
using testing_support::ProgramBuild;
using testing_support::TempCardDir;

using namespace expected;
using brendax_cases::RUN_CASES;
using brendax_cases::RunCase;

// A card in a fresh folder, with the two programs run there.
struct Card {
    // Two Cards in one test, such as lf and dos or original and copy, each work in a folder of
    // their own, so neither run can change what the other recorded.
    TempCardDir dir;

    explicit Card(const ProgramBuild& build) : dir(build) {}

    // An empty input means that the program finds no reply on its console, so a run that is to
    // store without a question passes /q.
    Outcome brendax(const std::vector<std::string>& args, const std::string& input = "") {
        return dir.run(BRENDAX_PATH, args, input);
    }
    Outcome cardsim(const std::vector<std::string>& args) { return dir.run(CARDSIM_PATH, args); }
    // `cardsim set` on a factory card made for the purpose.
    void set(const std::vector<std::string>& settings) {
        // init comes first because set changes a card that is already there. The ASSERT macros
        // return from this method and not from the test, and they compile here because it returns
        // void.
        ASSERT_EQ(cardsim({"init"}).exitCode, 0);
        // With no settings the factory card stays as init made it, and cardsim is not called with
        // a bare "set".
        if (settings.empty()) {
            return;
        }
        std::vector<std::string> args{"set"};
        args.insert(args.end(), settings.begin(), settings.end());
        Outcome r = cardsim(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    std::string log() { return cardsim({"log"}).out; }
    std::string get(const std::string& key) {
        std::string value = cardsim({"get", key}).out;
        // cardsim ends the value with a newline. One is taken off, so that the result compares
        // equal to a plain literal such as "1"; an empty answer stays empty.
        if (!value.empty() && value.back() == '\n') {
            value.pop_back();
        }
        return value;
    }
};

class Run : public EachBuild<std::tuple<ProgramBuild, RunCase>> {};

// The order matters: set() runs init and so must come before anything else touches the card, the
// case's files must be in the folder before BRENDAX starts, and the log is read after the run it
// describes.
TEST_P(Run, PrintsAndEndsAsTheCaseSays) {
    const RunCase& c = std::get<1>(GetParam());
    Card card(build());
    card.set(c.settings);
    for (const auto& [name, text] : brendax_cases::CASE_FILES) {
        card.dir.writeFile(name, text);
    }
    // Item 13 is what usb_enable sets. Its value is taken after the settings and before the run,
    // so that a run with a non-zero exit code can be held to leaving it unchanged.
    std::string recordedBefore = card.get("recorded.13");
    Outcome r = card.brendax(c.args, c.input);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.exitCode, c.exit);
    EXPECT_EQ(card.log(), c.log);
    if (c.exit != 0) {
        EXPECT_EQ(card.get("recorded.13"), recordedBefore) << "nothing recorded";
    }
}

// Combine pairs each build with each case. The build is the first element of the tuple and the
// case the second, which is why the test body reads std::get<1>.
INSTANTIATE_TEST_SUITE_P(Brendax, Run,
                         testing::Combine(testing::ValuesIn(BUILDS), testing::ValuesIn(RUN_CASES)),
                         testing_support::buildAndCaseName<RunCase>);

class Brendax : public EachBuild<ProgramBuild> {};
INSTANTIATE_TEST_SUITE_P(Builds, Brendax, testing::ValuesIn(BUILDS), testing_support::buildName);

// "refuse.set.N=S" makes the service answer S when item N is set. The message depends on the item
// and at times on the status: for item 1, status 3 gives "Unsupported baud rate." and status 1
// gives "Unable to set initial baud rate."
TEST_P(Brendax, RefusedSetItemGivesTheStatementsMessage) {
    struct Case {
        const char* setting;
        const char* text;
        const char* err;
        const char* call;
    };
    // The call column shows the value as the service receives it. A baud rate goes as 115200
    // divided by the rate, so 9600 becomes 12; the user bytes 65 66 become hex 41 42, followed by
    // zeros up to the capacity of 32 that query 7 reports.
    const Case cases[] = {
        {"refuse.set.1=3", "serial_console_baud: 9600\n", "Unsupported baud rate.",
         "set 1 12 -> 3"},
        {"refuse.set.1=1", "serial_console_baud: 9600\n", "Unable to set initial baud rate.",
         "set 1 12 -> 1"},
        {"refuse.set.7=1", "user_information: 65 66\n", "Unable to set user information.",
         "set 7 4142000000000000000000000000000000000000000000000000000000000000 -> 1"},
        {"refuse.set.0=1", "serial_console_enable: on\n", "Unable to set serial console xable.",
         "set 0 1 -> 1"},
        {"refuse.set.2=1", "local_com_port_a: secondary\n", "Unable to set COM port location.",
         "set 2 2 -> 1"},
        {"refuse.set.3=5", "local_com_port_b: off\n", "Unable to set COM port location.",
         "set 3 0 -> 5"},
        {"refuse.set.4=1", "local_lpt_port: 278h\n", "Unable to set LPT port location.",
         "set 4 3 -> 1"},
        {"refuse.set.5=1", "keyboard_test: off\n", "Unable to set keyboard test xable.",
         "set 5 0 -> 1"},
        {"refuse.set.6=1", "keyboard_lock: on\n", "Unable to set keyboard lock.", "set 6 1 -> 1"},
        {"refuse.set.8=1", "floppy_setup: none\n",
         "Unable to set floppy disk drive detection mode.", "set 8 1 -> 1"},
        {"refuse.set.9=1", "ide_drive_check: master\n",
         "Unable to set primary IDE interface check xable.", "set 9 1 -> 1"},
        {"refuse.set.10=1", "ide_drive_check_secondary: master_and_slave\n",
         "Unable to set secondary IDE interface check xable.", "set 10 2 -> 1"},
        {"refuse.set.11=1", "video_memory_allocation: 512\n",
         "Unable to set video memory allocation.", "set 11 512 -> 1"},
        {"refuse.set.12=1", "video_enable: off\n", "Unable to set video enable.", "set 12 0 -> 1"},
        {"refuse.set.13=1", "usb_enable: on\n", "Unable to set USB enable.", "set 13 1 -> 1"},
        {"refuse.set.14=1", "ide_boot_swap: yes\n", "Unable to set boot device swap setting.",
         "set 14 1 -> 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        // A new card for each row keeps one row's refusal from reaching the next, and leaves a log
        // that holds this run alone.
        Card card(build());
        card.set({c.setting});
        card.dir.writeFile("f.setup", c.text);
        Outcome r = card.brendax({"f.setup"});
        EXPECT_EQ(r.err, "\nLine 1: " + std::string(c.err) + "\n" + NOT_RECORDED);
        EXPECT_EQ(r.exitCode, 12);
        // The log must end with the refused call: no store may follow it, or a half-applied setup
        // would be kept.
        EXPECT_EQ(card.log(), "identify -> 0\nquery 7 -> 0 32\n" + std::string(c.call) + "\n");
    }
}

TEST_P(Brendax, CrLfAndCtrlZCompileAsTheLfTwin) {
    Card lf(build());
    lf.dir.writeFile("f.setup", "usb_enable: off\nlocal_lpt_port: 278h\n");
    Card dos(build());
    dos.dir.writeFile("f.setup",
                      "usb_enable: off\r\nlocal_lpt_port: 278h\r\n\x1a"
                      "garbage\r\n");
    Outcome a = lf.brendax({"f.setup", "/q"});
    Outcome b = dos.brendax({"f.setup", "/q"});
    // The twin is compared with this run below, so this run has to succeed by itself; otherwise
    // two equal failures would pass. The word after Ctrl-Z is no statement, so reading past the
    // mark would show up as a difference.
    EXPECT_EQ(a.exitCode, 0);
    EXPECT_EQ(b.out, a.out);
    EXPECT_EQ(b.err, a.err);
    EXPECT_EQ(b.exitCode, a.exitCode);
    EXPECT_EQ(dos.log(), lf.log());
}

// The card's build is given one word with control characters between the
// switch and the file name; they separate words as blanks do, and the run is
// the host build's with the two words.
TEST_P(Brendax, WordsAreSeparatedByEveryControlCharacter) {
    Card split(build());
    split.dir.writeFile("f.setup", "usb_enable: off\n");
    // The escapes are octal because an octal escape ends after three digits. A hex escape for the
    // second one would run on into the "f" of the file name, which is itself a hex digit.
    std::vector<std::string> args{"/q\001\037f.setup\177"};
    if (!build().realMode) {
        args = {"/q", "f.setup"};
    }
    Outcome r = split.brendax(args);
    EXPECT_EQ(r.out, BANNER + LOADING + "\n" + STORED);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(split.log(), "identify -> 0\nquery 7 -> 0 32\nset 13 0 -> 0\nstore -> 0\n");
}

// The request of each statement as the simulated service read it.
TEST_P(Brendax, EveryStatementReachesTheService) {
    Card card(build());
    card.dir.writeFile("f.setup",
                       "serial_console_enable: YES\n"
                       "serial_console_baud: 2000\n"
                       "local_com_port_a: off\n"
                       "local_com_port_b: secondary\n"
                       "local_lpt_port: 0x278\n"
                       "keyboard_test: off\n"
                       "keyboard_lock: on\n"
                       "user_information: \"Rig \\x41\\102\"\n"
                       "floppy_setup: none\n"
                       "ide_drive_check: no\n"
                       "ide_drive_check_secondary: master_and_slave\n"
                       "video_memory_allocation: 128\n"
                       "video_enable: no\n"
                       "usb_enable: yes\n"
                       "ide_boot_swap: on\n");
    // /n is what puts load-defaults into the log before the query. The file name stands between
    // the two switches, so the run also shows that a switch may follow it.
    Outcome r = card.brendax({"/n", "f.setup", "/q"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exitCode, 0);
    // The sets come in the order of the statements, one item number each from 0 to 14. 2000 baud
    // gives 115200 / 2000 = 57.6, sent as 58. The file holds the escapes \x41 and \102, hex and
    // octal, which arrive as the bytes 41 and 42.
    EXPECT_EQ(card.log(),
              "identify -> 0\nload-defaults -> 0\nquery 7 -> 0 32\n"
              "set 0 1 -> 0\nset 1 58 -> 0\nset 2 0 -> 0\nset 3 2 -> 0\nset 4 3 -> 0\n"
              "set 5 0 -> 0\nset 6 1 -> 0\n"
              "set 7 5269672041420000000000000000000000000000000000000000000000000000 -> 0\n"
              "set 8 1 -> 0\nset 9 0 -> 0\nset 10 2 -> 0\nset 11 128 -> 0\nset 12 0 -> 0\n"
              "set 13 1 -> 0\nset 14 1 -> 0\nstore -> 0\n");
}

// A ROM that keeps more than the string buffer holds reads the text and
// zeros to its capacity, never what lies behind the buffer.
TEST_P(Brendax, LongUserStringReachesTheServiceWithZerosToTheCapacity) {
    Card card(build());
    // This must come before the file is written and the program run, since it makes the card anew
    // with room for 200 user bytes instead of 32.
    card.set({"userinfo=200"});
    const std::string text(100, 'Q');
    card.dir.writeFile("f.setup", "user_information: \"" + text + "\"\n");
    Outcome r = card.brendax({"f.setup", "/q"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exitCode, 0);
    std::string hex;
    // The letter Q is hex 51. A hundred of them give 200 digits, and the 200 zeros added below
    // stand for the other 100 bytes, which makes the 200 bytes of the capacity.
    for (std::size_t i = 0; i < text.size(); ++i) {
        hex += "51";
    }
    EXPECT_EQ(card.log(), "identify -> 0\nquery 7 -> 0 200\nset 7 " + hex + std::string(200, '0') +
                              " -> 0\nstore -> 0\n");
}

std::string example(const std::string& name) {
    // Binary mode keeps the line ends as they are in the file. The empty braces in the next
    // statement make the end-of-stream iterator, so the whole file is read.
    std::ifstream in(std::string(SOURCE_DIR) + "/examples/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The full example on a fresh card: asked, stored on "y", and every item
// recorded as the file writes it.
TEST_P(Brendax, FullExampleStoresEveryItemAsWritten) {
    Card card(build());
    card.dir.writeFile("full.setup", example("full.setup"));
    // Without /q the program asks before it stores, so the reply has to be on its input, and the
    // question appears in the output between the file's own message and the stored notice.
    Outcome r = card.brendax({"full.setup"}, "y\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, BANNER + LOADING + "\n Loading the full example setup for the 7Q24.\n" +
                         QUESTION + STORED);
    // The index is the item number. Item 7 is the user information in hex, filled with zeros to 32
    // bytes; the others are the numeric codes sent to the service, not the words of the setup
    // file.
    const char* const recorded[] = {
        "1", "3", "2", "1",
        "1", "0", "1", "42617920342C207261636B20313209286C616229000000000000000000000000",
        "2", "2", "1", "2048",
        "1", "0", "1"};
    for (int item = 0; item < 15; ++item) {
        EXPECT_EQ(card.get("recorded." + std::to_string(item) + ".code"), recorded[item]) << item;
    }
}

TEST_P(Brendax, ExamplesCompileCleanly) {
    for (const char* name : {"full.setup", "walkthrough.setup", "user_bytes.setup"}) {
        SCOPED_TRACE(name);
        Card card(build());
        card.dir.writeFile(name, example(name));
        // /q leaves out the question, so no reply is needed. The check covers errors and the exit
        // code, not the values that were set.
        Outcome r = card.brendax({name, "/q"});
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.exitCode, 0);
    }
}

// What cardsim exports, compiled onto a fresh card over its defaults,
// records the same setup.
TEST_P(Brendax, ExportRoundTripReproducesTheRecordedSetup) {
    Card original(build());
    original.dir.writeFile("full.setup", example("full.setup"));
    ASSERT_EQ(original.brendax({"full.setup", "/q"}).exitCode, 0);
    // User bytes that a string could not carry: zeros inside, bytes above 127.
    original.dir.writeFile("bytes.setup", "user_information: 0 255 7Fh 0 1 0x80\n");
    ASSERT_EQ(original.brendax({"bytes.setup", "/q"}).exitCode, 0);
    std::string exported = original.cardsim({"export"}).out;

    Card copy(build());
    copy.dir.writeFile("exported.setup", exported);
    // /n loads the defaults first, so that an item which the export does not mention would end at
    // its default and not at what the card held before.
    Outcome r = copy.brendax({"/n", "/q", "exported.setup"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exitCode, 0);
    for (int item = 0; item < 15; ++item) {
        std::string key = "recorded." + std::to_string(item);
        // The key has no ".code" here, so the item's plain value is compared.
        EXPECT_EQ(copy.get(key), original.get(key)) << key;
    }
    // Exporting the copy must give the same text again, which also covers what the export writes
    // beyond the fifteen values compared above.
    EXPECT_EQ(copy.cardsim({"export"}).out, exported);
}

}  // namespace
