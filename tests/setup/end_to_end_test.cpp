// BRENDAX end to end: the real executable on the simulated card, each case in
// a fresh folder of its own, with cardsim to set faults and to read what
// reached the setup service and what the card recorded.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "setup/expected_texts.h"
#include "support/program_runner.h"

namespace {

using testing_support::BUILDS;
using testing_support::EachBuild;
using testing_support::ProgramBuild;
using testing_support::ProgramResult;
using testing_support::TempCardDir;

using namespace expected;

// A card in a fresh folder, with the two programs run there.
struct Card {
    // Both programs run in this folder, which is how cardsim sees what a BRENDAX run did. Each
    // Card has its own, so two of them in one test share nothing.
    TempCardDir dir;

    explicit Card(const ProgramBuild& build) : dir(build) {}

    // Leaving out the input gives an empty standard input, which the question takes as no. Tests
    // that expect a store therefore pass "/q" or "y\n".
    ProgramResult brendax(const std::vector<std::string>& args, const std::string& input = "") {
        return dir.run(BRENDAX_PATH, args, input);
    }
    ProgramResult cardsim(const std::vector<std::string>& args) {
        return dir.run(CARDSIM_PATH, args);
    }
    // `cardsim set` on a factory card made for the purpose.
    void set(const std::vector<std::string>& settings) {
        // ASSERT_EQ needs a function that returns void, so this one cannot hand back a result. A
        // failed assertion leaves only this helper, not the test that called it.
        ASSERT_EQ(cardsim({"init"}).exit, 0);
        if (settings.empty()) {
            return;
        }
        // All settings go into one cardsim call, so a case with two of them, such as a refused
        // handshake and a revision, has both in force before BRENDAX starts.
        std::vector<std::string> args{"set"};
        args.insert(args.end(), settings.begin(), settings.end());
        ProgramResult r = cardsim(args);
        ASSERT_EQ(r.exit, 0) << r.err;
    }
    std::string log() { return cardsim({"log"}).out; }
    std::string get(const std::string& key) {
        std::string value = cardsim({"get", key}).out;
        // Drops the one line feed that ends cardsim's answer, so the value can be compared with
        // plain text such as "2048".
        if (!value.empty() && value.back() == '\n') {
            value.pop_back();
        }
        return value;
    }
};

// One run and everything it must show. The log matters as much as the texts: it tells how far the
// run got, which the exit code alone does not, as 12 covers both an unopenable file and a failed
// compile.
struct RunCase {
    const char* name;
    std::vector<std::string> settings;  // cardsim set, before the run
    std::vector<std::string> args;
    std::string input;  // standard input
    std::string out;
    std::string err;
    int exit;
    std::string log;  // cardsim log after the run
};

// Files in every case's folder.
const char* const GOOD_FILE = "good.setup";
// Sets item 13 to 0, the "set 13 0" of GOOD_LOG. BAD_FILE sets the same item to 1 before it fails,
// so the two can be told apart in the log.
const char* const GOOD_TEXT = "usb_enable: off\n";
const char* const EMPTY_FILE = "empty.setup";
const char* const BAD_FILE = "bad.setup";
const char* const LONG_COMMENT_FILE = "long.setup";
const char* const BYTES_FILE = "bytes.setup";

// The calls of a successful compile up to the question: handshake, the query for the user
// information capacity (32 bytes), and the single item. Cases that store append "store -> 0". It
// must stay above RUN_CASES, which is built from it in order of definition.
const std::string GOOD_LOG = "identify -> 0\nquery 7 -> 0 32\nset 13 0 -> 0\n";

const RunCase RUN_CASES[] = {
    {"Usage", {}, {}, "", BANNER + USAGE, "", 10, ""},
    {"BuildStampOnAForeignCard",
     {"rom.signature=OTHERBIOS"},
     {"/.", GOOD_FILE},
     "",
     BANNER + "\nProgram built Oct 16 2003 - 12:21:30.\n",
     "",
     10,
     ""},
    {"FileOnAForeignCard", {"rom.signature=OTHERBIOS"}, {GOOD_FILE}, "", BANNER, NOT_CARD, 10, ""},
    {"SwitchOnAForeignCard", {"rom.signature=TARV7Q2"}, {"/d"}, "", BANNER, NOT_CARD, 10, ""},
    {"DefaultsTwiceNeedsAName", {}, {"/d", "/D"}, "", BANNER, NEED_NAME, 10, "identify -> 0\n"},
    {"NewSetupTwiceModifiesTheExisting",
     {},
     {"/n", "/N", GOOD_FILE, "/q"},
     "",
     BANNER + LOADING + "\n" + STORED,
     "",
     0,
     GOOD_LOG + "store -> 0\n"},
    {"QuietTwiceAsks",
     {},
     {"/q", "-q", GOOD_FILE},
     "n\n",
     BANNER + LOADING + "\n" + QUESTION + ABORTED,
     "",
     10,
     GOOD_LOG},
    {"LoneSlash", {}, {"/"}, "", BANNER, "\n\aInvalid switch: /\n", 10, ""},
    {"HyphenLedFileName",
     {},
     {"-setup.txt"},
     "",
     BANNER,
     "\n\aInvalid switch: -setup.txt\n",
     10,
     ""},
    {"TwoFileNames",
     {},
     {GOOD_FILE, EMPTY_FILE},
     "",
     BANNER,
     "\n\aOnly one file name may be specified.\n",
     10,
     ""},
    {"SwitchesOnlyHandshakeFirst",
     {"refuse.identify=1"},
     {"/q"},
     "",
     BANNER,
     "\n\aThis ROMBIOS (revision 1.2a) doesn't support setup.\n",
     15,
     "identify -> 1\n"},
    {"HandshakeRefused",
     {"refuse.identify=4", "rom.revision=2.7c"},
     {GOOD_FILE},
     "",
     BANNER,
     "\n\aThis ROMBIOS (revision 2.7c) doesn't support setup.\n",
     15,
     "identify -> 4\n"},
    // A ROM without the service leaves the probe byte as it was.
    {"ProbeUnanswered",
     {"service=off"},
     {"/d"},
     "",
     BANNER,
     "\n\aThis ROMBIOS (revision 1.2a) doesn't support setup.\n",
     15,
     ""},
    {"NoNameWithoutDefaults", {}, {"/q"}, "", BANNER, NEED_NAME, 10, "identify -> 0\n"},
    {"DefaultsIgnoreAMissingFile",
     {},
     {"/d", "missing.setup", "/q"},
     "",
     BANNER + USING_DEFAULTS + STORED,
     "",
     0,
     "identify -> 0\nload-defaults -> 0\nstore -> 0\n"},
    {"NewSetupWithAnUnopenableFile",
     {},
     {"/n", "missing.setup"},
     "",
     BANNER,
     "\n\aUnable to open setup file: missing.setup\n",
     12,
     "identify -> 0\nload-defaults -> 0\n"},
    {"FolderIsNoSetupFile",
     {},
     {"."},
     "",
     BANNER,
     "\n\aUnable to open setup file: .\n",
     12,
     "identify -> 0\n"},
    {"NoValidParameters",
     {},
     {EMPTY_FILE},
     "",
     BANNER + LOADING,
     "\n\n\aNo valid parameters found - setup unchanged.\n",
     12,
     "identify -> 0\nquery 7 -> 0 32\n"},
    {"CompileFailure",
     {},
     {BAD_FILE},
     "",
     BANNER + LOADING,
     "\nLine 2: Invalid baud rate.\n" + NOT_RECORDED,
     12,
     "identify -> 0\nquery 7 -> 0 32\nset 13 1 -> 0\n"},
    {"AnswerY",
     {},
     {GOOD_FILE},
     "y\n",
     BANNER + LOADING + "\n" + QUESTION + STORED,
     "",
     0,
     GOOD_LOG + "store -> 0\n"},
    {"AnswerYesWithoutLineFeed",
     {},
     {GOOD_FILE},
     "yes",
     BANNER + LOADING + "\n" + QUESTION + STORED,
     "",
     0,
     GOOD_LOG + "store -> 0\n"},
    {"AnswerEmptyLine",
     {},
     {GOOD_FILE},
     "\n",
     BANNER + LOADING + "\n" + QUESTION + ABORTED,
     "",
     10,
     GOOD_LOG},
    {"AnswerBlankLedNo",
     {},
     {GOOD_FILE},
     "   no\n",
     BANNER + LOADING + "\n" + QUESTION + ABORTED,
     "",
     10,
     GOOD_LOG},
    {"AnswerOtherLetterAsksAgain",
     {},
     {GOOD_FILE},
     "sure\nY\n",
     BANNER + LOADING + "\n" + QUESTION + AGAIN + STORED,
     "",
     0,
     GOOD_LOG + "store -> 0\n"},
    {"EndOfInputIsNo",
     {},
     {GOOD_FILE},
     "",
     BANNER + LOADING + "\n" + QUESTION + ABORTED,
     "",
     10,
     GOOD_LOG},
    {"Quiet",
     {},
     {"/q", GOOD_FILE},
     "",
     BANNER + LOADING + "\n" + STORED,
     "",
     0,
     GOOD_LOG + "store -> 0\n"},
    {"FailingLoadDefaultsOnTheDefaultsPath",
     {"refuse.load-defaults=1"},
     {"/d", "/q"},
     "",
     BANNER + USING_DEFAULTS + STORED,
     "\n\aUnable to load default setup.  Continuing with current setup.",
     0,
     "identify -> 0\nload-defaults -> 1\nstore -> 0\n"},
    {"FailingStore",
     {"refuse.store=2"},
     {"/d", "/q"},
     "",
     BANNER + USING_DEFAULTS + "\nSaving setup parameters...",
     "\n\aUnable to update setup information.\n",
     16,
     "identify -> 0\nload-defaults -> 0\nstore -> 2\n"},
    {"OutOfMemoryForTheReply",
     {"dos.memory=200"},
     {"/d"},
     "y\n",
     BANNER + USING_DEFAULTS + "\nReady to store CPU setup information.  Continue? ",
     "\n\aOut of memory.\n",
     13,
     "identify -> 0\nload-defaults -> 0\n"},
    {"OutOfMemoryForTheUserBytes",
     {"dos.memory=20"},
     {BYTES_FILE},
     "",
     BANNER + LOADING,
     "\nLine 1: Out of memory.\n" + NOT_RECORDED,
     12,
     "identify -> 0\nquery 7 -> 0 32\n"},
    {"TokenBufferOverflow",
     {},
     {LONG_COMMENT_FILE},
     "",
     BANNER + LOADING,
     "yylex: Token buffer overflow\n",
     1,
     "identify -> 0\nquery 7 -> 0 32\nset 13 1 -> 0\n"},
    {"UserInformationUnsupportedStillStores",
     {"userinfo=off"},
     {BYTES_FILE, "/q"},
     "",
     BANNER + LOADING + "\n" + STORED,
     "\nLine 1: Warning: User information not supported by this ROMBIOS version.\n",
     0,
     "identify -> 0\nquery 7 -> 1 -\nstore -> 0\n"},
};

// Lets GoogleTest name the case in its failure output. It is looked up through the type's
// namespace and must stay beside RunCase.
void PrintTo(const RunCase& c, std::ostream* os) {
    *os << c.name;
}

// The parameter pairs a build with a case. The build is reached through build() and the case
// through std::get<1>, so the order of the tuple has to match that of Combine below.
class Run : public EachBuild<std::tuple<ProgramBuild, RunCase>> {};

TEST_P(Run, PrintsAndEndsAsTheCaseSays) {
    const RunCase& c = std::get<1>(GetParam());
    Card card(build());
    // Faults are set before BRENDAX starts, and set() first makes a factory card, so every case
    // begins from the same recorded setup.
    card.set(c.settings);
    card.dir.writeFile(GOOD_FILE, GOOD_TEXT);
    card.dir.writeFile(EMPTY_FILE, "; only a comment\n\n");
    card.dir.writeFile(BAD_FILE, "usb_enable: on\nserial_console_baud: 9601\n");
    // The semicolon and 110 dashes form one token of 111 characters, too long for the lexer's
    // token buffer. The valid line before it shows that items already set do not get stored.
    card.dir.writeFile(LONG_COMMENT_FILE, "usb_enable: on\n;" + std::string(110, '-') + "\n");
    card.dir.writeFile(BYTES_FILE, "user_information: 1 2 3\n");
    // Read after the settings and before the run, so the comparison at the end sees only what
    // BRENDAX changed.
    std::string recordedBefore = card.get("recorded.13");
    ProgramResult r = card.brendax(c.args, c.input);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.exit, c.exit);
    EXPECT_EQ(card.log(), c.log);
    // Each nonzero exit must leave the recorded setup alone, even where the log shows that item 13
    // was set. That item is the one to watch, because the good, bad and long files all write it. A
    // run ending with 0 has stored, so it is left out.
    if (c.exit != 0) {
        EXPECT_EQ(card.get("recorded.13"), recordedBefore) << "nothing recorded";
    }
}

