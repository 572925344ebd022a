#include "card/card_keys.h"

#include <array>
#include <cstdio>
#include <limits>

#include "card/hex.h"
#include "card/item_values.h"
#include "rom/setup_abi.h"
#include "rom/setup_items.h"

namespace card {

namespace {

using platform::SETUP_ITEMS;

int parseItemNumber(std::string_view text, uint8_t& item) {
    if (text.empty() || text.size() > 2) {
        return -1;
    }
    unsigned n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return -1;
        }
        n = n * 10 + unsigned(c - '0');
    }
    if (n >= platform::SETUP_ITEM_COUNT || (text.size() == 2 && text[0] == '0')) {
        return -1;
    }
    item = uint8_t(n);
    return 0;
}

// A decimal number from 0 to `max`.
int parseNumber(std::string_view text, uint64_t max, uint64_t& value) {
    if (text.empty() || text.size() > 20) {
        return -1;
    }
    uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return -1;
        }
        unsigned digit = unsigned(c - '0');
        if (n > (max - digit) / 10) {
            return -1;
        }
        n = n * 10 + digit;
    }
    value = n;
    return 0;
}

int parseOnOff(std::string_view text, bool& value) {
    if (text == "on") {
        value = true;
        return 0;
    }
    if (text == "off") {
        value = false;
        return 0;
    }
    return -1;
}

const char* onOff(bool v) {
    return v ? "on" : "off";
}

std::string itemValue(const Setup& s, uint8_t item) {
    if (item == platform::USER_INFO_ITEM) {
        return hexBytes(s.userInfo.data(), s.userInfo.size());
    }
    return std::to_string(s.values[item]);
}

int setItemValue(Setup& s, uint8_t item, std::string_view text, std::string& problem) {
    if (item == platform::USER_INFO_ITEM) {
        if (text.size() % 2 != 0 || text.size() / 2 > s.userInfo.size()) {
            problem =
                "item 7 takes at most " + std::to_string(s.userInfo.size()) + " bytes as hex pairs";
            return -1;
        }
        std::vector<uint8_t> bytes(s.userInfo.size(), 0);
        std::size_t size = 0;
        if (parseHexBytes(text, bytes.data(), bytes.size(), size) != 0) {
            problem = "item 7 takes hex pairs";
            return -1;
        }
        s.userInfo = std::move(bytes);
        return 0;
    }
    uint64_t v = 0;
    if (parseNumber(text, 0xFFFF, v) != 0 || !validItemValue(item, uint16_t(v))) {
        problem = "not a value of item " + std::to_string(item) + ": " + std::string(text);
        return -1;
    }
    s.values[item] = uint16_t(v);
    return 0;
}

void resizeUserInfo(CardState& state, uint16_t capacity) {
    state.userInfoCapacity = capacity;
    state.recorded.userInfo.resize(capacity, 0);
    state.inUse.userInfo.resize(capacity, 0);
}

int setRevision(CardState& state, std::string_view text) {
    // major.minor followed by one letter: "1.2a"
    std::size_t dot = text.find('.');
    if (dot == std::string_view::npos || text.size() < dot + 3) {
        return -1;
    }
    uint64_t major = 0;
    uint64_t minor = 0;
    char letter = text.back();
    if (parseNumber(text.substr(0, dot), 255, major) != 0 ||
        parseNumber(text.substr(dot + 1, text.size() - dot - 2), 255, minor) != 0 || letter < 'a' ||
        letter > 'z') {
        return -1;
    }
    auto& chip = state.chip.contents;
    chip[CHIP_ROM_ID + platform::ROM_ID_REV_MAJOR] = uint8_t(major);
    chip[CHIP_ROM_ID + platform::ROM_ID_REV_MINOR] = uint8_t(minor);
    chip[CHIP_ROM_ID + platform::ROM_ID_REV_LETTER] = uint8_t(letter - 'a');
    return 0;
}

std::string getRevision(const CardState& state) {
    const auto& chip = state.chip.contents;
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u%c",
                  unsigned(chip[CHIP_ROM_ID + platform::ROM_ID_REV_MAJOR]),
                  unsigned(chip[CHIP_ROM_ID + platform::ROM_ID_REV_MINOR]),
                  char('a' + chip[CHIP_ROM_ID + platform::ROM_ID_REV_LETTER]));
    return text;
}

