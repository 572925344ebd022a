// cardsim: inspects and prepares the simulated 7Q24 card in the current
// folder (7q24.card, or the card file that the environment variable Q24_CARD
// names), for people (show) and for scripts (get, set, export).
//
// Exit codes: 0 success; 1 a negative answer (a verify that differs); 2 a
// usage error (unknown command, key or value, a FILE that doesn't fit);
// 69 the card is missing, in use or damaged; 74 a FILE or the card can't be
// read or written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "card/card_file.h"
#include "card/card_keys.h"
#include "card/card_state.h"
#include "card/hex.h"
#include "rom/setup_items.h"

namespace {

// Has to stay 0: callers test helpers with if (int rc = ...), so a nonzero result ends the command
// and becomes the exit code of the process.
constexpr int EXIT_OK = 0;
constexpr int EXIT_DIFFERS = 1;
constexpr int EXIT_TRACE_LOST = 1;  // a negative answer too: the run has no trace to show
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_IO = 74;

using Args = std::vector<std::string_view>;

// Ignores how much was written; stdout is buffered, and main flushes it at the end and reports a
// flush that fails.
void out(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}
// Messages go to standard error, so that a script capturing standard output gets only the answer.
void err(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
}

// Returns the exit code, so that a command can report and leave in one return statement.
int usageError(std::string_view message) {
    err("cardsim: ");
    err(message);
    err("\n(cardsim --help tells the commands)\n");
    return EXIT_USAGE;
}

// The card as the user names it, as the programs' card session takes it.
const std::string& cardPath() {
    // The environment is read once, at the first call. Lock, load and save thus work on the same
    // path, and the reference stays valid until the process ends.
    static const std::string path = card::cardPathFromEnvironment();
    return path;
}

// The card, locked for the whole command (beside the card file a symbolic
// link leads to, as the programs lock it).
struct OpenCard {
    // Kept beside the state so that one object, local to the command, spans loading, changing and
    // saving.
    card::CardLock lock;
    card::CardState state;
};

// Separate from openCard because init needs the lock but must not require a card that can be
// loaded. Reports the failure itself; the caller only passes the code on.
int lockCard(OpenCard& c) {
    std::string problem;
    if (card::lockCardAt(cardPath(), c.lock, card::CARD_LOCK_WAIT_MS, problem) != 0) {
        // A failure without a text of its own is reported as the card being in use.
        err(card::cardMessage(cardPath(), problem.empty() ? card::CARD_IN_USE : problem));
        return card::CARD_EXIT_UNAVAILABLE;
    }
    return 0;
}

// Locks before loading, so that a state that is changed and saved later was read under the same
// lock. On failure the message is already printed and the result is the exit code.
int openCard(OpenCard& c) {
    if (int rc = lockCard(c)) {
        return rc;
    }
    std::string problem;
    switch (card::loadCardFile(cardPath(), c.state, problem)) {
        case card::LoadResult::Loaded:
            return 0;
        case card::LoadResult::Missing:
            err(card::cardMessage(cardPath(), "no card in this folder (cardsim init makes one)"));
            return card::CARD_EXIT_UNAVAILABLE;
        case card::LoadResult::Damaged:
            err(card::cardMessage(cardPath(), problem));
            return card::CARD_EXIT_UNAVAILABLE;
    }
    // Reached only by a value outside the three cases above, which all return; it is treated as an
    // unavailable card.
    return card::CARD_EXIT_UNAVAILABLE;
}

// Expects the caller's OpenCard to hold the lock already. The result is the command's exit code,
// so a changing command ends with return saveCard(c).
int saveCard(const OpenCard& c) {
    std::string problem;
    if (card::saveCardFile(cardPath(), c.state, problem) != 0) {
        err(card::cardMessage(cardPath(), problem));
        return EXIT_IO;
    }
    return EXIT_OK;
}

// ---- files named on the command line

int readHostFile(std::string_view name, std::vector<uint8_t>& bytes, std::size_t limit) {
    // Reads a whole regular file of at most limit bytes. A larger one is a usage error, found from
    // its size before any memory is set aside for it; a file that can't be opened or read gives
    // EXIT_IO. The name is copied because open needs a terminated string, which a string_view
    // doesn't promise.
    std::string path(name);
    std::string shown = card::escapedText(name);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        err("cardsim: " + shown + ": " + (fd < 0 ? std::strerror(errno) : "not a regular file") +
            "\n");
        // The descriptor is open here when the file turned out to be of the wrong kind, and not
        // when open itself failed.
        if (fd >= 0) {
            ::close(fd);
        }
        return EXIT_IO;
    }
    if (std::size_t(st.st_size) > limit) {
        ::close(fd);
        err("cardsim: " + shown + " is larger than the chip (" + std::to_string(st.st_size) +
            " bytes, " + std::to_string(limit) + " at most)\n");
        return EXIT_USAGE;
    }
    bytes.resize(std::size_t(st.st_size));
    // One read may return less than was asked for, so reading goes on until the size seen by fstat
    // is reached. Bytes added to the file after that are not read.
    std::size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero means the file ended before its earlier size, which counts as a failure just as an
        // error does: a partly filled buffer must not reach the chip or a comparison.
        if (n <= 0) {
            err("cardsim: " + shown + ": cannot be read\n");
            ::close(fd);
            return EXIT_IO;
        }
        got += std::size_t(n);
    }
    ::close(fd);
    return EXIT_OK;
}

