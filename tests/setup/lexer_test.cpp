// The setup-file lexer: the token stream, the line numbers and what reaches
// standard output and standard error for a table of small inputs, each read
// in several sizes of file reads so that every position meets a refill.
#include "setup/lexer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "setup/lexer_model.h"
#include "setup/lexer_run.h"

namespace {

using lexer_run::lex;
using lexer_run::Lexed;

struct Case {
    std::string input;
    std::string tokens;
    std::string out;
    std::string err;
};

// Every case must come out the same whatever the size of the file reads,
// so that each position meets a refill; the reference model of the rules
// must give it too.
void expectCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE("input: " + c.input);
        const Lexed model = lexer_model::lex(c.input);
        EXPECT_EQ(model.tokens, c.tokens) << "model";
        EXPECT_EQ(model.out, c.out) << "model";
        EXPECT_EQ(model.err, c.err) << "model";
        for (std::size_t chunk :
             {std::size_t(1), std::size_t(3), std::size_t(64), c.input.size()}) {
            const Lexed got = lex(c.input, chunk);
            SCOPED_TRACE("reads of " + std::to_string(chunk));
            EXPECT_EQ(got.tokens, c.tokens);
            EXPECT_EQ(got.out, c.out);
            EXPECT_EQ(got.err, c.err);
        }
    }
}

std::string repeat(std::size_t n, char c) {
    return std::string(n, c);
}

const std::string OVERFLOW = "yylex: Token buffer overflow\n";

TEST(Lexer, EveryKeywordAndValueWordInAnyCase) {
    std::vector<Case> cases;
    auto addWord = [&cases](setup::Token token, std::string_view text) {
        std::string upper(text);
        for (char& c : upper) {
            c = char(std::toupper(static_cast<unsigned char>(c)));
        }
        const std::string name(setup::tokenName(token));
        cases.push_back({std::string(text) + "\n" + upper + "\n",
                         name + "@1 NEWLINE@1 " + name + "@2 NEWLINE@2 END_OF_INPUT@3", "", ""});
    };
    for (const auto& s : setup::WORD_SPELLINGS) {
        addWord(s.token, s.text);
    }
    expectCases(cases);
}

TEST(Lexer, WordsTakeTheLongestMatch) {
    expectCases({
        {"USB_Enable: ON\n", "USB_ENABLE@1 ON@1 NEWLINE@1 END_OF_INPUT@2", "", ""},
        {"usb_enable:on", "USB_ENABLE@1 ON@1 END_OF_INPUT@1", "", ""},
        {"no none nonex\n", "NO@1 NONE@1 NONE@1 UNKNOWN_TEXT@1 END_OF_INPUT@2", "",
         "\nLine 1: I don't know what \"x\" means."},
        {"master_and_slave master_x\n", "MASTER_AND_SLAVE@1 MASTER@1 UNKNOWN_TEXT@1 END_OF_INPUT@2",
         "", "\nLine 1: I don't know what \"_x\" means."},
        {"ide_drive_check: ide_drive_check_secondary:\n",
         "IDE_DRIVE_CHECK@1 IDE_DRIVE_CHECK_SECONDARY@1 NEWLINE@1 END_OF_INPUT@2", "", ""},
        {"on\toff\fyes no\n", "ON@1 OFF@1 YES@1 NO@1 NEWLINE@1 END_OF_INPUT@2", "", ""},
        {"a_only auto\n", "A_ONLY@1 AUTO@1 NEWLINE@1 END_OF_INPUT@2", "", ""},
        // A keyword without its colon, or a keyword cut short, is unrecognised
        // from its first letter.
        {"usb_enable :\n", "UNKNOWN_TEXT@1 END_OF_INPUT@2", "",
         "\nLine 1: I don't know what \"usb_enable :\" means."},
        {"serial_consol\n", "UNKNOWN_TEXT@1 END_OF_INPUT@2", "",
         "\nLine 1: I don't know what \"serial_consol\" means."},
        {"usb_enable: maybe\n", "USB_ENABLE@1 UNKNOWN_TEXT@1 END_OF_INPUT@2", "",
         "\nLine 1: I don't know what \"maybe\" means."},
        {"usb_enable:", "USB_ENABLE@1 END_OF_INPUT@1", "", ""},
        {"", "END_OF_INPUT@1", "", ""},
        // A word that shares its first letter with a longer one, the longer
        // one's distinguishing byte standing where it would stand.
        {"non\nsecondary;abcdeE\nSECONDARY;ABCDEB\n",
         "NO@1 UNKNOWN_TEXT@1 SECONDARY@2 NEWLINE@2 SECONDARY@3 NEWLINE@3 END_OF_INPUT@4", "",
         "\nLine 1: I don't know what \"n\" means."},
        // Only letters match in either case: the bytes that differ from "_"
        // and ":" in the case bit alone (DEL and Ctrl-Z) are not them.
        {"a\x7Fonly\n", "UNKNOWN_TEXT@1 END_OF_INPUT@2", "",
         "\nLine 1: I don't know what \"a\x7Fonly\" means."},
        {"usb_enable\x1A on\n", "UNKNOWN_TEXT@1 END_OF_INPUT@2", "",
         "\nLine 1: I don't know what \"usb_enable\x1A on\" means."},
    });
}

