// The differential replay: every run that the fuzz corpora stand for, and a
// small set made for what differs between a 16-bit DOS program and a Linux
// one, each on a fresh card through the host build and through the
// real-mode build in cardrun. Standard output and error, the exit code,
// `cardsim log`, `cardsim show`, the chip and a digest of the trace must
// agree, or differ only as one row of the table of allowed differences
// says; anything else fails. A second test checks that every row of that
// table is needed: without it, a case fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_runs.h"
#include "support/child_program.h"
#include "support/program_build.h"

namespace {

namespace fs = std::filesystem;
using testing_support::BUILDS;
using testing_support::HOST_BUILD;
using testing_support::Launch;
using testing_support::Outcome;
using testing_support::ProgramBuild;
using testing_support::REAL_MODE_BUILD;
using testing_support::TempFolder;

// One run on a fresh card.
struct Case {
    std::string name;
    bool zirl = false;
    std::vector<std::string> words;
    std::string input;  // standard input
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> init;      // cardsim init's arguments
    std::vector<std::string> settings;  // cardsim set, before the run
    uint64_t sparseImage = 0;           // "big", sparse, of this size
    bool trace = true;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// What a run leaves: what the user saw, and what the card holds.
struct Result {
    std::string out;
    std::string err;
    int exit = -1;
    std::string log;
    std::string show;
    std::string chip;
    std::string trace;  // a digest of the trace file, or "none"
};

// FNV-1a over the file, read in blocks: a traced 128 KB write is some
// 160 MB of trace.
std::string digestOf(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        return "none";
    }
    uint64_t hash = 14695981039346656037ull;
    uint64_t size = 0;
    std::vector<char> block(1 << 20);
    while (f) {
        f.read(block.data(), std::streamsize(block.size()));
        const std::size_t n = std::size_t(f.gcount());
        for (std::size_t i = 0; i < n; ++i) {
            hash = (hash ^ uint8_t(block[i])) * 1099511628211ull;
        }
        size += n;
    }
    return std::to_string(size) + " bytes, " + std::to_string(hash);
}

Outcome cardsim(const TempFolder& folder, std::vector<std::string> args) {
    Launch launch;
    launch.program = CARDSIM_PATH;
    launch.args = std::move(args);
    return testing_support::run(folder, launch);
}

Result runCase(const Case& c, const ProgramBuild& build, const std::vector<std::string>& words) {
    TempFolder folder;
    std::vector<std::string> init{"init"};
    init.insert(init.end(), c.init.begin(), c.init.end());
    EXPECT_EQ(cardsim(folder, init).exitCode, 0);
    std::vector<std::string> set{"set", c.trace ? "trace=on" : "trace=off"};
    set.insert(set.end(), c.settings.begin(), c.settings.end());
    const Outcome prepared = cardsim(folder, set);
    EXPECT_EQ(prepared.exitCode, 0) << prepared.err;
    for (const auto& [name, bytes] : c.files) {
        testing_support::writeFile(folder / name, bytes);
    }
    if (c.sparseImage != 0) {
        testing_support::writeFile(folder / "big", "");
        fs::resize_file(folder / "big", c.sparseImage);
    }
    Launch launch;
    launch.program = c.zirl ? ZIRL_PATH : BRENDAX_PATH;
    launch.args = words;
    launch.input = c.input;
    const Outcome o = testing_support::run(folder, testing_support::onBuild(build, launch));
    Result r;
    r.out = o.out;
    r.err = o.err;
    r.exit = o.exitCode;
    r.log = cardsim(folder, {"log"}).out;
    r.show = cardsim(folder, {"show"}).out;
    EXPECT_EQ(cardsim(folder, {"flash", "read", "chip.bin"}).exitCode, 0);
    r.chip = testing_support::readFile(folder / "chip.bin");
    r.trace = "none";
    for (const char* name : {"7q24.card.trace.1", "7q24.card.trace.2"}) {
        if (fs::exists(folder / name)) {
            r.trace = digestOf(folder / name);
        }
    }
    return r;
}

// The parts of the two results that differ.
std::vector<std::string> differences(const Result& a, const Result& b) {
    std::vector<std::string> parts;
    const std::pair<const char*, bool> checks[] = {
        {"standard output", a.out != b.out}, {"standard error", a.err != b.err},
        {"exit code", a.exit != b.exit},     {"cardsim log", a.log != b.log},
        {"cardsim show", a.show != b.show},  {"chip", a.chip != b.chip},
        {"trace", a.trace != b.trace},
    };
    for (const auto& [part, differs] : checks) {
        if (differs) {
            parts.push_back(part);
        }
    }
    return parts;
}

// The words the card's program sees: the tail that cardrun makes of them
// (a blank before each), split as DOS programs split it.
std::vector<std::string> cardWords(const std::vector<std::string>& words) {
    std::vector<std::string> split;
    std::string word;
    for (const std::string& w : words) {
        for (char c : w + " ") {
            if (uint8_t(c) <= ' ' || uint8_t(c) == 0x7F) {
                if (!word.empty()) {
                    split.push_back(word);
                }
                word.clear();
            } else {
                word.push_back(c);
            }
        }
    }
    return split;
}

std::size_t tailLength(const std::vector<std::string>& words) {
    std::size_t length = 0;
    for (const std::string& w : words) {
        length += 1 + w.size();
    }
    return length;
}

constexpr std::size_t TAIL_MAX = 126;

// What a row is given: the case and both results, and the host build's
// result on the words the card's program sees, when they are others.
struct Seen {
    const Case& c;
    const Result& host;
    const Result& card;
    const Result* hostOnCardWords;
};

// One allowed difference: where it may arise, and the exact difference it
// permits.
struct Allowed {
    const char* name;
    std::function<bool(const Case&)> applies;
    std::function<bool(const Seen&)> permits;
};

bool holdsUserInformation(const Case& c) {
    for (const auto& [name, bytes] : c.files) {
        if (bytes.find("user_information") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The ROM's user-information capacity that the case sets, or 32.
unsigned userInformationCapacity(const Case& c) {
    for (const std::string& s : c.settings) {
        if (s.rfind("userinfo=", 0) == 0 && s != "userinfo=off") {
            return unsigned(std::stoul(s.substr(9)));
        }
    }
    return 32;
}

const std::vector<Allowed>& allowedDifferences() {
    static const std::vector<Allowed> table = {
        // The card's tail holds at most 126 characters and knows no word
        // with a blank or a control character in it: the card's program
        // runs as the host build does on the words the tail splits into,
        // and a tail too long is cardrun's usage error, the card untouched.
        {"words DOS cannot pass",
         [](const Case& c) {
             return tailLength(c.words) > TAIL_MAX || cardWords(c.words) != c.words;
         },
         [](const Seen& s) {
             if (tailLength(s.c.words) > TAIL_MAX) {
                 return s.card.exit == 2 && s.card.out.empty() &&
                        s.card.err.rfind("cardrun: the command tail is ", 0) == 0 &&
                        s.card.log.empty() && s.card.trace == "none" && s.card.chip == s.host.chip;
             }
             return s.hostOnCardWords != nullptr && differences(*s.hostOnCardWords, s.card).empty();
         }},
        // The card's heap ends with its data segment (28 KB at most): a
        // user-information block that the host's heap holds is "Out of
        // memory." there, as the statement is compiled; nothing is stored.
        {"the data segment's heap limit",
         [](const Case& c) {
             return !c.zirl && holdsUserInformation(c) && userInformationCapacity(c) > 16384;
         },
         [](const Seen& s) {
             return s.card.exit == 12 && s.host.out.rfind(s.card.out, 0) == 0 &&
                    s.card.err.find(": Out of memory.\n") != std::string::npos &&
                    s.host.log.rfind(s.card.log, 0) == 0 &&
                    s.card.log.find("store") == std::string::npos && s.card.chip == s.host.chip;
         }},
    };
    return table;
}

// Whether the results agree, or differ only as a row of `table` permits;
// `why` tells what differs (and, settled, by which row).
bool settled(const Seen& s, const std::vector<Allowed>& table, std::string& why) {
    const std::vector<std::string> parts = differences(s.host, s.card);
    if (parts.empty()) {
        return true;
    }
    why = "differ in";
    for (const std::string& p : parts) {
        why += " " + p + ",";
    }
    for (const Allowed& row : table) {
        if (row.applies(s.c) && row.permits(s)) {
            why += " as \"" + std::string(row.name) + "\" allows";
            return true;
        }
    }
    return false;
}

// --- The cases -------------------------------------------------------------

std::string fileBytes(const fs::path& path) {
    return testing_support::readFile(path);
}

std::vector<fs::path> corpus(const std::string& target) {
    std::vector<fs::path> inputs;
    const fs::path folder = fs::path(SOURCE_DIR) / "fuzz/corpus" / target;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            inputs.push_back(entry.path());
        }
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

std::string consoleOf(std::string_view lines) {
    std::string input;
    for (const std::string& line : fuzzing::splitLines(lines)) {
        input += line + "\n";
    }
    return input;
}

// The cardsim settings of the fault bits that `faults` holds.
void setFaults(Case& c, uint8_t faults,
               const std::vector<std::pair<uint8_t, std::string>>& settings) {
    for (const auto& [bit, setting] : settings) {
        if (faults & bit) {
            c.settings.push_back(setting);
        }
    }
}

// A BRENDAX run of the fuzz corpus. A break at the console's end becomes
// the console's end: a break's moment is the test's, not the input's.
Case brendaxRun(const fs::path& path) {
    const std::string data = fileBytes(path);
    Case c;
    c.name = "brendax_run_" + path.filename().string();
    const uint8_t faults = data.empty() ? 0 : uint8_t(data[0]);
    std::string_view rest(data);
    rest.remove_prefix(data.empty() ? 0 : 1);
    c.words = fuzzing::splitLines(fuzzing::takePart(rest));
    c.input = consoleOf(fuzzing::takePart(rest));
    c.files = {{"every.set", std::string(fuzzing::EVERY_ITEM)}, {"s", std::string(rest)}};
    setFaults(
        c, faults,
        {{fuzzing::NOT_THE_CARD, "rom.signature=TARX7Q24"},
         {fuzzing::SERVICE_OFF, "service=off"},
         {fuzzing::REFUSE_IDENTIFY, "refuse.identify=1"},
         {fuzzing::REFUSE_LOAD_DEFAULTS, "refuse.load-defaults=1"},
         {fuzzing::REFUSE_STORE, "refuse.store=1"},
         {fuzzing::NO_USER_INFO, "userinfo=off"},
         {fuzzing::SMALL_HEAP, "dos.memory=" + std::to_string(fuzzing::BRENDAX_SMALL_HEAP_BYTES)}});
    return c;
}

Case zirlRun(const fs::path& path) {
    const std::string data = fileBytes(path);
    Case c;
    c.name = "zirl_run_" + path.filename().string();
    c.zirl = true;
    const uint8_t faults = data.size() < 2 ? 0 : uint8_t(data[0]);
    const uint8_t page = data.size() < 2 ? 0 : uint8_t(data[1]);
    std::string_view rest(data);
    rest.remove_prefix(std::min<std::size_t>(2, data.size()));
    c.words = fuzzing::splitLines(fuzzing::takePart(rest));
    c.input = consoleOf(fuzzing::takePart(rest));
    c.files = {{"i", std::string(rest)},
               {"full", fuzzing::pattern(fuzzing::FULL_IMAGE_SIZE)},
               {"over", fuzzing::pattern(fuzzing::OVER_IMAGE_SIZE)}};
    if (faults & fuzzing::SST_CHIP) {
        c.init = {"--chip", "sst29ee010"};
    }
    c.settings.push_back("chip.write-us=" + std::to_string(fuzzing::FUZZ_WRITE_US));
    setFaults(
        c, faults,
        {{fuzzing::ZIRL_NOT_THE_CARD, "rom.signature=ZARV7Q24"},
         {fuzzing::CHIP_PROTECT, "chip.protect=on"},
         {fuzzing::SDP_OFF, "chip.sdp=off"},
         {fuzzing::UNDER_MEMORY_MANAGER, "cpu.v86=on"},
         {fuzzing::ZIRL_SMALL_HEAP, "dos.memory=" + std::to_string(fuzzing::ZIRL_SMALL_HEAP_BYTES)},
         {fuzzing::FAIL_PAGE,
          "chip.fail-page=" + std::to_string(uint32_t(page) * fuzzing::FAIL_PAGE_STEP)}});
    return c;
}

// A setup file of the compiler's corpus, compiled and recorded.
Case setupFile(const fs::path& path) {
    Case c;
    c.name = "setup_compiler_" + path.filename().string();
    c.words = {"/q", "s"};
    c.files = {{"s", fileBytes(path)}};
    return c;
}

Case brendax(std::string name, std::vector<std::string> words, std::string setupText,
             std::string input = "") {
    Case c;
    c.name = std::move(name);
    c.words = std::move(words);
    c.input = std::move(input);
    c.files = {{"s", std::move(setupText)}};
    return c;
}

Case zirl(std::string name, std::vector<std::string> words, std::string input) {
    Case c;
    c.name = std::move(name);
    c.zirl = true;
    c.words = std::move(words);
    c.input = std::move(input);
    c.files = {{"i", std::string(128, '\x11')}};
    return c;
}

// A setup file of `lines` statements whose byte `at` is `mark`, a comment
// before it making up the room.
std::string setupWithMarkAt(std::size_t at, const std::string& mark) {
    std::string text;
    while (text.size() + 40 < at) {
        text += "usb_enable: off\r\n";
    }
    text += ";" + std::string(at - text.size() - 1, 'c') + mark;
    text += "\nvideo_enable: off\r\nusb_enable: on\n";
    return text;
}

// What differs between a 16-bit DOS program and a Linux one: the lexer's
// 8 KB reads (its first takes 8292 bytes), carriage returns and Ctrl-Z at
// their edges, the 128-byte console buffer, the 126-character tail, the
// heap's limit, sizes past 32 bits, and words DOS cannot pass.
std::vector<Case> generatedCases() {
    std::vector<Case> cases;
    for (std::size_t at : {8191, 8192, 8291, 8292, 8293, 16483}) {
        cases.push_back(
            brendax("cr_lf_at_" + std::to_string(at), {"/q", "s"}, setupWithMarkAt(at, "\r\n")));
        cases.push_back(
            brendax("ctrl_z_at_" + std::to_string(at), {"/q", "s"}, setupWithMarkAt(at, "\x1a")));
    }
    cases.push_back(brendax("lone_crs_and_a_last_cr", {"/q", "s"},
                            "usb_enable:\roff\r\r\n\rvideo_enable: off\r"));
    std::string big;
    while (big.size() < (1u << 20)) {
        big += "serial_console_baud: 19200\r\nuser_information: \"Rig \\x41\\t2\"\r\n";
    }
    cases.push_back(brendax("one_megabyte_cr_lf", {"/q", "s"}, big + "\x1a"));
    for (std::size_t length : {127, 128, 129, 255, 256}) {
        cases.push_back(brendax("reply_of_" + std::to_string(length), {"s"}, "usb_enable: off\n",
                                std::string(length - 1, ' ') + "y\r\n"));
        cases.push_back(zirl("answer_of_" + std::to_string(length), {"F000", "0", "i"},
                             "y" + std::string(length - 1, 'n') + "\r\n"));
    }
    cases.push_back(
        brendax("reply_cr_at_128", {"s"}, "usb_enable: off\n", std::string(127, 'x') + "\r\ny\n"));
    // Tails of 126 and 127 characters.
    cases.push_back(
        brendax("tail_of_126", {"/q", "s", std::string(120, 'w')}, "usb_enable: off\n"));
    cases.push_back(
        brendax("tail_of_127", {"/q", "s", std::string(121, 'w')}, "usb_enable: off\n"));
    cases.push_back(zirl("word_with_control_characters", {"F000\x01", "0\x1f", "i"}, "n\n"));
    cases.push_back(brendax("name_with_a_blank", {"/q", "my s"}, "usb_enable: off\n"));
    cases.push_back(brendax("empty_word", {"/q", "", "s"}, "usb_enable: off\n"));
    // The heap: a user-information block of 40 000 bytes, and one of 2 000.
    for (unsigned capacity : {2000u, 40000u}) {
        Case c = brendax("user_information_of_" + std::to_string(capacity), {"/q", "s"},
                         "user_information: \"x\"\n");
        c.settings = {"userinfo=" + std::to_string(capacity)};
        cases.push_back(c);
    }
    for (uint64_t size : {(uint64_t{1} << 32) + 128, uint64_t{1} << 32}) {
        Case c = zirl("image_of_" + std::to_string(size), {"F000", "0", "big"}, "y\n");
        c.sparseImage = size;
        cases.push_back(c);
    }
    cases.push_back(zirl("special_file_image", {"F000", "0", "/proc/version"}, "n\n"));
    return cases;
}

std::vector<Case> allCases() {
    std::vector<Case> cases;
    for (const fs::path& p : corpus("brendax_run")) {
        cases.push_back(brendaxRun(p));
    }
    for (const fs::path& p : corpus("zirl_run")) {
        cases.push_back(zirlRun(p));
    }
    for (const fs::path& p : corpus("setup_compiler")) {
        cases.push_back(setupFile(p));
    }
    for (Case& c : generatedCases()) {
        cases.push_back(std::move(c));
    }
    return cases;
}

// Both builds' results of a case, and the host's on the card's words when
// they are others.
struct Replayed {
    Result host;
    Result card;
    bool hasHostOnCardWords = false;
    Result hostOnCardWords;

    explicit Replayed(const Case& c)
        : host(runCase(c, HOST_BUILD, c.words)), card(runCase(c, REAL_MODE_BUILD, c.words)) {
        if (cardWords(c.words) != c.words && tailLength(c.words) <= TAIL_MAX) {
            hasHostOnCardWords = true;
            hostOnCardWords = runCase(c, HOST_BUILD, cardWords(c.words));
        }
    }
    Seen seen(const Case& c) const {
        return Seen{c, host, card, hasHostOnCardWords ? &hostOnCardWords : nullptr};
    }
};

class Replay : public testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
        if (!testing_support::realModeBuilt()) {
            GTEST_SKIP() << testing_support::NO_REAL_MODE_BUILD;
        }
    }
};

TEST_P(Replay, BothBuildsAgreeOrDifferAsATableRowAllows) {
    const Case& c = GetParam();
    if (c.sparseImage != 0) {
        TempFolder probe;
        std::error_code failed;
        testing_support::writeFile(probe / "big", "");
        fs::resize_file(probe / "big", c.sparseImage, failed);
        if (failed) {
            GTEST_SKIP() << "this filesystem holds no sparse file of " << c.sparseImage << " bytes";
        }
    }
    const Replayed r(c);
    std::string why;
    EXPECT_TRUE(settled(r.seen(c), allowedDifferences(), why))
        << why << "\nhost: exit " << r.host.exit << "\n"
        << r.host.out << r.host.err << "\ncard: exit " << r.card.exit << "\n"
        << r.card.out << r.card.err;
    if (!why.empty()) {
        std::cout << c.name << ": " << why << "\n";
    }
}

std::string caseName(const testing::TestParamInfo<Case>& param) {
    std::string name = param.param.name;
    for (char& ch : name) {
        if (!std::isalnum(uint8_t(ch))) {
            ch = '_';
        }
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, Replay, testing::ValuesIn(allCases()), caseName);

// Every row settles a difference that no other row does: without it, one of
// the cases where it applies fails.
TEST(ReplayTable, EveryRowIsNeeded) {
    if (!testing_support::realModeBuilt()) {
        GTEST_SKIP() << testing_support::NO_REAL_MODE_BUILD;
    }
    const std::vector<Allowed>& table = allowedDifferences();
    const std::vector<Case> cases = allCases();
    for (std::size_t row = 0; row < table.size(); ++row) {
        std::vector<Allowed> without = table;
        without.erase(without.begin() + std::ptrdiff_t(row));
        bool needed = false;
        for (const Case& c : cases) {
            if (needed || c.sparseImage != 0 || !table[row].applies(c)) {
                continue;
            }
            const Replayed r(c);
            std::string why;
            EXPECT_TRUE(settled(r.seen(c), table, why)) << c.name << ": " << why;
            needed = !settled(r.seen(c), without, why);
        }
        EXPECT_TRUE(needed) << "no case needs \"" << table[row].name << "\"";
    }
}

}  // namespace
