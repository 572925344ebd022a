// The lexer against the reference model of its rules: the same tokens,
// values, line numbers, standard output, standard error and exit for
// generated setup files, random bytes and random runs of the language's
// pieces, each read in several sizes of file reads.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The benchmarks' generator of realistic setup files and its random numbers.
#include "bench/setup_text.h"
#include "setup/lexer_model.h"
#include "setup/lexer_run.h"

namespace {

using lexer_run::lex;
using lexer_run::Lexed;

void expectAsTheModel(const std::string& text, std::string_view what) {
    const Lexed model = lexer_model::lex(text);
    for (std::size_t chunk : {std::size_t(1), std::size_t(3), std::size_t(64), text.size()}) {
        const Lexed got = lex(text, chunk);
        SCOPED_TRACE(std::string(what) + " / reads of " + std::to_string(chunk));
        ASSERT_EQ(got.tokens, model.tokens) << text;
        ASSERT_EQ(got.out, model.out) << text;
        ASSERT_EQ(got.err, model.err) << text;
    }
}

// The generator's own random numbers, so that every run tries the same
// texts.
using bench::Random;

TEST(LexerModel, GeneratedSetupFiles) {
    for (uint64_t seed : {bench::SETUP_TEXT_SEED, uint64_t(1), uint64_t(2)}) {
        expectAsTheModel(bench::makeSetupText(1500, seed), "generated file");
    }
}

TEST(LexerModel, RandomBytes) {
    Random random{7};
    for (int n = 0; n < 300; ++n) {
        std::string text(random.below(400), '\0');
        for (char& c : text) {
            c = char(random.below(256));
        }
        expectAsTheModel(text, "random bytes");
    }
}

// The pieces of the language and their near misses: words in any case, cut
// short and run on, numbers in every form, strings with escapes, message
// lines, continued lines, bytes from 128 up, and runs around the token
// limit.
std::string randomPiece(Random& random) {
    static constexpr std::array<std::string_view, 40> PIECES{{"serial_console_enable:",
                                                              "Serial_Console_Baud:",
                                                              "LOCAL_COM_PORT_A:",
                                                              "local_com_port_b:",
                                                              "keyboard_lock:",
                                                              "keyboard_test:",
                                                              "local_lpt_port:",
                                                              "floppy_setup:",
                                                              "auto",
                                                              "none",
                                                              "a_only",
                                                              "video_memory_allocation:",
                                                              "video_enable:",
                                                              "usb_enable:",
                                                              "user_information:",
                                                              "ide_drive_check:",
                                                              "ide_drive_check_secondary:",
                                                              "master",
                                                              "master_and_slave",
                                                              "ide_boot_swap:",
                                                              "yes",
                                                              "no",
                                                              "On",
                                                              "off",
                                                              "primary",
                                                              "secondary",
                                                              "message:",
                                                              "usb_enable",
                                                              "serial_consol",
                                                              "nonex",
                                                              "master_x",
                                                              "ffh",
                                                              "0x3F8",
                                                              "3bch",
                                                              "0x",
                                                              "12ab",
                                                              "\"text \\x41\\101\\n\\\"q\\\"\"",
                                                              "\"open",
                                                              "\\ continued",
                                                              "\xe9"}};
    static constexpr std::array<std::string_view, 8> GLUE{
        {" ", "\t", "\f", "\n", "\n", ";", "\r", std::string_view("\0", 1)}};
    switch (random.below(8)) {
        case 0:
            return std::string(GLUE[random.below(GLUE.size())]);
        case 1:
            return std::to_string(random.next() >> random.below(64));
        case 2: {
            // A run of one character close to the token limit.
            static constexpr std::string_view RUN_CHARACTERS = " 9a;M_x\"";
            const char c = RUN_CHARACTERS[random.below(RUN_CHARACTERS.size())];
            std::string run(c == ';' ? ";" : c == 'M' ? "message:" : "");
            run.append(95 + random.below(10), c);
            if (random.below(2) == 0) {
                run.push_back('\n');
            }
            return run;
        }
        default:
            return std::string(PIECES[random.below(PIECES.size())]) +
                   std::string(GLUE[random.below(3)]);
    }
}

TEST(LexerModel, RandomRunsOfPieces) {
    Random random{11};
    for (int n = 0; n < 400; ++n) {
        std::string text;
        const std::size_t pieces = random.below(60);
        for (std::size_t i = 0; i < pieces; ++i) {
            text += randomPiece(random);
        }
        expectAsTheModel(text, "pieces");
    }
}

}  // namespace