TEST(Lexer, Numbers) {
    expectCases({
        {"12 0x3f8 3f8h 3F8H 0X3F8 ffh 0h 010 7\n",
         "NUMBER:12@1 NUMBER:1016@1 NUMBER:1016@1 NUMBER:1016@1 NUMBER:1016@1 NUMBER:255@1 "
         "NUMBER:0@1 NUMBER:10@1 NUMBER:7@1 NEWLINE@1 END_OF_INPUT@2",
         "", ""},
        {"0x\n", "NUMBER:0@1 UNKNOWN_TEXT@1 END_OF_INPUT@2", "",
         "\nLine 1: I don't know what \"x\" means."},
        {"12ab\n", "NUMBER:12@1 UNKNOWN_TEXT@1 END_OF_INPUT@2", "",
         "\nLine 1: I don't know what \"ab\" means."},
        {"0x1fh\n", "NUMBER:31@1 UNKNOWN_TEXT@1 END_OF_INPUT@2", "",
         "\nLine 1: I don't know what \"h\" means."},
        {"a\n", "UNKNOWN_TEXT@1 END_OF_INPUT@2", "", "\nLine 1: I don't know what \"a\" means."},
        {"ff\n", "UNKNOWN_TEXT@1 END_OF_INPUT@2", "", "\nLine 1: I don't know what \"ff\" means."},
        {"12", "NUMBER:12@1 END_OF_INPUT@1", "", ""},
        // Too large for 32 bits: the number saturates, it never wraps.
        {"4294967295 4294967296 0xffffffff 0x100000000 100000000h 99999999999999999999\n",
         "NUMBER:4294967295@1 NUMBER:4294967295@1 NUMBER:4294967295@1 NUMBER:4294967295@1 "
         "NUMBER:4294967295@1 NUMBER:4294967295@1 NEWLINE@1 END_OF_INPUT@2",
         "", ""},
    });
}

TEST(Lexer, CommentsBlanksAndContinuedLines) {
    expectCases({
        {"   \t\f ; only a comment\n;\n", "NEWLINE@1 NEWLINE@2 END_OF_INPUT@3", "", ""},
        {"user_information: 1 2 \\ note\n3\n",
         "USER_INFORMATION@1 NUMBER:1@1 NUMBER:2@1 NUMBER:3@2 NEWLINE@2 END_OF_INPUT@3", "", ""},
        {"usb_enable:\\\n\\\non\n", "USB_ENABLE@1 ON@3 NEWLINE@3 END_OF_INPUT@4", "", ""},
        // Without its line feed a backslash is no continued line.
        {"on \\ note", "ON@1 END_OF_INPUT@1", "", "\nLine 1: I don't know what \"\\ note"},
        {"\n\nxyz\n", "NEWLINE@1 NEWLINE@2 UNKNOWN_TEXT@3 END_OF_INPUT@4", "",
         "\nLine 3: I don't know what \"xyz\" means."},
        // Unrecognised text is echoed as folded; a carriage return that reaches
        // the lexer is unrecognised.
        {"XyZ\n", "UNKNOWN_TEXT@1 END_OF_INPUT@2", "",
         "\nLine 1: I don't know what \"xyz\" means."},
        {"on\r\n", "ON@1 UNKNOWN_TEXT@1 END_OF_INPUT@2", "",
         "\nLine 1: I don't know what \"\r\" means."},
        {"xyz", "END_OF_INPUT@1", "", "\nLine 1: I don't know what \"xyz"},
    });
}

