// The setting statements: what each value sends (item and value as the ROM
// reads them in the item's width), the value checks, the missing-value and
// failed-request messages, and the shared record's leftover bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "setup/brendax_run.h"

namespace {

using testing_support::BrendaxRun;
using testing_support::compile;
using testing_support::compileWith;
using Calls = std::vector<std::string>;

std::string line1(const std::string& message) {
    return "\nLine 1: " + message + "\n";
}

// One of `call` and `err` is "" in each row: a value is either sent or stopped. The baud rows send
// 115200 divided by the rate, to the nearest whole number: 9600 gives 12, 110 gives 1047.27 and so
// 1047, 2000 gives 57.6 and so 58.
struct SendCase {
    const char* text;  // one statement; a line feed is added
    const char* call;  // what reaches the service, or "" for nothing
    const char* err;   // the message after "Line 1: ", or ""
};

// A value sent, or the check that stops it, for every statement.
const SendCase SEND_CASES[] = {
    {"serial_console_enable: yes", "set 0 1 -> 0", ""},
    {"SERIAL_CONSOLE_ENABLE: YES", "set 0 1 -> 0", ""},
    {"Serial_Console_Enable: On", "set 0 1 -> 0", ""},
    {"serial_console_enable: no", "set 0 0 -> 0", ""},
    {"serial_console_enable: off", "set 0 0 -> 0", ""},
    {"serial_console_baud: 9600", "set 1 12 -> 0", ""},
    {"serial_console_baud: 115200", "set 1 1 -> 0", ""},
    {"serial_console_baud: 57600", "set 1 2 -> 0", ""},
    {"serial_console_baud: 2000", "set 1 58 -> 0", ""},
    {"serial_console_baud: 110", "set 1 1047 -> 0", ""},
    {"serial_console_baud: 2580h", "set 1 12 -> 0", ""},
    {"serial_console_baud: 49664", "", "Invalid baud rate."},  // 9600 + 10000h
    {"serial_console_baud: 65646", "", "Invalid baud rate."},  // 110 + 10000h
    {"serial_console_baud: 0", "", "Invalid baud rate."},
    {"serial_console_baud: 14400", "", "Invalid baud rate."},
    {"serial_console_baud: 99999999999", "", "Invalid baud rate."},
    {"local_com_port_a: off", "set 2 0 -> 0", ""},
    {"local_com_port_a: primary", "set 2 1 -> 0", ""},
    {"local_com_port_b: secondary", "set 3 2 -> 0", ""},
    {"local_lpt_port: 378h", "set 4 2 -> 0", ""},
    {"local_lpt_port: 0x378", "set 4 2 -> 0", ""},
    {"local_lpt_port: 888", "set 4 2 -> 0", ""},
    {"local_lpt_port: 3bch", "set 4 1 -> 0", ""},
    {"local_lpt_port: 278H", "set 4 3 -> 0", ""},
    {"local_lpt_port: off", "set 4 0 -> 0", ""},
    {"local_lpt_port: 300", "", "Invalid LPT port address: 0x012C."},
    {"local_lpt_port: 3BDh", "", "Invalid LPT port address: 0x03BD."},
    {"local_lpt_port: 12345h", "", "Invalid LPT port address: 0x12345."},
    {"local_lpt_port: 0", "", "Invalid LPT port address: 0x0000."},
    {"keyboard_lock: yes", "set 6 1 -> 0", ""},
    {"keyboard_lock: OFF", "set 6 0 -> 0", ""},
    {"keyboard_test: no", "set 5 0 -> 0", ""},
    {"keyboard_test: on", "set 5 1 -> 0", ""},
    {"floppy_setup: a_only", "set 8 2 -> 0", ""},
    {"floppy_setup: none", "set 8 1 -> 0", ""},
    {"FLOPPY_SETUP: Auto", "set 8 0 -> 0", ""},
    {"ide_drive_check: master_and_slave", "set 9 2 -> 0", ""},
    {"ide_drive_check: master", "set 9 1 -> 0", ""},
    {"ide_drive_check: no", "set 9 0 -> 0", ""},
    {"ide_drive_check: off", "set 9 0 -> 0", ""},
    {"ide_drive_check_secondary: master", "set 10 1 -> 0", ""},
    {"ide_drive_check_secondary: Master_And_Slave", "set 10 2 -> 0", ""},
    {"ide_boot_swap: yes", "set 14 1 -> 0", ""},
    {"ide_boot_swap: off", "set 14 0 -> 0", ""},
    {"video_memory_allocation: 0", "set 11 0 -> 0", ""},
    {"video_memory_allocation: off", "set 11 0 -> 0", ""},
    {"video_memory_allocation: 128", "set 11 128 -> 0", ""},
    {"video_memory_allocation: 4096", "set 11 4096 -> 0", ""},
    {"video_memory_allocation: 800h", "set 11 2048 -> 0", ""},
    {"video_memory_allocation: 4097", "", "Maximum video memory allocation is 4096 Kbytes."},
    {"video_memory_allocation: 4224", "", "Maximum video memory allocation is 4096 Kbytes."},
    {"video_memory_allocation: 4294967295", "", "Maximum video memory allocation is 4096 Kbytes."},
    // 10000h: a video size that would pass if it were cut to 16 bits.
    {"video_memory_allocation: 65536", "", "Maximum video memory allocation is 4096 Kbytes."},
    {"video_memory_allocation: 100", "",
     "Video memory allocation must be a multiple of 128 Kbytes."},
    {"video_memory_allocation: 4095", "",
     "Video memory allocation must be a multiple of 128 Kbytes."},
    {"video_enable: yes", "set 12 1 -> 0", ""},
    {"video_enable: NO", "set 12 0 -> 0", ""},
    {"usb_enable: off", "set 13 0 -> 0", ""},
    {"usb_enable: on", "set 13 1 -> 0", ""},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SendCase. Without it a failing row would be shown as the raw bytes of its three pointers instead
// of its statement.
void PrintTo(const SendCase& c, std::ostream* os) {
    *os << c.text;
}

class Send : public testing::TestWithParam<SendCase> {};

// Each row runs as a test of its own with a fresh compile, so no row sees a request or a record
// left by another.
TEST_P(Send, ReachesTheServiceOrStopsAtItsCheck) {
    const SendCase& c = GetParam();
    auto r = compile(std::string(c.text) + "\n");
    // `call` must be "" and not null for a stopped value, because its first character is read
    // here. This one flag picks all four expectations below.
    bool sends = c.call[0] != '\0';
    // The whole list is compared, so a second request would fail the row as surely as a wrong one.
    EXPECT_EQ(r.calls, sends ? Calls{c.call} : Calls{});
    // A sent value must leave standard error empty: a stray warning fails the row even when the
    // request is right.
    EXPECT_EQ(r.err, sends ? "" : line1(c.err));
    // A failed check ends the compile with 1 and, with no statement completed before it, leaves
    // validParametersFound at 0.
    EXPECT_EQ(r.result, sends ? 0 : 1);
    EXPECT_EQ(r.validParametersFound, sends ? 1 : 0);
}

// With no name generator the rows are numbered from 0, so a row put in the middle renumbers those
// after it. The statement texts could not serve as names: they hold colons and spaces, and test
// names take letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Statements, Send, testing::ValuesIn(SEND_CASES));

// A keyword with what may wrongly follow it. user_information has no entry because its missing
// value is a syntax error that the compile survives, not a message of its own that ends it.
struct MissingCase {
    const char* keyword;
    const char* message;
    // Some entries are good values of another statement, or whole statements such as "usb_enable:
    // on". They show that a keyword neither borrows a foreign value nor gives way to the next
    // statement.
    std::vector<std::string> wrong;  // what follows the keyword on its line
};

// "" is the line feed right after the keyword.
const MissingCase MISSING_CASES[] = {
    {"serial_console_enable:",
     "Missing serial console xable setting.",
     {"", "<eof>", "1", "primary", "\"on\"", "usb_enable: on"}},
    {"serial_console_baud:", "Missing baud rate.", {"", "<eof>", "on", "off", "\"9600\""}},
    {"local_com_port_a:", "Missing COM port location selector.", {"", "on", "1", "master"}},
    {"local_com_port_b:", "Missing COM port location selector.", {"", "<eof>", "yes", "auto"}},
    {"local_lpt_port:", "Missing LPT port location selector.", {"", "<eof>", "no", "primary"}},
    {"keyboard_lock:", "Missing keyboard lock setting.", {"", "1", "master", "\"x\""}},
    {"keyboard_test:", "Missing keyboard test xable setting.", {"", "<eof>", "primary", "0"}},
    {"floppy_setup:",
     "Missing floppy disk drive detection xable setting.",
     {"", "off", "yes", "master", "1"}},
    {"ide_drive_check:",
     "Missing primary IDE drive check xable setting.",
     {"", "yes", "on", "1", "auto"}},
    {"ide_drive_check_secondary:",
     "Missing secondary IDE drive check xable setting.",
     {"", "<eof>", "yes", "on", "primary"}},
    {"ide_boot_swap:", "Missing boot device swap setting.", {"", "master", "1", "none"}},
    {"video_memory_allocation:",
     "Missing video memory size.",
     {"", "<eof>", "no", "yes", "on", "\"128\""}},
    {"video_enable:", "Missing video xable setting.", {"", "1", "secondary", "a_only"}},
    // Every kind of token that is no value of the statement.
    {"usb_enable:",
     "Missing USB xable setting.",
     {"",
      "<eof>",
      "1",
      "0x1",
      "\"on\"",
      "\"unended",
      "\"cut by the end<eof>",
      "auto",
      "none",
      "a_only",
      "master",
      "master_and_slave",
      "primary",
      "secondary",
      "serial_console_enable: on",
      "serial_console_baud: 9600",
      "local_com_port_a: off",
      "local_com_port_b: off",
      "local_lpt_port: off",
      "keyboard_lock: on",
      "keyboard_test: on",
      "user_information: 1",
      "floppy_setup: auto",
      "ide_drive_check: no",
      "ide_drive_check_secondary: no",
      "video_memory_allocation: 0",
      "video_enable: on",
      "usb_enable: on",
      "ide_boot_swap: on"}},
};

TEST(Statements, EveryTokenThatIsNoValueGivesTheMissingValueMessage) {
    for (const MissingCase& c : MISSING_CASES) {
        for (const std::string& wrong : c.wrong) {
            // "<eof>" at the end: the input ends there, without a line feed.
            std::string text = std::string(c.keyword) + " " + wrong;
            // The marker's five characters are cut off again: "\"cut by the end<eof>" becomes an
            // open string that stops at the end of the input. Other entries get the line feed that
            // ends their line.
            if (text.ends_with("<eof>")) {
                text.resize(text.size() - 5);
            } else {
                text += "\n";
            }
            // Many inputs share this test, so the trace is what tells which one failed.
            SCOPED_TRACE(text);
            auto r = compile(text);
            // The line is still 1 when the wrong token is the line feed itself. The full
            // comparison also shows that an unended string draws no warning of its own here,
            // unlike one after user_information.
            EXPECT_EQ(r.err, line1(c.message));
            EXPECT_EQ(r.result, 1);
            EXPECT_EQ(r.calls, Calls{});
        }
    }
}

// After a keyword, unknown text ends the compile with 1, while alone on a line it is only
// reported. The good second line would show up in `calls` if reading went on.
TEST(Statements, UnknownTextAfterAKeywordEndsWithTheLexersWordsOnly) {
    for (const char* keyword :
         {"serial_console_enable:", "serial_console_baud:", "local_lpt_port:", "ide_drive_check:",
          "video_memory_allocation:", "user_information:"}) {
        SCOPED_TRACE(keyword);
        auto r = compile(std::string(keyword) + " maybe\nusb_enable: on\n");
        // Written out and not built with line1(), which would add a line feed. No missing-value or
        // syntax message may follow the lexer's words.
        EXPECT_EQ(r.err, "\nLine 1: I don't know what \"maybe\" means.");
        EXPECT_EQ(r.result, 1);
        EXPECT_EQ(r.calls, Calls{});
    }
}

// `item` is the index into the recording ROM's setStatus, and `status` is the nonzero answer
// scripted for it.
struct RefusedCase {
    const char* text;
    int item;
    uint16_t status;
    const char* message;
};

// The baud rate has two rows because status 3 has a text of its own there. For COM port B and the
// boot device swap, status 3 gives the statement's general message.
const RefusedCase REFUSED_CASES[] = {
    {"serial_console_enable: on", 0, 1, "Unable to set serial console xable."},
    {"serial_console_baud: 9600", 1, 1, "Unable to set initial baud rate."},
    {"serial_console_baud: 9600", 1, 3, "Unsupported baud rate."},
    {"local_com_port_a: primary", 2, 1, "Unable to set COM port location."},
    {"local_com_port_b: off", 3, 3, "Unable to set COM port location."},
    {"local_lpt_port: 378h", 4, 1, "Unable to set LPT port location."},
    {"keyboard_test: on", 5, 1, "Unable to set keyboard test xable."},
    {"keyboard_lock: on", 6, 2, "Unable to set keyboard lock."},
    {"user_information: \"hi\"", 7, 1, "Unable to set user information."},
    {"user_information: 1 2", 7, 1, "Unable to set user information."},
    {"floppy_setup: auto", 8, 1, "Unable to set floppy disk drive detection mode."},
    {"ide_drive_check: master", 9, 1, "Unable to set primary IDE interface check xable."},
    {"ide_drive_check_secondary: no", 10, 1, "Unable to set secondary IDE interface check xable."},
    {"video_memory_allocation: 512", 11, 1, "Unable to set video memory allocation."},
    {"video_enable: on", 12, 1, "Unable to set video enable."},
    {"usb_enable: on", 13, 1, "Unable to set USB enable."},
    {"ide_boot_swap: on", 14, 3, "Unable to set boot device swap setting."},
};

TEST(Statements, RefusedRequestEndsTheCompileWithTheStatementsMessage) {
    for (const RefusedCase& c : REFUSED_CASES) {
        SCOPED_TRACE(c.text);
        // A new run for each row: a status scripted for one item would otherwise still refuse it
        // in later rows.
        BrendaxRun run;
        run.rom.setStatus[std::size_t(c.item)] = c.status;
        // The second statement is bait. Its item keeps status 0 or is never reached, so a compile
        // that went on would add a second call.
        auto r = compileWith(run, std::string(c.text) + "\nusb_enable: off\n");
        EXPECT_EQ(r.err, line1(c.message));
        EXPECT_EQ(r.result, 1);
        // ASSERT and not EXPECT, because the next line reads calls[0], which does not exist if
        // nothing was sent.
        ASSERT_EQ(r.calls.size(), 1u);  // nothing after the refused request
        // Only the end of the line is compared, since the middle holds the value sent, as in "set
        // 1 12 -> 3".
        EXPECT_TRUE(r.calls[0].ends_with(" -> " + std::to_string(c.status))) << r.calls[0];
    }
}

// Comment lines and blank lines count: the keyword stands on the fourth line. The line feed that
// takes the place of the value does not move the number on to 5.
TEST(Statements, MessagesQuoteTheLineOfTheStatement) {
    auto r = compile("; a comment\n\nusb_enable: on\nlocal_lpt_port:\n");
    EXPECT_EQ(r.err, "\nLine 4: Missing LPT port location selector.\n");
}

// Repeats are neither merged nor sorted by item: 6, 5, 6 go out as written, so the last occurrence
// has the last word.
TEST(Statements, EachOccurrenceSendsInFileOrder) {
    auto r = compile("keyboard_lock: on\nkeyboard_test: off\nkeyboard_lock: off\n");
    // The parentheses keep the macro from taking the commas inside the braces as separators of its
    // own arguments.
    EXPECT_EQ(r.calls, (Calls{"set 6 1 -> 0", "set 5 0 -> 0", "set 6 0 -> 0"}));
}

TEST(Statements, SharedRecordKeepsWhatAnItemsFormDoesNotWrite) {
    auto r = compile(
        "serial_console_baud: 110\n"  // 16 bits: 17h 04h
        "usb_enable: off\n"           // 8 bits: offset 6 keeps 04h
        "user_information: \"x\"\n"   // the data field: the string buffer's address
        "video_enable: on\n");        // keeps the data field
    using Bytes = std::array<uint8_t, rom::SETUP_REQUEST_SIZE>;
    ASSERT_EQ(r.setRequests.size(), 4u);
    EXPECT_EQ(r.setRequests[0], (Bytes{6, 0, 0, 0, 1, 0x17, 0x04, 0, 0, 0, 0}));
    EXPECT_EQ(r.setRequests[1], (Bytes{6, 0, 0, 0, 13, 0x00, 0x04, 0, 0, 0, 0}));
    // The data field: the far pointer to the string buffer, offset then segment.
    const rom::RealAddress buffer = r.stringBufferAddress;
    ASSERT_NE(buffer.segment, 0);  // a block the ROM was shown
    const uint8_t o0 = uint8_t(buffer.offset), o1 = uint8_t(buffer.offset >> 8);
    const uint8_t s0 = uint8_t(buffer.segment), s1 = uint8_t(buffer.segment >> 8);
    EXPECT_EQ(r.setRequests[2], (Bytes{6, 0, 0, 0, 7, 0x00, 0x04, o0, o1, s0, s1}));
    EXPECT_EQ(r.setRequests[3], (Bytes{6, 0, 0, 0, 12, 0x01, 0x04, o0, o1, s0, s1}));
}

// User information on a ROM that keeps 16 bytes.
testing_support::Compile compileUserInfo(const std::string& text, uint16_t capacity = 16,
                                         bool supported = true, std::size_t heap = 500000) {
    // The capacity, support and heap are set before compileWith(), so they are in force from the
    // first statement on.
    BrendaxRun run;
    run.rom.userInfoCapacity = capacity;
    run.rom.userInfoSupported = supported;
    run.dos.heapLeft = heap;
    return compileWith(run, text);
}

// Holds for the default capacity of 16 only; tests with another capacity spell out their own
// number.
const std::string TRUNCATED = "Warning: User information too long - truncated to 16 bytes.";

TEST(UserInformation, StringWithinAtAndOverTheCapacity) {
    auto within = compileUserInfo("user_information: \"Card 7 of Bay2\"\n");  // 14 characters
    EXPECT_EQ(within.calls, Calls{"set 7 436172642037206F662042617932"
                                  "0000 -> 0"});
    EXPECT_EQ(within.err, "");
    EXPECT_EQ(within.validParametersFound, 1);

    // Sixteen characters in sixteen bytes: the limit itself draws no warning, and no zero byte
    // follows the text.
    auto at = compileUserInfo("user_information: \"0123456789abcdef\"\n");
    EXPECT_EQ(at.calls, Calls{"set 7 30313233343536373839616263646566 -> 0"});
    EXPECT_EQ(at.err, "");

    // The whole text is handed over; the ROM keeps what fits.
    auto over = compileUserInfo("user_information: \"0123456789ABCDEFGHIJ\"\n");
    EXPECT_EQ(over.calls, Calls{"set 7 30313233343536373839414243444546 -> 0"});
    // The transcript is needed here because `calls` and `err` apart cannot show that the warning
    // comes before the request.
    EXPECT_EQ(over.transcript, line1(TRUNCATED) + "<set 7 30313233343536373839414243444546 -> 0>");
}

// The line feed closes the string without becoming part of it: "abc" arrives as 616263 and
// thirteen zero bytes. The next line is then read as a normal statement.
TEST(UserInformation, UnterminatedStringWarnsThenSendsTheTextToTheLineEnd) {
    auto r = compileUserInfo("user_information: \"abc\nusb_enable: on\n");
    EXPECT_EQ(r.transcript, line1("Warning: Unterminated user information string.") +
                                "<set 7 61626300000000000000000000000000 -> 0><set 13 1 -> 0>");
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.validParametersFound, 1);
}

TEST(UserInformation, EndOfFileInsideTheStringEndsTheCompile) {
    auto r = compileUserInfo("usb_enable: on\nuser_information: \"abc");
    EXPECT_EQ(r.err, "\nLine 2: Unexpected end of file in user string.\n");
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.calls, Calls{"set 13 1 -> 0"});
}