constexpr std::size_t SIGNATURE_MAX = 255;

std::string getSignature(const CardState& state) {
    const auto& chip = state.chip.contents;
    std::string text;
    for (uint32_t at = CHIP_ROM_ID; at < CHIP_SIZE && chip[at] != 0; ++at) {
        text.push_back(char(chip[at]));
    }
    return text;
}

// A value that must be a number up to `max`, into `field`.
template <typename T>
int setNumber(std::string_view text, T& field, uint64_t max = std::numeric_limits<T>::max()) {
    uint64_t v = 0;
    if (parseNumber(text, max, v) != 0) {
        return -1;
    }
    field = T(v);
    return 0;
}

}  // namespace

std::string itemValueWord(uint8_t item, uint16_t v) {
    using platform::ItemEncoding;
    if (item < platform::SETUP_ITEM_COUNT && validItemValue(item, v)) {
        const platform::SetupItem& entry = SETUP_ITEMS[item];
        switch (entry.encoding) {
            case ItemEncoding::Words:
                return std::string(entry.words[v]);
            case ItemEncoding::BaudDivisor:
                for (const platform::BaudRate& b : platform::baudDivisorTable) {
                    if (b.divisor == v) {
                        return std::to_string(b.rate);
                    }
                }
                break;
            case ItemEncoding::LptSelector:
                if (v == 0) {
                    return "off";
                }
                for (const platform::LptAddress& l : platform::lptAddressTable) {
                    if (l.selector == v) {
                        return hexNumber(l.address, 3) + "h";
                    }
                }
                break;
            case ItemEncoding::VideoKilobytes:
                return v == 0 ? "off" : std::to_string(v);
            case ItemEncoding::UserBytes:
                break;
        }
    }
    return std::string("?").append(std::to_string(v));
}

std::string exportSetup(const Setup& setup, bool withUserInfo) {
    std::string text;
    for (const platform::SetupItem& item : SETUP_ITEMS) {
        if (item.number == platform::USER_INFO_ITEM && !withUserInfo) {
            continue;
        }
        text += item.keyword;
        if (item.number == platform::USER_INFO_ITEM) {
            // The byte list offers every byte the item holds; with no bytes
            // at all an empty string says the same.
            if (setup.userInfo.empty()) {
                text += " \"\"";
            }
            for (uint8_t b : setup.userInfo) {
                text += ' ';
                text += std::to_string(b);
            }
        } else {
            text += ' ';
            text += itemValueWord(item.number, setup.values[item.number]);
        }
        text += '\n';
    }
    return text;
}