TEST(Lexer, MessageLines) {
    expectCases({
        {"message: Hello World\nusb_enable: on\n", "USB_ENABLE@2 ON@2 NEWLINE@2 END_OF_INPUT@3",
         "\n Hello World", ""},
        {"MESSAGE:Keep \"CaSe\" ; \\\n", "END_OF_INPUT@2", "\nKeep \"CaSe\" ; \\", ""},
        // Its line feed gives no token: the next line continues the statement.
        {"usb_enable: message: Hi\non\n", "USB_ENABLE@1 ON@2 NEWLINE@2 END_OF_INPUT@3", "\n Hi",
         ""},
        {"message:", "END_OF_INPUT@1", "\n", ""},
        {"message\n", "UNKNOWN_TEXT@1 END_OF_INPUT@2", "",
         "\nLine 1: I don't know what \"message\" means."},
    });
}

TEST(Lexer, BytesFrom128UpAreCopiedToStandardOutput) {
    expectCases({
        // The byte ends the comment; the rest of its line is ordinary input.
        {"; caf\xe9 maybe\n", "UNKNOWN_TEXT@1 END_OF_INPUT@2", "\xe9",
         "\nLine 1: I don't know what \"maybe\" means."},
        {"on\xe9off\xff\n", "ON@1 OFF@1 NEWLINE@1 END_OF_INPUT@2", "\xe9\xff", ""},
        {"message: a\xe9"
         "Bc\n",
         "END_OF_INPUT@2",
         "\n a\xe9"
         "Bc",
         ""},
        {"xy\x80z\n", "UNKNOWN_TEXT@1 END_OF_INPUT@2", "\x80",
         "\nLine 1: I don't know what \"xyz\" means."},
        // A continued line broken by the byte: its backslash is unrecognised.
        {"\\ a\xe9"
         "b\n",
         "UNKNOWN_TEXT@1 END_OF_INPUT@2", "\xe9", "\nLine 1: I don't know what \"\\ ab\" means."},
        // Inside a string the byte is the string's.
        {"\"\xe9\"\n", "STRING\"\\xe9\"@1 NEWLINE@1 END_OF_INPUT@2", "", ""},
    });
}

TEST(Lexer, QuotedStrings) {
    expectCases({
        {"\"MiXed Case\"\n", "STRING\"MiXed Case\"@1 NEWLINE@1 END_OF_INPUT@2", "", ""},
        {"\"A\\x41\\101\\n\"", "STRING\"AAA\\x0a\"@1 END_OF_INPUT@1", "", ""},
        {"\"\\x414|\\x4142|\\1234|\\xg|\\18|\\x4\"",
         "STRING\"\\x14|\\x142|S4|xg|\\x018|\\x04\"@1 END_OF_INPUT@1", "", ""},
        {"\"\\a\\b\\f\\n\\r\\t\\v\\?\\\"\\'\\\\\\N\"",
         "STRING\"\\x07\\x08\\x0c\\x0a\\x0d\\x09\\x0b?\"'\\x5cN\"@1 END_OF_INPUT@1", "", ""},
        {"\"abc\nx\"", "UNTERMINATED_STRING\"abc\"@1 NEWLINE@1 END_OF_INPUT@2", "",
         "\nLine 2: I don't know what \"x\""},
        {"\"abc", "EOF_IN_STRING\"abc\"@1 END_OF_INPUT@1", "", ""},
        {"\"ab\\", "EOF_IN_STRING\"ab\"@1 END_OF_INPUT@1", "", ""},
        {"\"\\x4", "EOF_IN_STRING\"\\x04\"@1 END_OF_INPUT@1", "", ""},
        // A backslash and line feed vanish; the character after them is the
        // string's even when it is a quote; a second line feed there ends it.
        {"\"ab\\\ncd\"\n", "STRING\"abcd\"@2 NEWLINE@2 END_OF_INPUT@3", "", ""},
        {"\"ab\\\n\"cd\"", "STRING\"ab\"cd\"@2 END_OF_INPUT@2", "", ""},
        {"\"ab\\\n\nok", "UNTERMINATED_STRING\"ab\"@2 NEWLINE@2 END_OF_INPUT@3", "",
         "\nLine 3: unterminated string\n\nLine 3: I don't know what \"ok"},
        // A 0 byte ends the string after its report; an escaped one is stored.
        {std::string("\"ab\0cd\"\n", 8),
         "UNTERMINATED_STRING\"ab\"@1 UNKNOWN_TEXT@1 END_OF_INPUT@2", "",
         "\nLine 1: unterminated string\n\nLine 1: I don't know what \"cd\"\" means."},
        {std::string("\"a\\\0b\"", 6), "STRING\"a\\x00b\"@1 END_OF_INPUT@1", "", ""},
    });
}

