// Damaged and hostile input through the real programs: setup files, image
// files and card files that no user should have to think about. Each row is
// one run in a fresh folder on a factory card (with what the row prepares):
// what the user sees, the exit code, and that the card holds afterwards
// exactly what it held before, apart from what the row says the run changes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "card/card_file.h"
#include "card/card_state.h"
#include "card_checks.h"
#include "flash/expected_texts.h"
#include "rom/little_endian.h"
#include "setup/expected_texts.h"

namespace hardening {
namespace {

namespace fs = std::filesystem;

// What BRENDAX and ZIRL print around the part that a row is about.
const std::string BANNER = expected::BANNER;
const std::string LOADING = expected::BANNER + expected::LOADING;
const std::string STORED = "\n" + expected::STORED;
const std::string NOT_RECORDED = expected::NOT_RECORDED;
const std::string NO_VALID = "\n\n\aNo valid parameters found - setup unchanged.\n";
const std::string ZIRL_BANNER = flash_test::BANNER;
const std::string QUESTION = flash_test::PROMPT;

using Prepare = std::function<void(const TempFolder&)>;
using Change = std::function<void(card::CardState&)>;

struct Row {
    std::string name;
    Prepare prepare;  // beside the factory card; may replace the card file
    Launch launch;    // which program, with what words and console input
    std::string out;
    std::string err;
    int exitCode;
    Change change = nullptr;      // what the run changes on the card; none when null
    bool damagedCard = false;     // a card that no run may change: its file's bytes must stay
    Prepare alsoHolds = nullptr;  // a further check of the folder afterwards
};

std::string repeat(const std::string& text, std::size_t times) {
    std::string s;
    s.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        s += text;
    }
    return s;
}

// Digits 0 to 9 over and over, `n` of them.
std::string digits(std::size_t n) {
    std::string s(n, '0');
    for (std::size_t i = 0; i < n; ++i) {
        s[i] = char('0' + i % 10);
    }
    return s;
}

std::vector<uint8_t> bytesOf(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

Prepare file(const std::string& name, const std::string& bytes) {
    return [=](const TempFolder& f) { writeFile(f / name, bytes); };
}

Prepare both(Prepare a, Prepare b) {
    return [=](const TempFolder& f) {
        a(f);
        b(f);
    };
}

Prepare cardsimSet(const std::string& assignment) {
    return [=](const TempFolder& f) { cardsim(f, {"set", assignment}); };
}

Change recorded(uint8_t item, uint16_t value) {
    return [=](card::CardState& c) { c.recorded.values[item] = value; };
}

Change all(std::vector<Change> changes) {
    return [=](card::CardState& c) {
        for (const Change& change : changes) {
            change(c);
        }
    };
}

Change recordedUserInfo(const std::string& text) {
    return [=](card::CardState& c) {
        std::fill(c.recorded.userInfo.begin(), c.recorded.userInfo.end(), 0);
        std::copy(text.begin(), text.end(), c.recorded.userInfo.begin());
    };
}

Launch brendax(std::vector<std::string> args) {
    Launch launch;
    launch.program = BRENDAX_PATH;
    launch.args = std::move(args);
    return launch;
}
Launch zirl(std::vector<std::string> args, std::string answer) {
    Launch launch;
    launch.program = ZIRL_PATH;
    launch.args = std::move(args);
    launch.input = std::move(answer);
    return launch;
}

// BRENDAX compiling `text` from s.set, without the question.
Row setupFile(std::string name, std::string text, std::string out, std::string err, int code,
              Change change = nullptr, Prepare more = nullptr) {
    Prepare prepare = file("s.set", text);
    if (more) {
        prepare = both(more, prepare);
    }
    return Row{std::move(name), prepare, brendax({"/q", "s.set"}), std::move(out),
               std::move(err),  code,    std::move(change)};
}

std::vector<Row> setupFileRows() {
    std::vector<Row> rows = {
        // A NUL byte is a character that no rule takes: the rest of its line
        // is unrecognised text, and the statement before it is not complete.
        setupFile("nul_byte", std::string("usb_enable: off\0video_enable: off\n", 34), LOADING,
                  std::string("\nLine 1: I don't know what \"\0video_enable: off\" means.\n"
                              "Line 1: Syntax error\n",
                              76) +
                      NO_VALID,
                  12),
        // In a string, a NUL byte ends it as unterminated; what follows on the
        // line is unrecognised text, and the information sent stays sent.
        setupFile("nul_byte_in_string",
                  std::string("user_information: \"ab\0cd\"\nusb_enable: off\n", 42),
                  LOADING + STORED,
                  "\nLine 1: unterminated string\n"
                  "\nLine 1: Warning: Unterminated user information string.\n"
                  "\nLine 1: I don't know what \"cd\"\" means.\nLine 1: Syntax error\n",
                  0, all({recordedUserInfo("ab"), recorded(13, 0)})),
        // Bytes 80h to FFh go to standard output as they are and end no statement.
        setupFile("bytes_80h_to_ffh", "usb_enable: off\n\x80\xff video_enable: off\n",
                  LOADING + "\x80\xff" + STORED, "", 0, all({recorded(13, 0), recorded(12, 0)})),
        // A carriage return on its own is dropped with the rest of the DOS text's
        // returns, so the two lines run together.
        setupFile("lone_carriage_return", "usb_enable: off\rvideo_enable: off\n", LOADING + STORED,
                  "\nLine 1: Syntax error\n", 0, all({recorded(13, 0), recorded(12, 0)})),
        // Ctrl-Z ends the text in the middle of a value word.
        setupFile(
            "ctrl_z_mid_line",
            "usb_enable: of\x1a"
            "f\nvideo_enable: off\n",
            LOADING,
            "\nLine 1: I don't know what \"of\nLine 1: Missing USB xable setting.\n" + NOT_RECORDED,
            12),
        setupFile("one_megabyte_line", std::string(1 << 20, 'a') + "\n", LOADING,
                  "yylex: Token buffer overflow\n", 1),
        setupFile("ten_thousand_statements", repeat("usb_enable: off\nvideo_enable: off\n", 5000),
                  LOADING + STORED, "", 0, all({recorded(13, 0), recorded(12, 0)})),
        setupFile("deep_backslash_continuations",
                  "usb_enable:" + repeat(" \\ continued\n", 100000) + "off\n", LOADING + STORED, "",
                  0, recorded(13, 0)),
    };

    // Text from the command line is printed as it is, never taken as a format.
    rows.push_back(Row{"file_name_with_format_directives", nullptr, brendax({"/q", "%s%n%x"}),
                       BANNER, "\n\aUnable to open setup file: %s%n%x\n", 12});
    rows.push_back(Row{"switch_with_format_directives", nullptr, brendax({"/%n"}), BANNER,
                       "\n\aInvalid switch: /%n\n", 10});
    // A setup file that is not a readable regular file is not opened (a FIFO
    // without a writer must not hang the run).
    const std::vector<std::pair<std::string, Prepare>> notFiles = {
        {"setup_file_is_a_directory",
         [](const TempFolder& f) { fs::create_directory(f / "s.set"); }},
        {"setup_file_is_a_fifo",
         [](const TempFolder& f) { ::mkfifo((f / "s.set").c_str(), 0644); }},
        {"setup_file_is_unreadable",
         [](const TempFolder& f) {
             writeFile(f / "s.set", "usb_enable: off\n");
             ::chmod((f / "s.set").c_str(), 0);
         }},
    };
    for (const auto& [name, prepare] : notFiles) {
        Row row{name,
                prepare,
                brendax({"/q", "s.set"}),
                BANNER,
                "\n\aUnable to open setup file: s.set\n",
                12};
        row.launch.asNobody = true;
        rows.push_back(row);
    }

    // Every keyword without its value, at the end of its line.
    const std::vector<std::pair<std::string, std::string>> keywords = {
        {"serial_console_enable:", "Missing serial console xable setting."},
        {"serial_console_baud:", "Missing baud rate."},
        {"local_com_port_a:", "Missing COM port location selector."},
        {"local_com_port_b:", "Missing COM port location selector."},
        {"keyboard_lock:", "Missing keyboard lock setting."},
        {"keyboard_test:", "Missing keyboard test xable setting."},
        {"local_lpt_port:", "Missing LPT port location selector."},
        {"floppy_setup:", "Missing floppy disk drive detection xable setting."},
        {"video_memory_allocation:", "Missing video memory size."},
        {"video_enable:", "Missing video xable setting."},
        {"usb_enable:", "Missing USB xable setting."},
        {"ide_drive_check:", "Missing primary IDE drive check xable setting."},
        {"ide_drive_check_secondary:", "Missing secondary IDE drive check xable setting."},
        {"ide_boot_swap:", "Missing boot device swap setting."},
    };
    for (const auto& [keyword, message] : keywords) {
        rows.push_back(setupFile("no_value_" + keyword.substr(0, keyword.size() - 1),
                                 "usb_enable: off\n" + keyword + "\n", LOADING,
                                 "\nLine 2: " + message + "\n" + NOT_RECORDED, 12));
    }
    // The user information has no missing-value message: a syntax error.
    rows.push_back(setupFile("no_value_user_information", "user_information:\n", LOADING,
                             "\nLine 1: Syntax error\n" + NO_VALID, 12));

    // Strings around the 100 characters of the string buffer, on a card that
    // keeps 200 bytes of user information: up to 100 characters go to the
    // card whole, a longer one is cut to 100 and says so.
    const Prepare capacity200 = cardsimSet("userinfo=200");
    for (std::size_t n : {99, 100}) {
        rows.push_back(setupFile("string_of_" + std::to_string(n),
                                 "user_information: \"" + digits(n) + "\"\n", LOADING + STORED, "",
                                 0, recordedUserInfo(digits(n)), capacity200));
    }
    for (std::size_t n : {101, 10000}) {
        rows.push_back(setupFile("string_of_" + std::to_string(n),
                                 "user_information: \"" + digits(n) + "\"\n", LOADING + STORED,
                                 "\nLine 1: String too long - truncated to 100 characters.\n", 0,
                                 recordedUserInfo(digits(100)), capacity200));
    }
    return rows;
}

// ZIRL writing the file img at `segment`:0000, with `answer` typed at its question.
Row image(std::string name, Prepare prepare, std::string segment, std::string answer,
          std::string out, int code, Change change = nullptr, bool asNobody = false) {
    Launch launch = zirl({segment, "0", "img"}, std::move(answer));
    launch.asNobody = asNobody;
    return Row{std::move(name),  std::move(prepare), launch, std::move(out), "", code,
               std::move(change)};
}

std::string summary(const std::string& start, const std::string& size, const std::string& sum) {
    return "\nStart address is " + start + "H\nFile size is " + size +
           "H bytes\nFile checksum is " + sum + "H\n";
}

std::string progress(int kilobytes) {
    std::string s;
    for (int k = 8; k <= kilobytes; k += 8) {
        s += "\rReading File: " + std::to_string(k) + "K   ";
    }
    return s;
}

// A page of bytes 00h to 7Fh.
std::string countingPage() {
    std::string page(128, '\0');
    for (int i = 0; i < 128; ++i) {
        page[std::size_t(i)] = char(i);
    }
    return page;
}

std::vector<Row> imageFileRows() {
    const std::string page = countingPage();
    return {
        // An empty image passes every check; a yes writes no page, and the
        // operator's reset after the completion signal ends the run.
        image("image_of_0_bytes", file("img", ""), "F000", "y\n",
              ZIRL_BANNER + summary("F0000", "00000", "00000000") + QUESTION, 0),
        image("image_of_127_bytes", file("img", std::string(127, 'x')), "F000", "y\n",
              ZIRL_BANNER + "\n\aFile is not a multiple of 128 bytes... aborting\n", 2),
        image("image_of_128_bytes", file("img", page), "F000", "y\n",
              ZIRL_BANNER + summary("F0000", "00080", "00001FC0") + QUESTION, 0,
              [page](card::CardState& c) {
                  std::copy(page.begin(), page.end(), c.chip.contents.begin() + 0x10000);
              }),
        image("image_of_131072_bytes_declined", file("img", std::string(131072, '\x01')), "E000",
              "n\n", ZIRL_BANNER + progress(128) + summary("E0000", "20000", "00020000") + QUESTION,
              2),
        image("image_of_131073_bytes", file("img", std::string(131073, '\x01')), "E000", "y\n",
              ZIRL_BANNER + "\n\aThis version of ZIRL only works with 128K or smaller BIOSs\n", 2),
        Row{"image_name_with_format_directives", nullptr, zirl({"F000", "0", "%n%s%s"}, "y\n"),
            ZIRL_BANNER + "\n\a%n%s%s not found... \n", "", 2},
        image(
            "image_is_a_directory", [](const TempFolder& f) { fs::create_directory(f / "img"); },
            "F000", "y\n", ZIRL_BANNER + "\n\aimg not found... \n", 2),
        // Opening a FIFO must not wait for a writer that never comes.
        image(
            "image_is_a_fifo", [](const TempFolder& f) { ::mkfifo((f / "img").c_str(), 0644); },
            "F000", "y\n", ZIRL_BANNER + "\n\aimg not found... \n", 2),
        image(
            "image_is_unreadable",
            [page](const TempFolder& f) {
                writeFile(f / "img", page);
                ::chmod((f / "img").c_str(), 0);
            },
            "F000", "y\n", ZIRL_BANNER + "\n\aimg not found... \n", 2, nullptr, true),
    };
}

// The card file's sections, as offsets of their starts, from its table.
std::vector<std::size_t> sectionStarts(const std::vector<uint8_t>& bytes) {
    std::vector<std::size_t> starts;
    std::size_t at = 20;
    while (at + 6 <= bytes.size()) {
        starts.push_back(at);
        uint32_t n = rom::getDword(&bytes[at + 2]);
        at += 6 + n;
    }
    return starts;
}

void putU32(std::string& bytes, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + std::size_t(i)] = char(v >> (8 * i));
    }
}

