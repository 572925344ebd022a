#include "card/card_keys.h"

#include <array>
#include <cstdio>
#include <limits>

#include "card/hex.h"
#include "card/item_values.h"
#include "rom/setup_abi.h"
#include "rom/setup_items.h"
#include "rom/setup_values.h"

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

// Item values as the ROM holds them: decimal; item 7 as hex pairs, one per
// byte of the item.
std::string itemCode(const Setup& s, uint8_t item) {
    if (item == platform::USER_INFO_ITEM) {
        return hexBytes(s.userInfo.data(), s.userInfo.size());
    }
    return std::to_string(s.values[item]);
}

int setUserBytes(Setup& s, std::string_view text, std::string& problem) {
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

std::string notAValue(uint8_t item, std::string_view text) {
    return "not a value of item " + std::to_string(item) + ": " + std::string(text);
}

int setItemCode(Setup& s, uint8_t item, std::string_view text, std::string& problem) {
    if (item == platform::USER_INFO_ITEM) {
        return setUserBytes(s, text, problem);
    }
    uint64_t v = 0;
    if (parseNumber(text, 0xFFFF, v) != 0 || !validItemValue(item, uint16_t(v))) {
        problem = notAValue(item, text);
        return -1;
    }
    s.values[item] = uint16_t(v);
    return 0;
}

// The code of a value that item `item`'s statement takes in a setup file: a
// value word in any mix of case, or, for the items that take numbers, a
// number in any of its forms that the statement accepts. -1 for none.
int readSetupFileValue(uint8_t item, std::string_view text, uint16_t& code) {
    const platform::SetupItem& entry = SETUP_ITEMS[item];
    for (const platform::SetupWord& w : entry.words) {
        if (platform::spellsWord(text, w.text)) {
            code = w.code;
            return 0;
        }
    }
    const std::string terminated(text);  // the number forms end at its 00h byte
    const platform::NumberForm n = platform::matchNumberForm(terminated.c_str());
    if (n.length == 0 || n.length != text.size()) {
        return -1;
    }
    switch (entry.encoding) {
        case platform::ItemEncoding::BaudDivisor:
            if (const platform::BaudRate* rate = platform::findBaudRate(n.value)) {
                code = rate->divisor;
                return 0;
            }
            return -1;
        case platform::ItemEncoding::LptSelector:
            if (const platform::LptAddress* lpt = platform::findLptAddress(n.value)) {
                code = lpt->selector;
                return 0;
            }
            return -1;
        case platform::ItemEncoding::VideoKilobytes:
            // The kilobytes are the code.
            if (n.value > platform::VIDEO_MEMORY_MAX_KB ||
                n.value % platform::VIDEO_MEMORY_STEP_KB != 0) {
                return -1;
            }
            code = uint16_t(n.value);
            return 0;
        case platform::ItemEncoding::Words:
        case platform::ItemEncoding::UserBytes:
            break;
    }
    return -1;
}

// An item's value in the setup file's words, as export writes it; item 7
// as hex pairs. A code given where the word belongs is refused with its word
// named, and with the key that takes codes.
int setItemWord(Setup& s, uint8_t item, std::string_view key, std::string_view text,
                std::string& problem) {
    if (item == platform::USER_INFO_ITEM) {
        return setUserBytes(s, text, problem);
    }
    uint16_t code = 0;
    if (readSetupFileValue(item, text, code) == 0) {
        s.values[item] = code;
        return 0;
    }
    uint64_t v = 0;
    if (parseNumber(text, 0xFFFF, v) == 0 && validItemValue(item, uint16_t(v))) {
        const std::string name = std::string(key) + std::to_string(item);
        problem = std::string(text) + " is the code of " + itemValueWord(item, uint16_t(v)) +
                  ": write " + name + "=" + itemValueWord(item, uint16_t(v)) + ", or " + name +
                  ".code=" + std::string(text);
        return -1;
    }
    problem = notAValue(item, text);
    return -1;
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
                return std::string(platform::wordOfCode(entry, v));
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
    std::string_view suffix = {};  // of a family: what follows the item number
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

// An item of a setup; `setup` gives the setup of a card, `key` the name of
// its keys, in the setup file's words and, with ".code", as the ROM holds it.
std::string wordOf(const Setup& s, uint8_t item) {
    return item == platform::USER_INFO_ITEM ? itemCode(s, item)
                                            : itemValueWord(item, s.values[item]);
}
template <auto setup>
std::string getItem(const CardState& s, uint8_t item) {
    return wordOf(setup(s), item);
}
template <auto setup, const std::string_view* key>
int setItem(CardState& s, uint8_t item, std::string_view text, std::string& problem) {
    return setItemWord(setup(s), item, *key, text, problem);
}
template <auto setup>
std::string getCode(const CardState& s, uint8_t item) {
    return itemCode(setup(s), item);
}
template <auto setup>
int setCode(CardState& s, uint8_t item, std::string_view text, std::string& problem) {
    return setItemCode(setup(s), item, text, problem);
}
constexpr auto AS_SHIPPED = [](const CardState& s) { return asShippedSetup(s.userInfoCapacity); };
constexpr std::string_view RECORDED_KEY = "recorded.";
constexpr std::string_view IN_USE_KEY = "in-use.";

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
    {RECORDED_KEY, getItem<RECORDED>, setItem<RECORDED, &RECORDED_KEY>, "recorded.N", {}},
    {IN_USE_KEY, getItem<IN_USE>, setItem<IN_USE, &IN_USE_KEY>, "in-use.N", {}},
    {"as-shipped.", getItem<AS_SHIPPED>, nullptr, "as-shipped.N (get only)",
     "item N's value in the setup file's words, as export writes\n"
     "it; set takes every spelling the setup file takes (378h,\n"
     "0x378, yes, ...); item 7 as upper-case hex pairs"},
    {RECORDED_KEY, getCode<RECORDED>, setCode<RECORDED>, "recorded.N.code", {}, ".code"},
    {IN_USE_KEY, getCode<IN_USE>, setCode<IN_USE>, "in-use.N.code", {}, ".code"},
    {"as-shipped.",
     getCode<AS_SHIPPED>,
     nullptr,
     "as-shipped.N.code (get only)",
     "item N's value as the ROM holds it, decimal (a UART\n"
     "divisor, a selector, ...); item 7 as hex pairs",
     ".code"},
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

bool isFamily(const KeyRow& row) {
    return row.name.back() == '.';
}

int findKey(std::string_view name, Key& key, std::string& problem) {
    for (const KeyRow& row : KEYS) {
        bool family = isFamily(row);
        if (family && name.starts_with(row.name) && name.ends_with(row.suffix) &&
            name.size() > row.name.size() + row.suffix.size() &&
            parseItemNumber(
                name.substr(row.name.size(), name.size() - row.name.size() - row.suffix.size()),
                key.item) == 0) {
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
        if (row.name == name && row.suffix.empty()) {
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

// The tables checked as they are built: no two rows of one name (a family's
// with its suffix), and every fault key a row of its own.
constexpr bool keyNamesUnique() {
    for (std::size_t i = 0; i < std::size(KEYS); ++i) {
        for (std::size_t j = i + 1; j < std::size(KEYS); ++j) {
            if (KEYS[i].name == KEYS[j].name && KEYS[i].suffix == KEYS[j].suffix) {
                return false;
            }
        }
    }
    return true;
}
constexpr bool everyFaultKeyARow() {
    for (std::string_view fault : FAULT_KEYS) {
        bool found = false;
        for (const KeyRow& row : KEYS) {
            found = found || (row.name == fault && row.suffix.empty());
        }
        if (!found) {
            return false;
        }
    }
    return true;
}
static_assert(keyNamesUnique(), "two key rows share a name");
static_assert(everyFaultKeyARow(), "a fault key has no row of its own");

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

namespace {

constexpr std::string_view HEX_SUFFIX = ".hex";

// The key that `name` names, without a ".hex" that gives its value in hex
// pairs, and that value's text.
int keyAndText(std::string_view name, std::string_view text, Key& key, std::string& value,
               std::string& problem) {
    value.assign(text);
    if (findKey(name, key, problem) == 0) {
        return 0;
    }
    if (!name.ends_with(HEX_SUFFIX) ||
        findKey(name.substr(0, name.size() - HEX_SUFFIX.size()), key, problem) != 0) {
        problem = "unknown key " + std::string(name);
        return -1;
    }
    std::vector<uint8_t> bytes(text.size() / 2 + 1);
    std::size_t size = 0;
    if (parseHexBytes(text, bytes.data(), bytes.size(), size) != 0 || size * 2 != text.size()) {
        problem = std::string(name) + " takes the value's bytes as hex pairs";
        return -1;
    }
    value.assign(bytes.begin(), bytes.begin() + long(size));
    return 0;
}

}  // namespace

int setCardKey(CardState& state, std::string_view name, std::string_view text,
               std::string& problem) {
    Key key;
    std::string value;
    if (keyAndText(name, text, key, value, problem) != 0) {
        return -1;
    }
    if (key.row->set == nullptr) {
        problem = std::string(name) + " can't be set";
        return -1;
    }
    CardState next = state;
    std::string why;
    if (key.row->set(next, key.item, value, why) != 0) {
        problem = why.empty() ? "not a value for " + std::string(name) + ": " + std::string(text)
                              : std::string(name) + ": " + why;
        return -1;
    }
    state = std::move(next);
    return 0;
}

std::string cardSettingOf(std::string_view name) {
    Key key;
    std::string value;
    std::string problem;
    if (keyAndText(name, {}, key, value, problem) != 0) {
        return std::string(name);
    }
    if (isFamily(*key.row)) {
        return std::string(key.row->name) + std::to_string(key.item);
    }
    return std::string(key.row->name);
}

std::string cardKeysListing(const CardState& state) {
    std::string text;
    for (const KeyRow& row : KEYS) {
        if (row.set == nullptr || !row.suffix.empty()) {
            continue;
        }
        const bool family = isFamily(row);
        for (uint8_t item = 0; item < (family ? platform::SETUP_ITEM_COUNT : 1); ++item) {
            std::string value = row.get(state, item);
            std::string name(row.name);
            if (family) {
                name += std::to_string(item);
            }
            // A value that a shell or a line would not carry as it is.
            bool plain = true;
            for (char c : value) {
                plain = plain && uint8_t(c) >= 0x21 && uint8_t(c) <= 0x7E;
            }
            if (!plain) {
                name += HEX_SUFFIX;
                value = hexBytes(reinterpret_cast<const uint8_t*>(value.data()), value.size());
            }
            text.append(name).append("=").append(value).append("\n");
        }
    }
    return text;
}

}  // namespace card