namespace {

// ---- the keys: one row each, with how its value is read and set

struct KeyRow {
    std::string_view name;  // families end in '.', an item number follows
    std::string (*get)(const CardState& state, uint8_t item);
    // -1 when `text` is no value of the key, with `problem` set when there is
    // more to say than that; nullptr for a key that is get only.
    int (*set)(CardState& state, uint8_t item, std::string_view text, std::string& problem);
    std::string_view shownAs;  // the name in the help, when not `name`
    // The help; a row without one is told with the next row that has one.
    // Lines after the first are indented as the first.
    std::string_view help;
};

// Rows of the usual kinds, over `field`: a generic lambda giving the value's
// place in the card, `[](auto& s) -> auto& { return s.trace; }`; `show`
// makes the value's text, `read` takes it back (0, or -1 for no value).
template <auto field, auto show>
std::string getField(const CardState& s, uint8_t) {
    return show(field(s));
}
template <auto field, auto read>
int setField(CardState& s, uint8_t, std::string_view text, std::string&) {
    return read(text, field(s));
}

constexpr auto DECIMAL = [](auto v) { return std::to_string(v); };
constexpr auto READ_DECIMAL = [](std::string_view text, auto& v) { return setNumber(text, v); };
constexpr auto ON_OFF = [](bool v) { return std::string(onOff(v)); };
constexpr auto READ_ON_OFF = [](std::string_view text, bool& v) { return parseOnOff(text, v); };
template <int digits>
constexpr auto HEX = [](uint32_t v) { return hexNumber(v, digits); };

template <auto field>
constexpr KeyRow numberRow(std::string_view name, std::string_view help) {
    return {name, getField<field, DECIMAL>, setField<field, READ_DECIMAL>, {}, help};
}
template <auto field>
constexpr KeyRow flagRow(std::string_view name, std::string_view help) {
    return {name, getField<field, ON_OFF>, setField<field, READ_ON_OFF>, {}, help};
}
template <auto field>
constexpr KeyRow readOnlyRow(std::string_view name, std::string_view help) {
    return {name, getField<field, DECIMAL>, nullptr, {}, help};
}
template <auto field, int digits>
constexpr KeyRow registerRow(std::string_view name, std::string_view help) {
    return {name, getField<field, HEX<digits>>, nullptr, {}, help};
}

// An item of a setup; `setup` gives the setup of a card.
template <auto setup>
std::string getItem(const CardState& s, uint8_t item) {
    return itemValue(setup(s), item);
}
template <auto setup>
int setItem(CardState& s, uint8_t item, std::string_view text, std::string& problem) {
    return setItemValue(setup(s), item, text, problem);
}

std::string getAsShipped(const CardState& s, uint8_t item) {
    return itemValue(asShippedSetup(s.userInfoCapacity), item);
}

int setSignature(CardState& s, uint8_t, std::string_view text, std::string&) {
    if (text.size() > SIGNATURE_MAX) {
        return -1;
    }
    std::copy(text.begin(), text.end(), s.chip.contents.begin() + CHIP_ROM_ID);
    s.chip.contents[CHIP_ROM_ID + text.size()] = 0x00;
    return 0;
}

std::string getChip(const CardState& s, uint8_t) {
    return std::string(chipModel(s.chip.type).name);
}

std::string getUserInfo(const CardState& s, uint8_t) {
    return s.userInfoSupported ? std::to_string(s.userInfoCapacity) : "off";
}
int setUserInfo(CardState& s, uint8_t, std::string_view text, std::string&) {
    if (text == "off") {
        s.userInfoSupported = false;
        return 0;
    }
    uint16_t capacity = 0;
    if (setNumber(text, capacity) != 0) {
        return -1;
    }
    s.userInfoSupported = true;
    resizeUserInfo(s, capacity);
    return 0;
}

// A chip fault that is a number up to `max`, or none.
template <auto field, uint64_t max>
std::string getOptional(const CardState& s, uint8_t) {
    const std::optional<uint32_t>& v = field(s);
    return v ? std::to_string(*v) : "none";
}
template <auto field, uint64_t max>
int setOptional(CardState& s, uint8_t, std::string_view text, std::string&) {
    std::optional<uint32_t>& v = field(s);
    if (text == "none") {
        v.reset();
        return 0;
    }
    uint32_t n = 0;
    if (setNumber(text, n, max) != 0) {
        return -1;
    }
    v = n;
    return 0;
}
constexpr auto FAIL_PAGE = [](auto& s) -> auto& {
    return s.chip.failPage;
};
constexpr auto DROP_BYTE = [](auto& s) -> auto& {
    return s.chip.dropByte;
};
constexpr uint64_t LAST_PAGE = CHIP_SIZE / CHIP_PAGE_SIZE - 1;

// The name comes from the command line (cardrun's program file): shown
// escaped, so it stays one line of text.
std::string getProgram(const CardState& s, uint8_t) {
    return escapedText(s.last.program);
}

std::string getExit(const CardState& s, uint8_t) {
    return s.last.ended ? std::to_string(s.last.exitCode) : std::string(NOT_ENDED);
}

constexpr auto RECORDED = [](auto& s) -> auto& {
    return s.recorded;
};
constexpr auto IN_USE = [](auto& s) -> auto& {
    return s.inUse;
};

constexpr KeyRow KEYS[] = {
    {"rom.signature",
     [](const CardState& s, uint8_t) { return getSignature(s); },
     setSignature,
     {},
     "the text at FFF00h up to its 00h byte (at most 255 characters)"},
    {"rom.revision",
     [](const CardState& s, uint8_t) { return getRevision(s); },
     [](CardState& s, uint8_t, std::string_view text, std::string&) {
         return setRevision(s, text);
     },
     {},
     "major.minor and letter, as 1.2a"},
    {"chip", getChip, nullptr, {}, "at29c010a or sst29ee010 (get only; init --chip sets it)"},
    flagRow < [](auto& s) -> auto& {return s.servicePresent;
}  // namespace
> ("service", "on or off"),
    {"userinfo", getUserInfo, setUserInfo, {}, "off, or the capacity in bytes (0 to 65535)"},
    numberRow < [](auto& s) -> auto& {
    return s.faults.refuseIdentify;
}
> ("refuse.identify", {}), numberRow < [](auto& s) -> auto& {
    return s.faults.refuseLoadDefaults;
}
> ("refuse.load-defaults", {}), numberRow < [](auto& s) -> auto& {
    return s.faults.refuseStore;
}
> ("refuse.store", {}), numberRow < [](auto& s) -> auto& {
    return s.faults.refuseQuery;
}
> ("refuse.query", {}),
    {"refuse.set.",
     [](const CardState& s, uint8_t item) { return std::to_string(s.faults.refuseSet[item]); },
     [](CardState& s, uint8_t item, std::string_view text, std::string&) {
         return setNumber(text, s.faults.refuseSet[item]);
     },
     "refuse.set.0 ... refuse.set.14",
     "the status to answer with, 0 to 65535 (0 answers normally)"},
    numberRow < [](auto& s) -> auto& {
    return s.dosMemory;
}
> ("dos.memory", "bytes the DOS heap offers a program"), flagRow < [](auto& s) -> auto& {
    return s.chip.sdp;
}
> ("chip.sdp", "on or off: software data protection"), numberRow < [](auto& s) -> auto& {
    return s.chip.writeUs;
}
> ("chip.write-us", "write-cycle time of a page, microseconds"),
    {"chip.fail-page",
     getOptional<FAIL_PAGE, LAST_PAGE>,
     setOptional<FAIL_PAGE, LAST_PAGE>,
     {},
     "a page number (chip address / 128) that never programs, or none"},
    {"chip.drop-byte",
     getOptional<DROP_BYTE, CHIP_SIZE - 1>,
     setOptional<DROP_BYTE, CHIP_SIZE - 1>,
     {},
     "a chip address (0 to 131071) whose byte every page write\nleaves erased (FFh), or none"},
    flagRow < [](auto& s) -> auto& {
    return s.chip.protect;
}
> ("chip.protect", "on or off: hardware write protect"), numberRow < [](auto& s) -> auto& {
    return s.resetAfterSignal;
}
> ("reset-after-signal", "completion-signal rounds before the operator resets, 0 or more"),
    flagRow < [](auto& s) -> auto& {
    return s.trace;
}
> ("trace", "on or off: the hardware trace of the next runs"), flagRow < [](auto& s) -> auto& {
    return s.cpuV86;
}
> ("cpu.v86",
   "on or off: the CPU runs DOS in V86 mode, as under a memory\n"
   "manager (SMSW then shows protected mode)"),
    {"recorded.", getItem<RECORDED>, setItem<RECORDED>, "recorded.N", {}},
    {"in-use.", getItem<IN_USE>, setItem<IN_USE>, "in-use.N", {}},
    {"as-shipped.", getAsShipped, nullptr, "as-shipped.N (get only)",
     "item N's value, decimal; item 7 as upper-case hex pairs"},
    registerRow < [](auto& s) -> auto& {
    return s.registers.chipset27;
}
, 2 > ("chipset.27", {}), registerRow < [](auto& s) -> auto& {
    return s.registers.chipset28;
}
, 2 > ("chipset.28", {}), registerRow < [](auto& s) -> auto& {
    return s.registers.chipset51;
}
, 2 > ("chipset.51", {}), registerRow < [](auto& s) -> auto& {
    return s.registers.board;
}
, 2 > ("board", {}), registerRow < [](auto& s) -> auto& {
    return s.registers.cr0;
}
, 8 > ("cr0", "the register, hex (get only)"), {"last.program", getProgram, nullptr, {}, {}},
    {"last.exit", getExit, nullptr, {}, {}}, readOnlyRow < [](auto& s) -> auto& {
    return s.last.timeUs;
}
> ("last.time-us", {}), readOnlyRow < [](auto& s) -> auto& {
    return s.last.busAccesses;
}
> ("last.bus", "the last run (get only)"),
};  // namespace card

struct Key {
    const KeyRow* row = nullptr;
    uint8_t item = 0;
};

int findKey(std::string_view name, Key& key, std::string& problem) {
    for (const KeyRow& row : KEYS) {
        bool family = row.name.back() == '.';
        if (family && name.substr(0, row.name.size()) == row.name &&
            parseItemNumber(name.substr(row.name.size()), key.item) == 0) {
            key.row = &row;
            return 0;
        }
        if (!family && name == row.name) {
            key.row = &row;
            return 0;
        }
    }
    problem = "unknown key " + std::string(name);
    return -1;
}

const KeyRow* rowNamed(std::string_view name) {
    for (const KeyRow& row : KEYS) {
        if (row.name == name) {
            return &row;
        }
    }
    return nullptr;
}

// The keys of cardFaultsText, in its order; "refuse.set." stands for its
// fifteen keys.
constexpr std::string_view FAULT_KEYS[] = {
    "refuse.identify", "refuse.load-defaults", "refuse.store",   "refuse.query", "refuse.set.",
    "service",         "chip.fail-page",       "chip.drop-byte", "chip.protect",
};

// The help's columns: names from the third, the help from the 26th (on a
// line of its own below names that reach it); a list of names wraps before
// the 79th.
constexpr std::size_t HELP_INDENT = 2;
constexpr std::size_t HELP_COLUMN = 25;
constexpr std::size_t HELP_WIDTH = 78;

}  // namespace