// Replaces the content of an existing file: "wb" cuts it to nothing before the first byte is
// written.
int writeHostFile(std::string_view name, const std::vector<uint8_t>& bytes) {
    std::string path(name);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        err("cardsim: " + card::escapedText(path) + ": " + std::strerror(errno) + "\n");
        return EXIT_IO;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // too, since buffered bytes may reach the disk only now and a full disk shows up here.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        err("cardsim: " + card::escapedText(path) + ": cannot be written\n");
        return EXIT_IO;
    }
    return EXIT_OK;
}

// ---- the commands

struct Command {
    // One row of the command table. main matches name exactly and passes run the words after it;
    // what run returns becomes the exit code. usage serves both the overview and the command's own
    // help.
    std::string_view name;
    int (*run)(const Args& args);
    std::string_view usage;
    std::string_view help;
};

// Options may come in any order, and a repeated --chip lets the last one win. All of them are
// checked before the lock is taken, so a bad option touches nothing.
int cmdInit(const Args& args) {
    card::ChipType chip = card::ChipType::At29c010a;
    bool force = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--force") {
            force = true;
        } else if (args[i] == "--chip" && i + 1 < args.size()) {
            const card::ChipModel* found = nullptr;
            for (const card::ChipModel& m : card::CHIP_MODELS) {
                if (m.name == args[i + 1]) {
                    found = &m;
                }
            }
            if (found == nullptr) {
                return usageError("unknown chip " + std::string(args[i + 1]) +
                                  " (at29c010a or sst29ee010)");
            }
            chip = found->type;
            // Steps over the chip's name, which would otherwise be taken for an unknown option. A
            // --chip without a name after it fails the test above and ends in the usage error.
            ++i;
        } else {
            return usageError("init takes --chip at29c010a or sst29ee010, and --force");
        }
    }
    // The lock comes before the look for an existing file, so that of two init commands at once
    // the second sees the card the first one made. openCard would not do here, as it refuses when
    // there is no card.
    OpenCard c;
    if (int rc = lockCard(c)) {
        return rc;
    }
    struct stat st {};
    // Only the file's presence counts, not its content, so a damaged card is kept as well. Keeping
    // a card is a success, which lets a script run init every time; --chip then has no effect on
    // it.
    if (!force && ::stat(cardPath().c_str(), &st) == 0) {
        err("cardsim: " + card::escapedText(cardPath()) +
            " is here already and is kept (--force makes a new one)\n");
        return EXIT_OK;
    }
    c.state = card::factoryCard(chip);
    return saveCard(c);
}