struct ByteListCase {
    const char* text;
    const char* transcript;  // the calls between standard error
    int result;
};

// Twelve zero bytes as hex digits. A macro, because only literals join at compile time into the
// const char* of a row: 4869, ZEROS12 and 0000 make 2 + 12 + 2 = 16 bytes.
#define ZEROS12 "000000000000000000000000"
// A list warns once for each number that does not fit: of 18 numbers, the 17th and 18th give two
// warnings. A number above 255 ends the compile with nothing sent, even when good numbers came
// before it.
const ByteListCase BYTE_LIST_CASES[] = {
    {"user_information: 72 105\n", "<set 7 4869" ZEROS12 "0000 -> 0>", 0},
    {"user_information: 48h 0x69\n", "<set 7 4869" ZEROS12 "0000 -> 0>", 0},
    {"user_information: 255 FFh 0\n", "<set 7 FFFF00" ZEROS12 "00 -> 0>", 0},
    {"user_information: 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18\n",
     "\nLine 1: Warning: User information too long - truncated to 16 bytes.\n"
     "\nLine 1: Warning: User information too long - truncated to 16 bytes.\n"
     "<set 7 0102030405060708090A0B0C0D0E0F10 -> 0>",
     0},
    {"user_information: 1 2 3 4 5\nuser_information: 9\n",
     "<set 7 0102030405"
     "0000000000000000000000"
     " -> 0><set 7 09" ZEROS12 "000000 -> 0>",
     0},
    {"user_information: 1 256 2\n", "\nLine 1: User information byte value exceeds 255 - 256.\n",
     1},
    {"user_information: 100h\n", "\nLine 1: User information byte value exceeds 255 - 256.\n", 1},
    // A comma is no separator: the lexer reports it, the list ends at its
    // first number, and the request goes out after that report.
    {"user_information: 1, 2\n",
     "\nLine 1: I don't know what \", 2\" means.<set 7 01" ZEROS12 "000000 -> 0>"
     "\nLine 1: Syntax error\n",
     0},
};
#undef ZEROS12