// Combine runs every case on every build, so a new row in RUN_CASES has to hold for all of them or
// be given another test.
INSTANTIATE_TEST_SUITE_P(Brendax, Run,
                         testing::Combine(testing::ValuesIn(BUILDS), testing::ValuesIn(RUN_CASES)),
                         testing_support::buildAndCaseName<RunCase>);

// For tests that bring their own setup text and need only the build as parameter.
class Brendax : public EachBuild<ProgramBuild> {};
INSTANTIATE_TEST_SUITE_P(Builds, Brendax, testing::ValuesIn(BUILDS), testing_support::buildName);

TEST_P(Brendax, RefusedSetItemGivesTheStatementsMessage) {
    struct Case {
        const char* setting;
        const char* text;
        const char* err;
        const char* call;
    };
    // A setting refuse.set.N=S makes the service answer S for item N. The status matters for item
    // 1, where 3 means an unsupported rate and 1 gives the general message; item 3 gives the same
    // message with 5 as item 2 does with 1. In the calls, 9600 baud appears as 12, which is 115200
    // / 9600, and the user bytes 65 66 as 4142 followed by zeros up to 32 bytes.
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
        // A new card for each row keeps the log to one run and one refusal.
        Card card(build());
        card.set({c.setting});
        card.dir.writeFile("f.setup", c.text);
        ProgramResult r = card.brendax({"f.setup"});
        EXPECT_EQ(r.err, "\nLine 1: " + std::string(c.err) + "\n" + NOT_RECORDED);
        EXPECT_EQ(r.exit, 12);
        // The refused call is the last one: the compile stops there, no store follows, and the
        // question is never asked, which is why no "/q" is needed.
        EXPECT_EQ(card.log(), "identify -> 0\nquery 7 -> 0 32\n" + std::string(c.call) + "\n");
    }
}

