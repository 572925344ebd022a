// BRENDAX's run sequence over the in-memory DOS and the recording ROM:
// command line, board and handshake checks, defaults, compile, the question
// and the store, with the exact texts of both streams and the exit code.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "setup/brendax_cases.h"
#include "setup/brendax_run.h"
#include "setup/expected_texts.h"

namespace {

using testing_support::BrendaxRun;

using namespace expected;

// `setting`, as cardsim takes it, on the recording ROM and the in-memory
// DOS; false for one they do not model.
bool applySetting(BrendaxRun& run, const std::string& setting) {
    // A setting without "=" leaves eq at npos: the key is then the whole text, and eq + 1 wraps to
    // 0, so the value is the whole text as well.
    const std::size_t eq = setting.find('=');
    const std::string key = setting.substr(0, eq);
    const std::string value = setting.substr(eq + 1);
    if (key == "rom.signature") {
        // The three revision bytes are copied first because setSignature takes a revision too.
        // Passing the same bytes back changes the signature alone, so the order of rom.signature
        // and rom.revision in a case does not matter.
        const auto revision =
            std::vector<uint8_t>(run.rom.idBlock.begin() + 0x12, run.rom.idBlock.begin() + 0x15);
        run.rom.setSignature(value.c_str(), revision[0], revision[1], revision[2]);
    } else if (key == "rom.revision") {
        unsigned major = 0, minor = 0;
        char letter = 0;
        // All three fields are required. "2.7c" gives 2, 7 and 'c', and the letter is stored as
        // its distance from 'a', so the block receives 2, 7, 2.
        if (std::sscanf(value.c_str(), "%u.%u%c", &major, &minor, &letter) != 3) {
            return false;
        }
        run.rom.idBlock[0x12] = uint8_t(major);
        run.rom.idBlock[0x13] = uint8_t(minor);
        run.rom.idBlock[0x14] = uint8_t(letter - 'a');
    } else if (key == "refuse.identify") {
        // std::stoul throws on text that is not a number, which fails the test instead of running
        // it with the wrong status.
        run.rom.identifyStatus = uint16_t(std::stoul(value));
    } else if (key == "refuse.load-defaults") {
        run.rom.loadDefaultsStatus = uint16_t(std::stoul(value));
    } else if (key == "refuse.store") {
        run.rom.storeStatus = uint16_t(std::stoul(value));
    } else if (key == "service" && value == "off") {
        // Only "off" is modelled here and for userinfo. Another value, such as userinfo=200, falls
        // through to the last branch and the case is skipped.
        run.rom.servicePresent = false;
    } else if (key == "userinfo" && value == "off") {
        run.rom.userInfoSupported = false;
    } else if (key == "dos.memory") {
        run.dos.heapLeft = std::stoul(value);
    } else {
        return false;
    }
    return true;
}

class CommandLine : public testing::TestWithParam<brendax_cases::RunCase> {};

// The rows of the end-to-end harness's table, over the in-memory DOS and the
// recording ROM.
TEST_P(CommandLine, PrintsAndEndsAsTheCaseSays) {
    const brendax_cases::RunCase& c = GetParam();
    BrendaxRun run;
    for (const auto& [name, text] : brendax_cases::CASE_FILES) {
        run.dos.files[name] = text;
    }
    for (const std::string& setting : c.settings) {
        // GTEST_SKIP returns from the test body, so a case with even one unmodelled setting never
        // runs half configured.
        if (!applySetting(run, setting)) {
            GTEST_SKIP() << "the recording ROM and the in-memory DOS do not model " << setting;
        }
    }
    if (!c.input.empty() && c.input.back() != '\n') {
        GTEST_SKIP() << "the in-memory console gives whole lines only";
    }
    // Cuts the input into console lines without their line feeds. "sure\nY\n" gives "sure" (at 0,
    // end 4) and "Y" (at 5, end 6); the search from 7 then finds nothing and the loop ends. Empty
    // input queues no line, which is end of input at once.
    for (std::size_t at = 0, end; (end = c.input.find('\n', at)) != std::string::npos;
         at = end + 1) {
        run.dos.console.push_back(c.input.substr(at, end - at));
    }
    const int code = run.run(c.args);
    EXPECT_EQ(code, c.exit);
    EXPECT_EQ(run.dos.out, c.out);
    EXPECT_EQ(run.dos.err, c.err);
    // The card logs the calls it answers; the recording ROM notes besides
    // what went unanswered ("identify unanswered"), which the card leaves out.
    std::string log;
    for (const std::string& call : run.rom.calls) {
        log += call.find(" -> ") != std::string::npos ? call + "\n" : "";
    }
    EXPECT_EQ(log, c.log);
}

INSTANTIATE_TEST_SUITE_P(Driver, CommandLine, testing::ValuesIn(brendax_cases::RUN_CASES),
                         [](const auto& row) { return std::string(row.param.name); });

// With no words the run ends in the usage text and code 10 before the signature is looked at, so
// it behaves the same on a foreign machine.
TEST(Driver, UsageReadsNothingOfTheRom) {
    BrendaxRun run;
    EXPECT_EQ(run.run({}), 10);
    EXPECT_TRUE(run.rom.idBytesRead.empty());
}

// The order of the reads is part of the expectation. "TARX7Q24" first differs from the expected
// name at index 3, so bytes 0 to 3 are read and 4 to 7 are not.
TEST(Driver, SignatureCheckReadsTheEightCharactersOnlyAndStopsAtTheFirstDifference) {
    BrendaxRun match;
    match.run({"/q"});
    EXPECT_EQ(match.rom.idBytesRead, (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 6, 7}));