// The factory card file with `edit` made to its bytes.
Prepare editCard(std::function<void(std::string&)> edit) {
    return [=](const TempFolder& f) {
        std::string bytes = cardBytes(f);
        edit(bytes);
        writeFile(f / card::CARD_FILE_NAME, bytes);
    };
}

Row damagedCard(std::string name, Prepare prepare, std::string problem) {
    return Row{std::move(name),
               std::move(prepare),
               brendax({"/d", "/q"}),
               "",
               "7q24.card: " + problem + "\n",
               69,
               nullptr,
               true};
}

std::vector<Row> cardFileRows() {
    const std::vector<uint8_t> factory = card::encodeCard(card::factoryCard());
    const std::size_t size = factory.size();
    const std::string whole = std::to_string(size);
    std::vector<Row> rows;

    // Truncated at every section boundary: before each section, and between
    // each section's header and its payload.
    std::vector<std::size_t> cuts = {0, 8};
    for (std::size_t start : sectionStarts(factory)) {
        cuts.push_back(start);
        cuts.push_back(start + 6);
    }
    for (std::size_t cut : cuts) {
        std::string problem = cut < 20 ? "not a card file (wrong magic)"
                                       : "wrong length (" + std::to_string(cut) +
                                             " bytes, the header says " + whole + ")";
        rows.push_back(damagedCard("card_truncated_at_" + std::to_string(cut),
                                   editCard([cut](std::string& b) { b.resize(cut); }), problem));
    }

    // One byte flipped: in the magic, the version, the length, the checksum,
    // the chip's contents and the last section.
    const uint32_t flippedLength = uint32_t(size) ^ 0xFF;
    const std::vector<std::pair<std::size_t, std::string>> flips = {
        {0, "not a card file (wrong magic)"},
        {8, "unknown card file version 254"},
        {12, "wrong length (" + whole + " bytes, the header says " + std::to_string(flippedLength) +
                 ")"},
        {16, "bad checksum"},
        {20 + 6 + 1000, "bad checksum"},
        {size - 1, "bad checksum"},
    };
    for (const auto& [at, problem] : flips) {
        rows.push_back(damagedCard(
            "card_byte_flipped_at_" + std::to_string(at),
            editCard([at = at](std::string& b) { b[at] = char(b[at] ^ 0xFF); }), problem));
    }

    rows.push_back(
        damagedCard("card_of_a_future_version", editCard([](std::string& b) {
                        putU32(b, 8, card::CARD_FORMAT_VERSION + 1);
                        putU32(b, 16, 0);
                        putU32(b, 16, card::crc32(bytesOf(b).data(), b.size()));
                    }),
                    "unknown card file version " + std::to_string(card::CARD_FORMAT_VERSION + 1)));
    rows.push_back(damagedCard("card_of_65_megabytes",
                               editCard([](std::string& b) { b.resize(65 << 20); }),
                               "wrong length (68157440 bytes)"));
    rows.push_back(damagedCard(
        "card_lock_is_a_folder",
        [](const TempFolder& f) {
            fs::remove(f / card::CARD_LOCK_NAME);
            fs::create_directory(f / card::CARD_LOCK_NAME);
        },
        "the lock file cannot be opened: Is a directory"));
    rows.push_back(damagedCard(
        "card_is_a_folder",
        [](const TempFolder& f) {
            fs::remove(f / card::CARD_FILE_NAME);
            fs::create_directory(f / card::CARD_FILE_NAME);
        },
        "not a regular file"));
    // A read-only card is a write-protected one: no program may change it,
    // and cardsim may not either.
    const Prepare readOnly = [](const TempFolder& f) {
        ::chmod((f / card::CARD_FILE_NAME).c_str(), 0444);
    };
    const Prepare staysReadOnly = [](const TempFolder& f) {
        EXPECT_EQ(fs::status(f / card::CARD_FILE_NAME).permissions(),
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    };
    rows.push_back(damagedCard("card_is_read_only", readOnly, "the card file is read-only"));
    rows.back().alsoHolds = staysReadOnly;
    rows.push_back(
        damagedCard("card_is_read_only_for_zirl", readOnly, "the card file is read-only"));
    rows.back().launch = zirl({"F000", "0", "img"}, "y\n");
    rows.push_back(
        damagedCard("card_is_read_only_for_cardsim_set", readOnly, "the card file is read-only"));
    rows.back().launch.program = CARDSIM_PATH;
    rows.back().launch.args = {"set", "trace=on"};
    rows.back().exitCode = 74;
    rows.back().alsoHolds = staysReadOnly;
    // A card reached through a symbolic link is read and saved where the
    // link points; the link stays.
    rows.push_back(Row{"card_is_a_symlink",
                       both(
                           [](const TempFolder& f) {
                               fs::create_directory(f / "cards");
                               fs::rename(f / card::CARD_FILE_NAME, f / "cards/bench.card");
                               fs::create_symlink("cards/bench.card", f / card::CARD_FILE_NAME);
                           },
                           file("s.set", "usb_enable: off\n")),
                       brendax({"/q", "s.set"}), LOADING + STORED, "", 0, recorded(13, 0), false,
                       [](const TempFolder& f) {
                           EXPECT_TRUE(fs::is_symlink(f / card::CARD_FILE_NAME));
                           EXPECT_EQ(fs::read_symlink(f / card::CARD_FILE_NAME),
                                     "cards/bench.card");
                       }});
    Row unreadable = damagedCard(
        "card_is_unreadable",
        [](const TempFolder& f) { ::chmod((f / card::CARD_FILE_NAME).c_str(), 0); },
        "cannot be opened: Permission denied");
    unreadable.launch.asNobody = true;
    rows.push_back(unreadable);
    return rows;
}

std::vector<Row> allRows() {
    std::vector<Row> rows = setupFileRows();
    for (auto more : {imageFileRows(), cardFileRows()}) {
        rows.insert(rows.end(), more.begin(), more.end());
    }
    return rows;
}

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

class BadInput : public EachBuild<std::tuple<ProgramBuild, Row>> {};

TEST_P(BadInput, TellsTheUserAndChangesNothingElse) {
    const Row& row = std::get<1>(GetParam());
    TempFolder folder;
    if (row.launch.asNobody) {
        openToEveryone(folder);
    }
    ASSERT_EQ(cardsim(folder, {"init"}, row.launch.asNobody).exitCode, 0);
    if (row.prepare) {
        row.prepare(folder);
    }
    const std::string bytesBefore = cardBytes(folder);
    const std::optional<card::CardState> before = cardState(folder);
    if (!row.damagedCard) {
        ASSERT_TRUE(before.has_value());
    }

    const Outcome o = run(folder, onBuild(build(), row.launch));

    EXPECT_EQ(o.out, row.out);
    EXPECT_EQ(o.err, row.err);
    EXPECT_EQ(o.exitCode, row.exitCode);
    if (row.damagedCard) {
        EXPECT_EQ(cardBytes(folder), bytesBefore);
    } else {
        card::CardState expected = *before;
        if (row.change) {
            row.change(expected);
        }
        const std::optional<card::CardState> after = cardState(folder);
        ASSERT_TRUE(after.has_value());
        EXPECT_TRUE(*after == expected);
        EXPECT_EQ(after->recorded.values, expected.recorded.values);
        EXPECT_EQ(after->recorded.userInfo, expected.recorded.userInfo);
    }
    if (row.alsoHolds) {
        row.alsoHolds(folder);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, BadInput,
                         ::testing::Combine(::testing::ValuesIn(BUILDS),
                                            ::testing::ValuesIn(allRows())),
                         buildAndCaseName<Row>);

// A checkout that nobody may enter (a clone in root's home folder, mode 700):
// the programs run from a folder of that mode, and a row that runs as nobody
// gives what it gives from anywhere else.
class ProgramsInAClosedFolder : public EachBuild<ProgramBuild> {};
INSTANTIATE_TEST_SUITE_P(Builds, ProgramsInAClosedFolder, ::testing::ValuesIn(BUILDS), buildName);

TEST_P(ProgramsInAClosedFolder, ARowRunAsNobodyGivesTheSameResult) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the tests run as nobody only when they run as root";
    }
    TempFolder closed;
    ASSERT_EQ(::chmod(closed.path.c_str(), 0700), 0);
    auto placed = [&](const char* program) {
        const fs::path to = closed / fs::path(program).filename().string();
        fs::copy_file(program, to);
        return to.string();
    };
    Launch brendax;
    brendax.program = placed(BRENDAX_PATH);
    brendax.args = {"/q", "s.set"};
    if (build().realMode) {
        brendax.program = placed(CARDRUN_PATH);
        brendax.args.insert(brendax.args.begin(), {"--check-segments", placed(BRENDAX_EXE_PATH)});
    }
    brendax.asNobody = true;
    Launch init;
    init.program = placed(CARDSIM_PATH);
    init.args = {"init"};
    init.asNobody = true;

    TempFolder folder;
    openToEveryone(folder);
    ASSERT_EQ(run(folder, init).exitCode, 0);
    writeFile(folder / "s.set", "usb_enable: off\n");
    ::chmod((folder / "s.set").c_str(), 0);
    const Outcome o = run(folder, brendax);
    EXPECT_EQ(o.out, BANNER);
    EXPECT_EQ(o.err, "\n\aUnable to open setup file: s.set\n");
    EXPECT_EQ(o.exitCode, 12);
}

