// BRENDAX's run sequence over the in-memory DOS and the recording ROM:
// command line, board and handshake checks, defaults, compile, the question
// and the store, with the exact texts of both streams and the exit code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/brendax_run.h"
#include "setup/expected_texts.h"

namespace {

using testing_support::BrendaxRun;

using namespace expected;

// CARD keeps the signature the recording ROM starts with; FOREIGN puts another in its place, so
// that the board check fails.
enum class Board { CARD, FOREIGN };

// The texts, the exit code and the list of ROM calls are compared whole, so a case also says what
// must not be printed or called.
struct CommandLineCase {
    const char* name;
    std::vector<std::string> words;
    Board board;
    std::string out;
    std::string err;
    int code;
    std::vector<std::string> calls;
};

// Files present in every case: a valid setup file and one with only comments.
const char* const GOOD = "good.setup";
// This file opens and parses but sets nothing, which must end differently from a file that can't
// be opened.
const char* const EMPTY = "empty.setup";

// The rows fix the order of the steps: words first, then board, handshake, defaults and file. A
// build stamp is printed even on a foreign board, and a missing file is reported before query 7 is
// made. A switch given twice is off again, in either letter case. With /d a file name is not
// looked at, so a missing one does no harm. Names with "%" come back as typed, which they would
// not if used as a format.
const CommandLineCase COMMAND_LINE_CASES[] = {
    {"NoArgument", {}, Board::CARD, BANNER + USAGE, "", 10, {}},
    {"BuildStamp", {"/."}, Board::CARD, BANNER + STAMP, "", 10, {}},
    {"BuildStampHyphenOnForeignBoard", {"-.more"}, Board::FOREIGN, BANNER + STAMP, "", 10, {}},
    {"StampAfterSwitch", {"/q", "/."}, Board::CARD, BANNER + STAMP, "", 10, {}},
    {"FileOnForeignBoard", {GOOD}, Board::FOREIGN, BANNER, NOT_CARD, 10, {}},
    {"SwitchOnForeignBoard", {"/q"}, Board::FOREIGN, BANNER, NOT_CARD, 10, {}},
    {"LoneSlash", {"/"}, Board::CARD, BANNER, "\n\aInvalid switch: /\n", 10, {}},
    {"HyphenX", {"-x"}, Board::CARD, BANNER, "\n\aInvalid switch: -x\n", 10, {}},
    {"HyphenFileName",
     {"-setup.txt"},
     Board::CARD,
     BANNER,
     "\n\aInvalid switch: -setup.txt\n",
     10,
     {}},
    {"PercentInSwitch", {"/%s%n"}, Board::CARD, BANNER, "\n\aInvalid switch: /%s%n\n", 10, {}},
    {"TwoFileNames",
     {GOOD, EMPTY},
     Board::CARD,
     BANNER,
     "\n\aOnly one file name may be specified.\n",
     10,
     {}},
    {"SwitchesOnly", {"/q"}, Board::CARD, BANNER, NEED_NAME, 10, {"identify -> 0"}},
    {"DefaultsTwiceCancel", {"/d", "/D"}, Board::CARD, BANNER, NEED_NAME, 10, {"identify -> 0"}},
    {"DefaultsWithMissingFile",
     {"/d", "missing.setup", "/q"},
     Board::CARD,
     BANNER + USING_DEFAULTS + STORED,
     "",
     0,
     {"identify -> 0", "load-defaults -> 0", "store -> 0"}},
    {"DefaultsLongForm",
     {"/defaults", "/q"},
     Board::CARD,
     BANNER + USING_DEFAULTS + STORED,
     "",
     0,
     {"identify -> 0", "load-defaults -> 0", "store -> 0"}},
    {"DefaultsHyphen",
     {"-d", "/Q"},
     Board::CARD,
     BANNER + USING_DEFAULTS + STORED,
     "",
     0,
     {"identify -> 0", "load-defaults -> 0", "store -> 0"}},
    {"MissingFile",
     {"missing.setup"},
     Board::CARD,
     BANNER,
     "\n\aUnable to open setup file: missing.setup\n",
     12,
     {"identify -> 0"}},
    {"NewSetupMissingFile",
     {"/n", "missing.setup"},
     Board::CARD,
     BANNER,
     "\n\aUnable to open setup file: missing.setup\n",
     12,
     {"identify -> 0", "load-defaults -> 0"}},
    {"FileNameWithPercent",
     {"%s%d.setup"},
     Board::CARD,
     BANNER,
     "\n\aUnable to open setup file: %s%d.setup\n",
     12,
     {"identify -> 0"}},
    {"NoValidParameters",
     {EMPTY},
     Board::CARD,
     BANNER + LOADING,
     "\n\n\aNo valid parameters found - setup unchanged.\n",
     12,
     {"identify -> 0", "query 7 -> 0 32"}},
    {"QuietStores",
     {GOOD, "/q"},
     Board::CARD,
     BANNER + LOADING + "\n" + STORED,
     "",
     0,
     {"identify -> 0", "query 7 -> 0 32", "set 13 1 -> 0", "store -> 0"}},
    {"NewSetupLoadsDefaultsFirst",
     {"/n", GOOD, "/q"},
     Board::CARD,
     BANNER + LOADING + "\n" + STORED,
     "",
     0,
     {"identify -> 0", "load-defaults -> 0", "query 7 -> 0 32", "set 13 1 -> 0", "store -> 0"}},
    {"SwitchesTwiceCancel",
     {"/n", "/q", GOOD, "/N", "/q"},
     Board::CARD,
     BANNER + LOADING + "\n" + QUESTION + ABORTED,
     "",
     10,
     {"identify -> 0", "query 7 -> 0 32", "set 13 1 -> 0"}},
};

// GoogleTest finds this by the type of its argument and shows the case's name in a failure;
// without it the row would be printed as raw bytes.
void PrintTo(const CommandLineCase& c, std::ostream* os) {
    *os << c.name;
}

class CommandLine : public testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, PrintsAndEndsAsTheCaseSays) {
    const CommandLineCase& c = GetParam();
    BrendaxRun run;
    // Both files are there for each row, so a row that fails to open one has to name a file of its
    // own.
    run.dos.files[GOOD] = "usb_enable: on\n";
    run.dos.files[EMPTY] = "; nothing but a comment\n\n";
    if (c.board == Board::FOREIGN) {
        run.rom.setSignature("OTHERBIO", 1, 2, 0);
    }
    // A program that returned instead of exiting gives RETURNED, -1, which matches no row's code.
    int code = run.run(c.words);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(run.dos.out, c.out);
    EXPECT_EQ(run.dos.err, c.err);
    EXPECT_EQ(run.rom.calls, c.calls);
}