    BrendaxRun foreign;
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
    // The two ways a handshake fails. In the second the status is 0, which alone would look like
    // success, so the program has to notice that the probe got no answer.
    for (const Case& c : {Case{"refused", true, 1}, Case{"unanswered probe", false, 0}}) {
        SCOPED_TRACE(c.name);
        BrendaxRun run;
        run.rom.servicePresent = c.present;
        run.rom.identifyStatus = c.status;
        // The revision 3, 14, 2 must be printed as 3.14c: the last byte counts letters from 'a',
        // and the minor number may have two digits.
        run.rom.setSignature("TARV7Q24", 3, 14, 2);
        EXPECT_EQ(run.run({"/d"}), 15);
        EXPECT_EQ(run.dos.out, BANNER);
        EXPECT_EQ(run.dos.err, "\n\aThis ROMBIOS (revision 3.14c) doesn't support setup.\n");
    }
    BrendaxRun plain;
    plain.rom.identifyStatus = 7;
    EXPECT_EQ(plain.run({"good.setup"}), 15);
    EXPECT_EQ(plain.dos.err, NO_SETUP);
}

// A refused load-defaults is only reported. The run goes on to store the current setup and ends
// with 0, unlike a refused store, which decides the exit code.
TEST(Driver, FailingLoadDefaultsOnTheDefaultsPathStillStores) {
    BrendaxRun run;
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
    // The output stops after the saving text, since the refusal arrives before the rest of the
    // success message can be printed.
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
    // The literal is split after \x1a because a hex escape takes in every hex digit that follows,
    // and "bad" consists of such digits. Ctrl-Z ends the text, so the bad line must cause no
    // message.
    crlf.dos.files["f"] =
        "usb_enable: off\r\nvideo_enable: yes\r\n\x1a"
        "bad line\r\n";
    EXPECT_EQ(lf.run({"f", "/q"}), 0);
    EXPECT_EQ(crlf.run({"f", "/q"}), 0);
    EXPECT_EQ(crlf.rom.calls, lf.rom.calls);
    EXPECT_EQ(crlf.dos.out, lf.dos.out);
    EXPECT_EQ(crlf.dos.err, "");
}

struct AnswerCase {
    const char* name;
    // Lines as typed, without line feeds. An empty vector is end of input at once, while {""} is
    // one empty line; both mean no, but by different paths.
    std::vector<std::string> console;
    std::string dialogue;  // standard output after the question's first prompt
    int code;
};

// The rows with 300 to 700 characters are longer than one read of the reply takes, so they check
// that blanks are skipped across pieces and that the remainder of a line never counts as a second
// answer.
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

// GoogleTest finds this overload by the argument's type, so it has to stay in the namespace of
// AnswerCase. Without it a failure would print the raw bytes of the case.
void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

class Answer : public testing::TestWithParam<AnswerCase> {};

TEST_P(Answer, DecidesByTheFirstNonBlankCharacter) {
    const AnswerCase& c = GetParam();
    BrendaxRun run;
    run.dos.console.assign(c.console.begin(), c.console.end());
    // "/d" needs no setup file, and leaving out "/q" is what brings up the question.
    EXPECT_EQ(run.run({"/d"}), c.code);
    EXPECT_EQ(run.dos.out, BANNER + USING_DEFAULTS + QUESTION + c.dialogue);
    EXPECT_EQ(run.dos.err, "");
    // The last call tells whether anything was stored: store follows a yes, and after a no the
    // load-defaults of "/d" is still the last one.
    EXPECT_EQ(run.rom.calls.back(), c.code == 0 ? "store -> 0" : "load-defaults -> 0");
}

INSTANTIATE_TEST_SUITE_P(Driver, Answer, testing::ValuesIn(ANSWER_CASES),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Driver, ConsoleBreakAtTheQuestionEndsWith255) {
    BrendaxRun run;
    // With no console lines queued the question meets the end at once, and there a break is raised
    // instead of the end of input that counts as no. The store is not reached.
    run.dos.breakAtEnd = true;
    EXPECT_EQ(run.run({"/d"}), 255);
    EXPECT_EQ(run.rom.calls.back(), "load-defaults -> 0");
}

TEST(Driver, ReplyBufferFromAnExhaustedHeapIsOutOfMemory) {
    BrendaxRun run;
    // 255 bytes are too few for the reply buffer. The queued "y" would otherwise lead to a store,
    // so code 13 shows that the run ended before reading it. The first part of the question is
    // already out by then.
    run.dos.heapLeft = 255;
    run.dos.console = {"y"};
    EXPECT_EQ(run.run({"/d"}), 13);
    EXPECT_EQ(run.dos.out,
              BANNER + USING_DEFAULTS + "\nReady to store CPU setup information.  Continue? ");
    EXPECT_EQ(run.dos.err, "\n\aOut of memory.\n");
}

}  // namespace