// Makes a short form for the table of show. Zero bytes at the end are taken as filling and
// dropped; the rest is shown in quotes if all of it is printable ASCII, else as hex. A zero
// between other bytes therefore leads to hex.
std::string userInfoText(const std::vector<uint8_t>& bytes) {
    std::size_t used = bytes.size();
    while (used > 0 && bytes[used - 1] == 0) {
        --used;
    }
    if (used == 0) {
        return "empty";
    }
    bool printable = true;
    for (std::size_t i = 0; i < used; ++i) {
        printable = printable && bytes[i] >= 0x20 && bytes[i] < 0x7F;
    }
    std::string text;
    if (printable) {
        text.append(1, '"').append(bytes.begin(), bytes.begin() + long(used)).append(1, '"');
    } else {
        text = card::hexBytes(bytes.data(), used);
    }
    // At most 16 characters, to leave a blank in a column of 17. Text of 14 letters is 16 with its
    // quotes and stays whole; 20 letters make 22, cut to the quote, 12 letters and three dots.
    return text.size() > 16 ? text.substr(0, 13) + "..." : text;
}

std::string showValue(const card::Setup& s, uint8_t item) {
    // The user information is a run of bytes held outside the values array, so it can't go through
    // the lookup below.
    if (item == rom::USER_INFO_ITEM) {
        return userInfoText(s.userInfo);
    }
    return card::itemValueWord(item, s.values[item]);
}

// Text already as wide as the column or wider comes back whole: it pushes the next column to the
// right rather than losing characters.
std::string padded(std::string text, std::size_t width) {
    if (text.size() < width) {
        text.append(width - text.size(), ' ');
    }
    return text;
}

// An empty program name stands for a card on which no run is recorded. The number of calls adds
// those that were only counted to those in the log, so it can exceed the lines that the log
// command prints.
std::string lastRunText(const card::LastRun& l) {
    if (l.program.empty()) {
        return "none";
    }
    std::size_t calls = l.serviceLog.size() + std::size_t(l.serviceCallsNotLogged);
    std::string ending =
        l.ended ? "exit " + std::to_string(l.exitCode) : std::string(card::NOT_ENDED);
    std::string text = card::escapedText(l.program) + ", " + ending + ", " +
                       std::to_string(l.timeUs) + " us, " + std::to_string(l.busAccesses) +
                       " bus accesses, " + std::to_string(calls) + " service calls";
    if (l.tones.empty()) {
        return text + ", no tones";
    }
    text += "\n            tones:";
    // Adding half the divisor rounds the division: for 2712, (1193182 + 1356) / 2712 gives 440,
    // where plain division would give 439. A divisor of 0 is shown as 0 Hz instead of being
    // divided by.
    for (const card::ToneStat& t : l.tones) {
        // The timer's 1 193 182 Hz over the divisor, to the nearest hertz.
        unsigned hz = t.divisor == 0 ? 0 : unsigned((1193182u + t.divisor / 2u) / t.divisor);
        text.append(" ").append(std::to_string(t.count)).append(" x ").append(std::to_string(hz));
        text.append(" Hz ").append(std::to_string(t.lengthUs)).append(" us;");
    }
    // Drops the last semicolon. There is one, because an empty list of tones has returned above.
    text.pop_back();
    return text;
}