// The names become parts of test names, so they must be unique and made of letters and digits,
// without blanks.
INSTANTIATE_TEST_SUITE_P(Driver, CommandLine, testing::ValuesIn(COMMAND_LINE_CASES),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Driver, UsageReadsNothingOfTheRom) {
    BrendaxRun run;
    EXPECT_EQ(run.run({}), 10);
    // The usage text comes before the board check, so it can be had on any board.
    EXPECT_TRUE(run.rom.idBytesRead.empty());
}

TEST(Driver, SignatureCheckReadsTheEightCharactersOnlyAndStopsAtTheFirstDifference) {
    BrendaxRun match;
    match.run({"/q"});
    EXPECT_EQ(match.rom.idBytesRead, (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 6, 7}));

    BrendaxRun foreign;
    // The fourth character differs, so the reads end at offset 3 and the four after it are not
    // made.
    foreign.rom.setSignature("TARX7Q24", 1, 2, 0);
    EXPECT_EQ(foreign.run({"/q"}), 10);
    EXPECT_EQ(foreign.rom.idBytesRead, (std::vector<uint16_t>{0, 1, 2, 3}));
}

TEST(Driver, FailedHandshakeQuotesTheRevisionAndEndsWith15) {
    struct Case {
        const char* name;
        bool present;
        uint16_t status;
    };
    // The second case has status 0, which alone would look like success: a service that doesn't
    // answer the probe must fail too.
    for (const Case& c : {Case{"refused", true, 1}, Case{"unanswered probe", false, 0}}) {
        SCOPED_TRACE(c.name);
        BrendaxRun run;
        run.rom.servicePresent = c.present;
        run.rom.identifyStatus = c.status;
        // The last number is shown as a letter counted from "a", so 3, 14 and 2 read "3.14c".
        run.rom.setSignature("TARV7Q24", 3, 14, 2);
        EXPECT_EQ(run.run({"/d"}), 15);
        EXPECT_EQ(run.dos.out, BANNER);
        EXPECT_EQ(run.dos.err, "\n\aThis ROMBIOS (revision 3.14c) doesn't support setup.\n");
    }
    BrendaxRun plain;
    plain.rom.identifyStatus = 7;
    // No file of this name exists in this run. Code 15 instead of 12 shows that the handshake
    // fails before the file is opened.
    EXPECT_EQ(plain.run({GOOD}), 15);
    EXPECT_EQ(plain.dos.err, NO_SETUP);
}