// Where a process stands in one of its open files.
long long filePosition(pid_t pid, int fd) {
    const std::string info =
        readFile("/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(fd));
    const std::size_t at = info.find("pos:");
    return at == std::string::npos ? -1 : std::stoll(info.substr(at + 4));
}

class BadInputImage : public EachBuild<ProgramBuild> {};
INSTANTIATE_TEST_SUITE_P(Builds, BadInputImage, ::testing::ValuesIn(BUILDS), buildName);

TEST_P(BadInputImage, AFileThatShrinksWhileItIsReadGivesWhatWasReadAndChangesNothing) {
    TempFolder folder;
    ASSERT_EQ(cardsim(folder, {"init"}).exitCode, 0);
    std::string bytes(65536, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = char(i % 251);
    }
    writeFile(folder / "img", bytes);
    const card::CardState before = *cardState(folder);
    const fs::path image = fs::canonical(folder / "img");

    // The file is cut to 20 000 bytes once ZIRL has read its first 8 KB,
    // long after it took the size: 156 whole records are left to read.
    Launch launch = onBuild(build(), zirl({"E000", "0", "img"}, "n\n"));
    launch.traced = true;
    Child child(folder, launch);
    bool shrunk = false;
    const Outcome o = child.traceReads([&](pid_t pid, int fd) {
        std::error_code ignored;
        if (!shrunk &&
            fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd),
                             ignored) == image &&
            filePosition(pid, fd) >= 8192) {
            fs::resize_file(image, 20000);
            shrunk = true;
        }
    });
    ASSERT_TRUE(shrunk) << "the image was never read past its first 8 KB";

    uint32_t sum = 0;
    for (std::size_t i = 0; i < 156 * 128; ++i) {
        sum += uint8_t(bytes[i]);
    }
    char checksum[9];
    std::snprintf(checksum, sizeof checksum, "%08X", sum);
    EXPECT_EQ(o.out, ZIRL_BANNER + progress(16) + summary("E0000", "04E00", checksum) + QUESTION);
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_TRUE(*cardState(folder) == before);
}

}  // namespace
}  // namespace hardening