// The arguments are judged before the card is opened, so a usage error is told even where there is
// no card, and without waiting for the lock.
int cmdShow(const Args& args) {
    const bool keys = args.size() == 1 && args[0] == "--keys";
    if (!args.empty() && !keys) {
        return usageError("show takes --keys or nothing");
    }
    OpenCard c;
    if (int rc = openCard(c)) {
        return rc;
    }
    if (keys) {
        out(card::cardKeysListing(c.state));
        return EXIT_OK;
    }
    const card::CardState& s = c.state;
    // Reads through the same function as the get command, so both show a value in the same words.
    // The result code is dropped because the names asked for are fixed in the code below.
    auto key = [&s](std::string_view name) {
        std::string value;
        std::string problem;
        card::getCardKey(s, name, value, problem);
        return value;
    };
    // Fetched once because it is tested as well as printed: "off" must not be followed by "bytes".
    std::string userInfo = key("userinfo");
    std::string text;
    text += "ROM         \"" + card::escapedText(key("rom.signature")) + "\", revision " +
            key("rom.revision") + "\n";
    text += "Chip        " + key("chip") + ", SDP " + key("chip.sdp") + ", write cycle " +
            key("chip.write-us") + " us" +
            (key("chip.protect") == "on" ? ", write-protected" : "") + "\n";
    text += "Service     " + key("service") + ", user information " +
            (userInfo == "off" ? userInfo : userInfo + " bytes") + "\n";
    text += "Card        DOS memory " + key("dos.memory") + " bytes, reset after " +
            key("reset-after-signal") + " signal rounds, trace " + key("trace") + "\n";
    text += std::string("CPU         ") +
            (key("cpu.v86") == "on" ? "V86 mode, as under a memory manager (cpu.v86 on)"
                                    : "real mode (cpu.v86 off)") +
            "\n";
    text += "Registers   chipset 27h=" + key("chipset.27") + " 28h=" + key("chipset.28") +
            " 51h=" + key("chipset.51") + ", board " + key("board") + ", CR0 " + key("cr0") +
            ", interrupts " + (s.registers.interrupts ? "on" : "off") + "\n\n";
    // Built for this card's capacity, so that the as-shipped column describes the same card as the
    // other two.
    card::Setup shipped = card::asShippedSetup(s.userInfoCapacity);
    text += "   item                        as-shipped       recorded         in use\n";
    for (const rom::SetupItem& item : rom::SETUP_ITEMS) {
        std::string number = std::to_string(item.number);
        // The number is set right in three places, so it may have at most three digits: 3 - size
        // is unsigned and would wrap to a huge count. Item 7 gets two blanks before it. The widths
        // 31, 17 and 17 match the heading above and must change with it.
        text +=
            padded(std::string(3 - number.size(), ' ') + number + " " + std::string(item.keyword),
                   31) +
            padded(showValue(shipped, item.number), 17) +
            padded(showValue(s.recorded, item.number), 17) + showValue(s.inUse, item.number);
        // An empty last value would leave the padding of the column before it at the end of the
        // line. The loop stops at the item's number at the latest.
        while (text.back() == ' ') {
            text.pop_back();
        }
        text += "\n";
    }
    text += "\nFaults     " + card::cardFaultsText(s) + "\n";
    text += "Last run    " + lastRunText(s.last) + "\n";
    out(text);
    return EXIT_OK;
}

int cmdGet(const Args& args) {
    if (args.size() != 1) {
        return usageError("get takes one KEY");
    }
    OpenCard c;
    if (int rc = openCard(c)) {
        return rc;
    }
    std::string value;
    std::string problem;
    // An unknown key is a usage error with the text on standard error, so standard output stays
    // empty and a script can't mistake the message for a value.
    if (card::getCardKey(c.state, args[0], value, problem) != 0) {
        return usageError(problem);
    }
    out(value + "\n");
    return EXIT_OK;
}

int cmdSet(const Args& args) {
    if (args.empty()) {
        return usageError("set takes KEY=VALUE ...");
    }
    OpenCard c;
    if (int rc = openCard(c)) {
        return rc;
    }
    // All or nothing: every change goes into the loaded copy, which is saved
    // only when each one was good. One setting given twice (recorded.1 and
    // recorded.1.code) would leave the card to the order of the words.
    std::vector<std::pair<std::string, std::string_view>> settings;
    for (std::string_view a : args) {
        // Splits at the first equals sign, so the value may hold more of them: KEY=a=b sets KEY to
        // a=b.
        std::size_t eq = a.find('=');
        if (eq == std::string_view::npos) {
            return usageError("set takes KEY=VALUE, not " + std::string(a));
        }
        std::string setting = card::cardSettingOf(a.substr(0, eq));
        // Compares the settings, not the words typed, since two spellings can mean one setting.
        // The earlier word is kept only to be quoted in the message.
        for (const auto& [earlier, word] : settings) {
            if (earlier == setting) {
                return usageError(std::string(word) + " and " + std::string(a) + " both set " +
                                  setting + "; nothing was changed");
            }
        }
        settings.emplace_back(setting, a);
        std::string problem;
        // Changes only the copy in memory. Leaving here skips saveCard, so the card file stays as
        // it was even if earlier words were good.
        if (card::setCardKey(c.state, a.substr(0, eq), a.substr(eq + 1), problem) != 0) {
            return usageError(problem + "; nothing was changed");
        }
    }
    return saveCard(c);
}

int cmdReset(const Args& args) {
    if (!args.empty()) {
        return usageError("reset takes no arguments");
    }
    OpenCard c;
    if (int rc = openCard(c)) {
        return rc;
    }
    card::resetCard(c.state);
    return saveCard(c);
}