TEST(Driver, FailingLoadDefaultsOnTheDefaultsPathStillStores) {
    BrendaxRun run;
    // Failing to load the defaults is reported but doesn't stop the run: the current setup is
    // stored and the exit code is 0.
    run.rom.loadDefaultsStatus = 1;
    EXPECT_EQ(run.run({"/d", "/q"}), 0);
    EXPECT_EQ(run.dos.err, "\n\aUnable to load default setup.  Continuing with current setup.");
    EXPECT_EQ(run.dos.out, BANNER + USING_DEFAULTS + STORED);
    EXPECT_EQ(run.rom.calls,
              (std::vector<std::string>{"identify -> 0", "load-defaults -> 1", "store -> 0"}));
    // The failure text comes before "Using default setup parameters."
    EXPECT_EQ(run.dos.transcript,
              "<identify -> 0><load-defaults -> 1>"
              "\n\aUnable to load default setup.  Continuing with current setup.<store -> 0>");
}

TEST(Driver, FailingStoreEndsWith16) {
    BrendaxRun run;
    run.rom.storeStatus = 2;
    EXPECT_EQ(run.run({"/d", "/q"}), 16);
    // The output stops after the announcement, without the words that would confirm a store that
    // failed.
    EXPECT_EQ(run.dos.out, BANNER + USING_DEFAULTS + "\nSaving setup parameters...");
    EXPECT_EQ(run.dos.err, "\n\aUnable to update setup information.\n");
}

TEST(Driver, FailedCompileIsNotRecorded) {
    BrendaxRun run;
    run.dos.files["bad.setup"] = "usb_enable: on\nvideo_enable: 1\n";
    EXPECT_EQ(run.run({"bad.setup"}), 12);
    EXPECT_EQ(run.dos.out, BANNER + LOADING);
    EXPECT_EQ(run.dos.err,
              "\nLine 2: Missing video xable setting.\n\n\n\aSetup information not recorded.\n");
    EXPECT_EQ(run.rom.calls,
              (std::vector<std::string>{"identify -> 0", "query 7 -> 0 32", "set 13 1 -> 0"}));
}

TEST(Driver, CrLfAndCtrlZCompileAsTheirLfTwin) {
    BrendaxRun lf;
    lf.dos.files["f"] = "usb_enable: off\nvideo_enable: yes\n";
    BrendaxRun crlf;
    // The bad line stands after Ctrl-Z and would fail the compile if it were read. The literal is
    // split there because "bad" is made of hex digits and would join the escape.
    crlf.dos.files["f"] =
        "usb_enable: off\r\nvideo_enable: yes\r\n\x1a"
        "bad line\r\n";
    EXPECT_EQ(lf.run({"f", "/q"}), 0);
    EXPECT_EQ(crlf.run({"f", "/q"}), 0);
    EXPECT_EQ(crlf.rom.calls, lf.rom.calls);
    EXPECT_EQ(crlf.dos.out, lf.dos.out);
    EXPECT_EQ(crlf.dos.err, "");
}

