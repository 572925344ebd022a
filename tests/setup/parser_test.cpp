// The parser's situations over small files: what reaches the service, in
// which order with the diagnostics on standard error, how syntax errors are
// reported and recovered from, and when the compile ends.
#include <gtest/gtest.h>

#include <string>

#include "setup/brendax_run.h"

namespace {

using testing_support::compile;

struct ParseCase {
    const char* name;
    std::string text;
    // The service's calls between standard error, in the order they happened.
    std::string transcript;
    int result;
    uint16_t valid;
};

const std::string SYNTAX1 = "\nLine 1: Syntax error\n";

const ParseCase PARSE_CASES[] = {
    {"EmptyFile", "", "", 0, 0},
    {"CommentsAndBlankLines", "; only a comment\n\n   \t; and another\n", "", 0, 0},
    {"OneStatement", "usb_enable: on\n", "<set 13 1 -> 0>", 0, 1},
    {"LastLineWithoutLineFeed", "usb_enable: on", "<set 13 1 -> 0>" + SYNTAX1, 0, 0},
    {"TwoStatementsOnALine", "usb_enable: on video_enable: off\n",
     "<set 13 1 -> 0>" + SYNTAX1 + "<set 12 0 -> 0>", 0, 1},
    {"ValueWordAloneThenAStatement", "yes\nusb_enable: off\n", SYNTAX1 + "<set 13 0 -> 0>", 0, 1},
    // Only the line feed of the line before has been taken after each error.
    {"BadLinesInARowReportedOnce", "yes\nno\nyes\n", SYNTAX1, 0, 0},
    // Three tokens taken since the error: the next one is reported again.
    {"ReportedAgainAfterACompleteStatement", "yes\nusb_enable: on\nyes\n",
     SYNTAX1 + "<set 13 1 -> 0>\nLine 3: Syntax error\n", 0, 1},
    // Silent too: an error while the countdown is 1 or 2, here at the last "no".
    {"ErrorsDuringRecoveryAreSilent", "yes\nyes usb_enable: on no\n", SYNTAX1 + "<set 13 1 -> 0>",
     0, 0},
    {"UnknownTextAloneGoesOn", "maybe\nusb_enable: on\n",
     "\nLine 1: I don't know what \"maybe\" means.<set 13 1 -> 0>", 0, 1},
    {"UnknownTextAfterAKeywordEnds", "usb_enable: maybe\nvideo_enable: on\n",
     "\nLine 1: I don't know what \"maybe\" means.", 1, 0},
    // The request goes out before the lexer scans what follows the value.
    {"UnknownTextAfterTheValue", "usb_enable: on maybe\nvideo_enable: on\n",
     "<set 13 1 -> 0>\nLine 1: I don't know what \"maybe\" means." + SYNTAX1 + "<set 12 1 -> 0>", 0,
     1},
    {"MissingValueEndsBeforeLaterLinesAreRead", "usb_enable: 1\nmaybe\nvideo_enable: on\n",
     "\nLine 1: Missing USB xable setting.\n", 1, 0},
    {"UserInformationAloneIsASyntaxError", "user_information:\nusb_enable: on\n",
     SYNTAX1 + "<set 13 1 -> 0>", 0, 1},
    {"UserInformationBeforeAKeyword", "user_information: usb_enable: on\n",
     SYNTAX1 + "<set 13 1 -> 0>", 0, 1},
    {"ContinuedLineIsOneStatement", "usb_enable: \\ the value follows\n  off\n", "<set 13 0 -> 0>",
     0, 1},
    // A message line's line feed gives no token: the value comes from the next line.
    {"MessageLineBetweenKeywordAndValue", "usb_enable: message: hi\noff\n", "<set 13 0 -> 0>", 0,
     1},
    {"SameSettingTwiceInFileOrder", "usb_enable: on\nusb_enable: off\n",
     "<set 13 1 -> 0><set 13 0 -> 0>", 0, 1},
    {"StatementAfterAStringValue", "usb_enable: on \"x\"\n", "<set 13 1 -> 0>" + SYNTAX1, 0, 0},
    {"NumberBetweenStatements", "12\nusb_enable: on\n", SYNTAX1 + "<set 13 1 -> 0>", 0, 1},
    {"ErrorOnALaterLine", "usb_enable: on\n\nvideo_enable: on off\n",
     "<set 13 1 -> 0><set 12 1 -> 0>\nLine 3: Syntax error\n", 0, 1},
};

void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class Parse : public testing::TestWithParam<ParseCase> {};

TEST_P(Parse, SendsReportsAndEndsAsTheCaseSays) {
    const ParseCase& c = GetParam();
    auto r = compile(c.text);
    EXPECT_EQ(r.transcript, c.transcript);
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.validParametersFound, c.valid);
}

INSTANTIATE_TEST_SUITE_P(Parser, Parse, testing::ValuesIn(PARSE_CASES),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Parser, MessageLinesGoToStandardOutputAndTheStatementGoesOn) {
    auto r = compile("message: Setting Up\nusb_enable: on\n");
    EXPECT_EQ(r.out, "\n Setting Up");
    EXPECT_EQ(r.transcript, "<set 13 1 -> 0>");
    EXPECT_EQ(r.validParametersFound, 1);
}

TEST(Parser, TokenBufferOverflowEndsTheRunWithCode1) {
    auto r = compile("usb_enable: on\n;" + std::string(120, 'c') + "\nvideo_enable: on\n");
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.transcript, "<set 13 1 -> 0>yylex: Token buffer overflow\n");
}

}  // namespace