TEST(UserInformation, ByteLists) {
    for (const ByteListCase& c : BYTE_LIST_CASES) {
        SCOPED_TRACE(c.text);
        auto r = compileUserInfo(c.text);
        EXPECT_EQ(r.transcript, c.transcript);
        EXPECT_EQ(r.result, c.result);
    }
}

// Without support the bytes are not looked at: 300 gives no "exceeds 255" error and the long text
// no truncation warning. The unterminated string is still reported, ahead of the support warning,
// and the statements still count as valid.
TEST(UserInformation, WithoutSupportWarnsOncePerStatementSendsNothingAndCounts) {
    auto r = compileUserInfo(
        "user_information: 300 1 2\n"
        "user_information: \"a text far longer than sixteen bytes\"\n"
        "user_information: \"open\n",
        16, false);
    const std::string none = "Warning: User information not supported by this ROMBIOS version.";
    EXPECT_EQ(r.err, line1(none) + "\nLine 2: " + none + "\n" +
                         "\nLine 3: Warning: Unterminated user information string.\n" +
                         "\nLine 3: " + none + "\n");
    EXPECT_EQ(r.calls, Calls{});
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.validParametersFound, 1);
}

// The block takes as many bytes as the capacity, however short the list: one number needs 16, and
// 15 are left.
TEST(UserInformation, NoHeapForTheBlockIsOutOfMemory) {
    auto r = compileUserInfo("user_information: 1\n", 16, true, 15);
    EXPECT_EQ(r.err, line1("Out of memory."));
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.calls, Calls{});
}