std::string cardFaultsText(const CardState& state) {
    const CardState factory = factoryCard(state.chip.type);
    std::string text;
    for (std::string_view name : FAULT_KEYS) {
        const KeyRow* row = rowNamed(name);
        bool family = name.back() == '.';
        for (uint8_t item = 0; item < (family ? platform::SETUP_ITEM_COUNT : 1); ++item) {
            std::string value = row->get(state, item);
            if (value != row->get(factory, item)) {
                text.append(" ").append(name);
                if (family) {
                    text += std::to_string(item);
                }
                text.append("=").append(value);
            }
        }
    }
    return text.empty() ? " none" : text;
}

std::string cardKeysHelp() {
    std::string text;
    std::string line;  // the names of the rows not yet told
    for (const KeyRow& row : KEYS) {
        std::string_view name = row.shownAs.empty() ? row.name : row.shownAs;
        if (line.empty()) {
            line.assign(HELP_INDENT, ' ');
        } else if (line.size() + 2 + name.size() > HELP_WIDTH) {
            text += line + ",\n";
            line.assign(HELP_INDENT, ' ');
        } else {
            line += ", ";
        }
        line += name;
        if (row.help.empty()) {
            continue;
        }
        if (line.size() < HELP_COLUMN) {
            line.resize(HELP_COLUMN, ' ');
        } else {
            text += line + "\n";
            line.assign(HELP_COLUMN, ' ');
        }
        for (std::string_view help = row.help;;) {
            std::size_t end = help.find('\n');
            text += line;
            text += help.substr(0, end);
            text += '\n';
            if (end == std::string_view::npos) {
                break;
            }
            help.remove_prefix(end + 1);
            line.assign(HELP_COLUMN, ' ');
        }
        line.clear();
    }
    return text;
}

int getCardKey(const CardState& state, std::string_view name, std::string& value,
               std::string& problem) {
    Key key;
    if (findKey(name, key, problem) != 0) {
        return -1;
    }
    value = key.row->get(state, key.item);
    return 0;
}

int setCardKey(CardState& state, std::string_view name, std::string_view text,
               std::string& problem) {
    Key key;
    if (findKey(name, key, problem) != 0) {
        return -1;
    }
    if (key.row->set == nullptr) {
        problem = std::string(name) + " can't be set";
        return -1;
    }
    CardState next = state;
    std::string why;
    if (key.row->set(next, key.item, text, why) != 0) {
        problem = why.empty() ? "not a value for " + std::string(name) + ": " + std::string(text)
                              : std::string(name) + ": " + why;
        return -1;
    }
    state = std::move(next);
    return 0;
}

}  // namespace card