TEST(Lexer, StringOfMoreThan100CharactersKeepsTheFirst100AndReportsOnce) {
    expectCases({
        {"\"" + repeat(100, 'a') + "\"\n",
         "STRING\"" + repeat(100, 'a') + "\"@1 NEWLINE@1 END_OF_INPUT@2", "", ""},
        {"\"" + repeat(100, 'a') + "bcd\\\nef\"\n",
         "STRING\"" + repeat(100, 'a') + "\"@2 NEWLINE@2 END_OF_INPUT@3", "",
         "\nLine 1: String too long - truncated to 100 characters.\n"},
    });
}

// A match may take 100 characters, the token's and those read ahead of it;
// taking a 101st ends the run.
TEST(Lexer, TokenBufferHoldsOneHundredCharacters) {
    expectCases({
        {";" + repeat(98, 'c') + "\n", "NEWLINE@1 END_OF_INPUT@2", "", ""},
        {";" + repeat(99, 'c') + "\n", "exit:1", "", OVERFLOW},
        {";" + repeat(98, 'c'), "END_OF_INPUT@1", "", ""},
        // The end of the input after a 100th character overflows all the same:
        // the comment could still go on.
        {";" + repeat(99, 'c'), "exit:1", "", OVERFLOW},
        {"on ;" + repeat(99, 'c'), "ON@1 exit:1", "", OVERFLOW},
        {repeat(99, ' ') + "on", "ON@1 END_OF_INPUT@1", "", ""},
        {repeat(100, ' ') + "on", "exit:1", "", OVERFLOW},
        {"on\\" + repeat(98, 'c') + "\noff", "ON@1 OFF@2 END_OF_INPUT@2", "", ""},
        {"on\\" + repeat(99, 'c') + "\noff", "ON@1 exit:1", "", OVERFLOW},
        {"message:" + repeat(99, 'M') + "\n", "END_OF_INPUT@2", "\n" + repeat(99, 'M'), ""},
        {"message:" + repeat(100, 'M') + "\n", "exit:1", "\n", OVERFLOW},
        {"x" + repeat(99, 'y') + "\n", "UNKNOWN_TEXT@1 END_OF_INPUT@2", "",
         "\nLine 1: I don't know what \"x" + repeat(99, 'y') + "\" means."},
        {"x" + repeat(100, 'y') + "\n", "exit:1", "", "\nLine 1: I don't know what \"x" + OVERFLOW},
        {repeat(99, '9') + "\n", "NUMBER:4294967295@1 NEWLINE@1 END_OF_INPUT@2", "", ""},
        {repeat(100, '9') + "\n", "exit:1", "", OVERFLOW},
        // Hex digits without their "h" still extend a number: a long word of
        // them overflows.
        {repeat(100, 'a') + "\n", "exit:1", "", OVERFLOW},
        // The limit counts each run between bytes of 128 and up.
        {"message:" + repeat(60, 'm') + "\xe9" + repeat(60, 'n') + "\n", "END_OF_INPUT@2",
         "\n" + repeat(60, 'm') + "\xe9" + repeat(60, 'n'), ""},
    });
}

// Lines that straddle the lexer's file blocks at every offset.
TEST(Lexer, LongFileAcrossBlocks) {
    std::string text;
    std::string expected;
    int line = 1;
    for (int i = 0; line < 6000; ++i, ++line) {
        const std::string n = std::to_string(i);
        switch (i % 3) {
            case 0:
                text +=
                    "Serial_Console_Baud: " + n + " ; " + repeat(std::size_t(i % 37), '-') + "\n";
                expected += "SERIAL_CONSOLE_BAUD@" + std::to_string(line) + " NUMBER:" + n + "@" +
                            std::to_string(line) + " NEWLINE@" + std::to_string(line) + " ";
                break;
            case 1:
                text += "usb_enable: \\ go on\n  on\n";
                expected += "USB_ENABLE@" + std::to_string(line) + " ON@" +
                            std::to_string(line + 1) + " NEWLINE@" + std::to_string(line + 1) + " ";
                ++line;
                break;
            default:
                text += "message: " + n + "\n";
                break;
        }
    }
    expected += "END_OF_INPUT@" + std::to_string(line);
    for (std::size_t chunk : {std::size_t(4096), std::size_t(100000), std::size_t(1000003)}) {
        const Lexed got = lex(text, chunk);
        EXPECT_EQ(got.tokens, expected);
        EXPECT_EQ(got.err, "");
    }
}

}  // namespace