TEST_P(Brendax, CrLfAndCtrlZCompileAsTheLfTwin) {
    Card lf(build());
    lf.dir.writeFile("f.setup", "usb_enable: off\nlocal_lpt_port: 278h\n");
    Card dos(build());
    // The line after Ctrl-Z would be a syntax error if it were read, so equal output also shows
    // that the text ends at that character.
    dos.dir.writeFile("f.setup",
                      "usb_enable: off\r\nlocal_lpt_port: 278h\r\n\x1a"
                      "garbage\r\n");
    ProgramResult a = lf.brendax({"f.setup", "/q"});
    ProgramResult b = dos.brendax({"f.setup", "/q"});
    // Only the first run is held to a fixed result. The comparisons that follow then mean equal
    // success, not two runs failing alike.
    EXPECT_EQ(a.exit, 0);
    EXPECT_EQ(b.out, a.out);
    EXPECT_EQ(b.err, a.err);
    EXPECT_EQ(b.exit, a.exit);
    EXPECT_EQ(dos.log(), lf.log());
}

// The card's build is given one word with control characters between the
// switch and the file name; they separate words as blanks do, and the run is
// the host build's with the two words.
TEST_P(Brendax, WordsAreSeparatedByEveryControlCharacter) {
    Card split(build());
    split.dir.writeFile("f.setup", "usb_enable: off\n");
    // The escapes are octal, which end after three digits, so the "f" of the file name is not
    // drawn into \037. They stand for 1, 31 and 127: both ends of the control range below the
    // blank, and DEL after the name.
    std::vector<std::string> args{"/q\001\037f.setup\177"};
    // The host build receives its words already separated, so the one-word form would reach it as
    // a single invalid switch.
    if (!build().realMode) {
        args = {"/q", "f.setup"};
    }
    ProgramResult r = split.brendax(args);
    EXPECT_EQ(r.out, BANNER + LOADING + "\n" + STORED);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(split.log(), "identify -> 0\nquery 7 -> 0 32\nset 13 0 -> 0\nstore -> 0\n");
}