// With no heap at all this must not run out of memory. The two numbers give two warnings and the
// string gives one, and both statements still send a request, which the recording ROM writes as
// "-" for no bytes.
TEST(UserInformation, CapacityZeroDropsEveryByteWithTheWarning) {
    auto r = compileUserInfo("user_information: 1 2\nuser_information: \"a\"\n", 0, true, 0);
    const std::string zero = "Warning: User information too long - truncated to 0 bytes.";
    EXPECT_EQ(r.transcript, line1(zero) + line1(zero) + "<set 7 - -> 0>" + "\nLine 2: " + zero +
                                "\n<set 7 - -> 0>");
    EXPECT_EQ(r.result, 0);
}

std::string hexOf(const std::string& bytes) {
    std::string hex;
    char pair[3];
    for (char c : bytes) {
        // The cast matters where char is signed: a byte from 80h up would be widened with leading
        // ones and print as FF after the cut to two digits. Capitals match the recording ROM's own
        // hex.
        std::snprintf(pair, sizeof pair, "%02X", uint8_t(c));
        hex += pair;
    }
    return hex;
}

// The ROM reads all `capacity` bytes at the address it is handed: the
// string goes in the string buffer while the capacity fits it (101 bytes),
// in a block of the capacity beyond, with zeros after the text either way.
TEST(UserInformation, StringReachesTheServiceWithZerosToTheCapacity) {
    const std::string hundred = std::string(50, 'a') + std::string(50, 'Z');
    struct Case {
        const char* label;
        std::string text;
        uint16_t capacity;
        std::size_t heap;
        std::string transcript;
        bool inStringBuffer;  // the last request's data: the string buffer
    } cases[] = {
        {"capacity 200", "user_information: \"" + hundred + "\"\n", 200, 500000,
         "<set 7 " + hexOf(hundred) + std::string(200, '0') + " -> 0>", false},
        {"capacity 102", "user_information: \"" + hundred + "\"\n", 102, 500000,
         "<set 7 " + hexOf(hundred) + "0000 -> 0>", false},
        {"capacity 101", "user_information: \"" + hundred + "\"\n", 101, 500000,
         "<set 7 " + hexOf(hundred) + "00 -> 0>", true},
        {"shorter after longer", "user_information: \"abcdefghij\"\nuser_information: \"xy\"\n", 16,
         500000,
         "<set 7 " + hexOf("abcdefghij") + std::string(12, '0') + " -> 0><set 7 7879" +
             std::string(28, '0') + " -> 0>",
         true},
        {"the block cleared after a byte list",
         "user_information: 1 2 3\nuser_information: \"a\"\n", 200, 500000,
         "<set 7 010203" + std::string(394, '0') + " -> 0><set 7 61" + std::string(398, '0') +
             " -> 0>",
         false},
        {"no heap for the block", "user_information: \"a\"\n", 200, 199, line1("Out of memory."),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto r = compileUserInfo(c.text, c.capacity, true, c.heap);
        EXPECT_EQ(r.transcript, c.transcript);
        if (r.setRequests.empty()) {
            EXPECT_EQ(r.result, 1);
            continue;
        }
        const uint8_t* data = r.setRequests.back().data();
        const rom::RealAddress sent{rom::getWord(data + rom::REQUEST_DATA_SEGMENT),
                                    rom::getWord(data + rom::REQUEST_DATA_OFFSET)};
        EXPECT_EQ(sent == r.stringBufferAddress, c.inStringBuffer)
            << sent.segment << ":" << sent.offset;
    }
}

// Where the setting keywords end the compile with a missing-value message, this one is recovered
// from: the next line is still sent and the result is 0.
TEST(UserInformation, AloneOnItsLineIsASyntaxErrorAndNothingIsSent) {
    auto r = compileUserInfo("user_information:\nusb_enable: on\n");
    EXPECT_EQ(r.err, line1("Syntax error"));
    EXPECT_EQ(r.calls, Calls{"set 13 1 -> 0"});
    EXPECT_EQ(r.result, 0);
}

}  // namespace