int cmdLog(const Args& args) {
    if (!args.empty()) {
        return usageError("log takes no arguments");
    }
    OpenCard c;
    if (int rc = openCard(c)) {
        return rc;
    }
    std::string text;
    for (const std::string& line : c.state.last.serviceLog) {
        text += line + "\n";
    }
    // Calls beyond those logged exist only as a count, so the listing ends by saying how many it
    // leaves out.
    if (c.state.last.serviceCallsNotLogged != 0) {
        text += "... and " + std::to_string(c.state.last.serviceCallsNotLogged) + " more calls\n";
    }
    out(text);
    return EXIT_OK;
}

// Prints the part of the trace that lies in a file, then the tail kept in the card. The string
// lost carries the outcome through: empty means good so far, each later step runs only while it is
// empty, and a reason in it ends the command with EXIT_TRACE_LOST.
int cmdTrace(const Args& args) {
    if (!args.empty()) {
        return usageError("trace takes no arguments");
    }
    OpenCard c;
    if (int rc = openCard(c)) {
        return rc;
    }
    const card::TraceRecord& record = c.state.last.trace;
    if (record.file.empty() && record.problem.empty()) {
        return EXIT_OK;  // the last run had the trace off
    }
    std::string lost = record.problem;
    int fd = -1;
    const std::string cardFile = card::cardFilePath(cardPath());
    // The name comes from the card's content, so it is checked against the names a trace of this
    // card can have before it becomes part of a path.
    if (lost.empty() && !card::isCardTraceName(cardFile, record.file)) {
        lost = "the card names no trace file of a run (" + card::escapedText(record.file) + ")";
    } else if (lost.empty()) {
        // Only the file the card names, and never through a link.
        std::string path = card::cardFolder(cardFile) + "/" + record.file;
        // O_NOFOLLOW makes open fail if the name is a symbolic link. O_NONBLOCK keeps a pipe of
        // that name from holding the command up until a writer comes; fstat then refuses it as no
        // regular file.
        fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat st {};
        if (fd < 0) {
            lost = record.file + ": " + std::strerror(errno);
        } else if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            lost = record.file + ": not a regular file";
        } else if (uint64_t(st.st_size) < record.bytes) {
            lost = record.file + " holds " + std::to_string(st.st_size) + " bytes of the run's " +
                   std::to_string(record.bytes);
        }
    }
    char block[65536];
    // Prints exactly the number of bytes the card recorded; anything the file holds beyond that is
    // left out. With 100000 bytes, a full first read takes 65536 and the next asks for 34464.
    for (uint64_t left = record.bytes; lost.empty() && left > 0;) {
        ssize_t n = ::read(fd, block, std::size_t(std::min<uint64_t>(left, sizeof block)));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // The size was enough a moment ago, so a zero here means the file was shortened while
        // being read. Blocks already printed stay printed; the exit code and the message mark them
        // as incomplete.
        if (n <= 0) {
            lost = record.file +
                   " cannot be read: " + (n < 0 ? std::strerror(errno) : "it ended early");
            break;
        }
        out(std::string_view(block, std::size_t(n)));
        left -= uint64_t(n);
    }
    if (fd >= 0) {
        ::close(fd);
    }
    if (!lost.empty()) {
        err("cardsim: the trace of the last run was lost: " + lost + "\n");
        return EXIT_TRACE_LOST;
    }
    // Follows the file's bytes and is printed only if all of them were, as it would otherwise
    // stand after a gap.
    out(record.tail);
    return EXIT_OK;
}

// Copies the chip out of the loaded state and leaves the card unsaved, since nothing in it
// changed.
int flashRead(OpenCard& c, const Args& args) {
    if (args.size() != 1) {
        return usageError("flash read takes one FILE");
    }
    return writeHostFile(args[0], c.state.chip.contents);
}

int flashWrite(OpenCard& c, const Args& args) {
    if (args.size() != 1) {
        return usageError("flash write takes one FILE");
    }
    std::vector<uint8_t> bytes;
    // The limit keeps CHIP_SIZE - bytes.size() below from going under zero. An image of 64 KB
    // lands at F0000h, and the chip's first 64 KB keep their content.
    if (int rc = readHostFile(args[0], bytes, card::CHIP_SIZE)) {
        return rc;
    }
    // A shorter image ends at FFFFFh, where the reset vector is.
    std::copy(bytes.begin(), bytes.end(),
              c.state.chip.contents.begin() + long(card::CHIP_SIZE - bytes.size()));
    return saveCard(c);
}