// The console lines are replies in order; when they run out, the next read meets the end of the
// input.
struct AnswerCase {
    const char* name;
    std::vector<std::string> console;
    std::string dialogue;  // standard output after the question's first prompt
    int code;
};

// The first character that is not a blank decides: y stores, n stops, another asks again. A line
// without one counts as no, and so does the end of input, so that nothing is stored without a
// clear yes. The long replies arrive in several pieces: blanks must be skipped across them, and
// 700 x's must bring one new question, not one for each piece.
const AnswerCase ANSWER_CASES[] = {
    {"LowerY", {"y"}, STORED, 0},
    {"Yes", {"yes"}, STORED, 0},
    {"BlanksThenYes", {"   Yes"}, STORED, 0},
    {"EmptyLineIsNo", {""}, ABORTED, 10},
    {"BlankLineIsNo", {" \t "}, ABORTED, 10},
    {"BlankLedNo", {"  no"}, ABORTED, 10},
    {"OtherWordWithN", {"nonsense"}, ABORTED, 10},
    {"OtherLetterAsksAgain", {"maybe", "y"}, AGAIN + STORED, 0},
    {"DigitAsksAgainTwice", {"1", "?", "N"}, AGAIN + AGAIN + ABORTED, 10},
    {"EndOfInputIsNoAtOnce", {}, ABORTED, 10},
    {"EndOfInputAfterOtherLetter", {"x"}, AGAIN + ABORTED, 10},
    {"LongBlankLineThenY", {std::string(300, ' ') + "y"}, STORED, 0},
    {"LongReplyFirstLetterDecides", {"Y" + std::string(400, 'x')}, STORED, 0},
    {"BlanksAcrossTwoPiecesThenNo", {std::string(600, ' ') + "n"}, ABORTED, 10},
    // The rest of a long line is dropped with it, not taken as more replies.
    {"LongOtherReplyAsksOnce", {std::string(700, 'x'), "y"}, AGAIN + STORED, 0},
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

class Answer : public testing::TestWithParam<AnswerCase> {};

TEST_P(Answer, DecidesByTheFirstNonBlankCharacter) {
    const AnswerCase& c = GetParam();
    BrendaxRun run;
    run.dos.console.assign(c.console.begin(), c.console.end());
    // Without /q the question is asked, and /d reaches it without a setup file.
    EXPECT_EQ(run.run({"/d"}), c.code);
    EXPECT_EQ(run.dos.out, BANNER + USING_DEFAULTS + QUESTION + c.dialogue);
    EXPECT_EQ(run.dos.err, "");
    // After a no, loading the defaults must be the last call: nothing is stored and nothing is
    // undone.
    EXPECT_EQ(run.rom.calls.back(), c.code == 0 ? "store -> 0" : "load-defaults -> 0");
}

INSTANTIATE_TEST_SUITE_P(Driver, Answer, testing::ValuesIn(ANSWER_CASES),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Driver, ConsoleBreakAtTheQuestionEndsWith255) {
    BrendaxRun run;
    // The console has no lines, so the first read gives a break where it would otherwise give the
    // end of input; the run ends with 255, not with the 10 of a no.
    run.dos.breakAtEnd = true;
    EXPECT_EQ(run.run({"/d"}), 255);
    EXPECT_EQ(run.rom.calls.back(), "load-defaults -> 0");
}

TEST(Driver, ReplyBufferFromAnExhaustedHeapIsOutOfMemory) {
    BrendaxRun run;
    // The reply buffer needs more than 255 bytes. It is asked for after the prompt is out, so the
    // prompt is in the output, and the waiting "y" does not lead to a store.
    run.dos.heapLeft = 255;
    run.dos.console = {"y"};
    EXPECT_EQ(run.run({"/d"}), 13);
    EXPECT_EQ(run.dos.out,
              BANNER + USING_DEFAULTS + "\nReady to store CPU setup information.  Continue? ");
    EXPECT_EQ(run.dos.err, "\n\aOut of memory.\n");
}

}  // namespace