// The request of each statement as the simulated service read it.
TEST_P(Brendax, EveryStatementReachesTheService) {
    Card card(build());
    // The values are spelled in different ways on purpose of coverage: YES, yes and on all become
    // 1, no and off become 0, and 0x278 gives the same 3 as 278h does elsewhere. 2000 baud does
    // not divide evenly: 115200 / 2000 is 57.6 and is sent as 58. The doubled backslashes put
    // \x41\102 into the file, a hex and an octal escape, which arrive as the bytes 41 42 after
    // "Rig ".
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
    // "/n" accounts for the load-defaults call between the handshake and the query; without it the
    // compile would change the existing setup.
    ProgramResult r = card.brendax({"/n", "f.setup", "/q"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit, 0);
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
    card.set({"userinfo=200"});
    // 100 characters are more than the usual capacity of 32 but still short enough for the lexer,
    // which gives up on the 111 of the long comment.
    const std::string text(100, 'Q');
    card.dir.writeFile("f.setup", "user_information: \"" + text + "\"\n");
    ProgramResult r = card.brendax({"f.setup", "/q"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit, 0);
    std::string hex;
    for (std::size_t i = 0; i < text.size(); ++i) {
        hex += "51";
    }
    // The log writes two hex digits per byte: 100 times 51, the code of 'Q', and then 200 zeros
    // for the other 100 bytes, which makes the 200 bytes the query announced.
    EXPECT_EQ(card.log(), "identify -> 0\nquery 7 -> 0 200\nset 7 " + hex + std::string(200, '0') +
                              " -> 0\nstore -> 0\n");
}

std::string example(const std::string& name) {
    // Binary mode passes the file on byte for byte, line ends included. A file that cannot be
    // opened gives an empty string, and the test then fails on the exit code or the message of the
    // run.
    std::ifstream in(std::string(SOURCE_DIR) + "/examples/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The full example on a fresh card: asked, stored on "y", and every item
// recorded as the file writes it.
TEST_P(Brendax, FullExampleStoresEveryItemAsWritten) {
    Card card(build());
    card.dir.writeFile("full.setup", example("full.setup"));
    ProgramResult r = card.brendax({"full.setup"}, "y\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit, 0);
    // The text between LOADING and QUESTION comes out while this file is compiled, so it has to
    // change together with the example.
    EXPECT_EQ(r.out, BANNER + LOADING + "\n Loading the full example setup for the 7Q24.\n" +
                         QUESTION + STORED);
    // The index is the item number. Item 7 is the user information, written in hex and filled with
    // zeros to 32 bytes; the others are decimal codes.
    const char* const recorded[] = {
        "1", "3", "2", "1",
        "1", "0", "1", "42617920342C207261636B20313209286C616229000000000000000000000000",
        "2", "2", "1", "2048",
        "1", "0", "1"};
    // The bound must match the length of the array above, one entry for each of the items 0 to 14.
    // The item number is added to the message because the values alone would not identify it.
    for (int item = 0; item < 15; ++item) {
        EXPECT_EQ(card.get("recorded." + std::to_string(item) + ".code"), recorded[item]) << item;
    }
}

TEST_P(Brendax, ExamplesCompileCleanly) {
    // A new example has to be added here by name to be checked. "/q" keeps the runs from stopping
    // at the question, where the empty input would mean no and exit code 10.
    for (const char* name : {"full.setup", "walkthrough.setup", "user_bytes.setup"}) {
        SCOPED_TRACE(name);
        Card card(build());
        card.dir.writeFile(name, example(name));
        ProgramResult r = card.brendax({name, "/q"});
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.exit, 0);
    }
}

// What cardsim exports, compiled onto a fresh card over its defaults,
// records the same setup.
TEST_P(Brendax, ExportRoundTripReproducesTheRecordedSetup) {
    Card original(build());
    original.dir.writeFile("full.setup", example("full.setup"));
    // An assertion, not an expectation, since comparing two cards proves nothing if the first
    // never stored the example.
    ASSERT_EQ(original.brendax({"full.setup", "/q"}).exit, 0);
    // User bytes that a string could not carry: zeros inside, bytes above 127.
    original.dir.writeFile("bytes.setup", "user_information: 0 255 7Fh 0 1 0x80\n");
    ASSERT_EQ(original.brendax({"bytes.setup", "/q"}).exit, 0);
    std::string exported = original.cardsim({"export"}).out;

    Card copy(build());
    copy.dir.writeFile("exported.setup", exported);
    // "/n" starts from the defaults, so the copy owes its setup to the exported text and the
    // defaults alone.
    ProgramResult r = copy.brendax({"/n", "/q", "exported.setup"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit, 0);
    for (int item = 0; item < 15; ++item) {
        std::string key = "recorded." + std::to_string(item);
        EXPECT_EQ(copy.get(key), original.get(key)) << key;
    }
    // Exporting the copy must give the same text again, which also covers whatever the export
    // writes beyond the items compared above.
    EXPECT_EQ(copy.cardsim({"export"}).out, exported);
}

}  // namespace