int flashVerify(OpenCard& c, const Args& args) {
    if (args.size() != 1 && args.size() != 3) {
        return usageError("flash verify takes FILE, or FILE SEGMENT OFFSET");
    }
    std::vector<uint8_t> bytes;
    if (int rc = readHostFile(args[0], bytes, card::CHIP_SIZE)) {
        return rc;
    }
    // By default the file is compared where flash write would put it: 64 KB start at E0000h +
    // 20000h - 10000h = F0000h.
    uint64_t start = card::CHIP_BASE + card::CHIP_SIZE - bytes.size();
    if (args.size() == 3) {
        uint32_t segment = 0;
        uint32_t offset = 0;
        if (card::parseHexNumber(args[1], segment) != 0 ||
            card::parseHexNumber(args[2], offset) != 0) {
            return usageError("SEGMENT and OFFSET are hex numbers, as F000 0000");
        }
        // Computed in 64 bits, so large hex numbers can't wrap round into the chip's range. F000
        // 0000 gives F0000h.
        start = uint64_t(segment) * 16 + offset;
    }
    uint64_t end = start + bytes.size();
    // end is one past the last byte, so a file may reach up to FFFFFh itself. This check has to
    // precede the loop, which indexes the chip without one of its own.
    if (start < card::CHIP_BASE || end > uint64_t(card::CHIP_BASE) + card::CHIP_SIZE) {
        return usageError(card::escapedText(args[0]) + " at " + card::hexNumber(start, 5) +
                          "h does not lie within the chip (E0000h to FFFFFh)");
    }
    const auto& chip = c.state.chip.contents;
    // Stops at the first difference. An empty file has none and counts as identical.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        uint8_t have = chip[std::size_t(start - card::CHIP_BASE) + i];
        if (have != bytes[i]) {
            out("differs at " + card::hexNumber(start + i, 5) + "h: chip " +
                card::hexNumber(have, 2) + ", file " + card::hexNumber(bytes[i], 2) + "\n");
            return EXIT_DIFFERS;
        }
    }
    out("identical\n");
    return EXIT_OK;
}

int cmdFlash(const Args& args) {
    if (args.empty()) {
        return usageError("flash takes read, write or verify");
    }
    Args rest(args.begin() + 1, args.end());
    // Chosen before the card is opened, so an unknown word needs neither card nor lock. The number
    // of arguments is judged by the action itself, after opening, so an unavailable card is
    // reported first.
    int (*action)(OpenCard&, const Args&) = args[0] == "read"     ? flashRead
                                            : args[0] == "write"  ? flashWrite
                                            : args[0] == "verify" ? flashVerify
                                                                  : nullptr;
    if (action == nullptr) {
        return usageError("flash takes read, write or verify, not " + std::string(args[0]));
    }
    OpenCard c;
    if (int rc = openCard(c)) {
        return rc;
    }
    return action(c, rest);
}

int cmdExport(const Args& args) {
    if (!args.empty()) {
        return usageError("export takes no arguments");
    }
    OpenCard c;
    if (int rc = openCard(c)) {
        return rc;
    }
    // Takes the recorded setup, not the one in use, so changes that are not recorded don't appear
    // in the output.
    out(card::exportSetup(c.state.recorded, c.state.userInfoSupported));
    return EXIT_OK;
}

// Dispatch, overview and per-command help all read this table, so a new command needs only a row
// here and its function. The overview lists the rows in this order.
constexpr Command COMMANDS[] = {
    {"init", cmdInit, "cardsim init [--chip at29c010a|sst29ee010] [--force]",
     "Makes a factory-new card in 7q24.card (or the file Q24_CARD names). An existing\n"
     "card is kept unless --force is given. --chip chooses the flash chip (at29c010a\n"
     "by default).\n"},
    {"show", cmdShow, "cardsim show [--keys]",
     "Shows the card at a glance: the ROM identification, the chip, the three setups\n"
     "side by side in setup-file words, the faults set and the last run.\n"
     "--keys prints every key that set takes (but the .code ones) as KEY=VALUE, one\n"
     "a line, so that cardsim set $(cardsim show --keys) sets them on another card;\n"
     "a value with a blank, a control character or a byte above 7Eh is given as\n"
     "KEY.hex=HEX-PAIRS.\n"},
    {"get", cmdGet, "cardsim get KEY", "Prints the value of one KEY, and nothing else.\n"},
    {"set", cmdSet, "cardsim set KEY=VALUE ...",
     "Sets knobs or contents of the card. All or nothing: one bad KEY or VALUE\n"
     "changes nothing (exit code 2), nor does a setting given twice (recorded.1\n"
     "and recorded.1.code). KEY.hex=HEX-PAIRS gives the bytes of KEY's value.\n"},
    {"reset", cmdReset, "cardsim reset",
     "Resets the card: the in-use setup becomes the recorded one; the chipset and\n"
     "board registers, CR0 and the interrupt flag return to their factory values.\n"},
    {"log", cmdLog, "cardsim log", "Prints the setup-service calls of the last run, one a line.\n"},
    {"trace", cmdTrace, "cardsim trace",
     "Prints the hardware trace of the last run (empty unless trace=on), as of the\n"
     "card's last save. When the run's trace was lost (its file could not be made\n"
     "or written, or is gone), says so and why on standard error, exit code 1.\n"},
    {"flash", cmdFlash,
     "cardsim flash read FILE | flash write FILE | flash verify FILE [SEGMENT OFFSET]",
     "read    writes the chip's 128 KB to FILE.\n"
     "write   programs FILE into the chip directly, as a factory programmer would;\n"
     "        a FILE shorter than 128 KB is placed so that it ends at FFFFFh.\n"
     "verify  compares FILE with the chip at SEGMENT:OFFSET (hex; by default it ends\n"
     "        at FFFFFh) and prints identical, or the first differing address and\n"
     "        both bytes (exit code 1).\n"},
    {"export", cmdExport, "cardsim export",
     "Prints the recorded setup as a setup file that BRENDAX accepts.\n"},
};

void printOverview() {
    std::string text =
        "cardsim: inspects and prepares the simulated 7Q24 card in this folder (7q24.card)\n\n"
        "Commands:\n";
    for (const Command& c : COMMANDS) {
        text += "  " + std::string(c.usage) + "\n";
    }
    text +=
        "\ncardsim COMMAND --help tells more about one command; cardsim --version gives\n"
        "the version.\n"
        "The card is 7q24.card in this folder, or the card file that the environment\n"
        "variable Q24_CARD names; its lock (.lock) and trace files (.trace.1, .trace.2)\n"
        "are named after it.\n"
        "Exit codes: 0 success, 1 a verify that differs, 2 a usage error, 69 the card is\n"
        "missing, in use or damaged, 74 a file or the card can't be read or written.\n";
    out(text);
}

void printCommandHelp(const Command& c) {
    std::string text = "usage: " + std::string(c.usage) + "\n\n" + std::string(c.help);
    // These two take a KEY, so their help also lists the keys.
    if (c.name == "get" || c.name == "set") {
        text += "\nKeys:\n" + std::string(card::cardKeysHelp());
    }
    out(text);
}

}  // namespace

int main(int argc, char** argv) {
    Args args(argv + 1, argv + argc);
    if (args.empty()) {
        return usageError("no command given");
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        printOverview();
        return EXIT_OK;
    }
    if (args[0] == "--version") {
        out("cardsim " Q24_VERSION "\n");
        return EXIT_OK;
    }
    for (const Command& c : COMMANDS) {
        if (args[0] != c.name) {
            continue;
        }
        Args rest(args.begin() + 1, args.end());
        // A help word anywhere among the arguments wins before the command runs, so init --force
        // --help only prints and makes no new card.
        for (std::string_view a : rest) {
            if (a == "--help" || a == "-h") {
                printCommandHelp(c);
                return EXIT_OK;
            }
        }
        int rc = c.run(rest);
        // Flushed here rather than at exit, where a failure could no longer change the exit code.
        // An error the command already reported keeps its own code.
        if (std::fflush(stdout) != 0 && rc == EXIT_OK) {
            return EXIT_IO;
        }
        return rc;
    }
    return usageError("unknown command " + std::string(args[0]));
}
