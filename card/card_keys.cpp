#include "card/card_keys.h"

#include <array>
#include <cstdio>
#include <limits>

#include "platform/setup_abi.h"
#include "platform/setup_items.h"

namespace card {

namespace {

using platform::SETUP_ITEMS;

enum class KeyId {
    RomSignature,
    RomRevision,
    Chip,
    Service,
    UserInfo,
    RefuseIdentify,
    RefuseLoadDefaults,
    RefuseStore,
    RefuseQuery,
    RefuseSet,  // .N
    DosMemory,
    ChipSdp,
    ChipWriteUs,
    ChipFailPage,
    ChipProtect,
    ResetAfterSignal,
    Trace,
    Recorded,   // .N
    InUse,      // .N
    AsShipped,  // .N
    Chipset27,
    Chipset28,
    Chipset51,
    Board,
    Cr0,
    LastProgram,
    LastExit,
    LastTimeUs,
    LastBus,
};

struct KeyRow {
    std::string_view name;  // families end in '.', an item number follows
    KeyId id;
    bool settable;
};

constexpr std::array<KeyRow, 29> KEYS{{
    {"rom.signature", KeyId::RomSignature, true},
    {"rom.revision", KeyId::RomRevision, true},
    {"chip", KeyId::Chip, false},
    {"service", KeyId::Service, true},
    {"userinfo", KeyId::UserInfo, true},
    {"refuse.identify", KeyId::RefuseIdentify, true},
    {"refuse.load-defaults", KeyId::RefuseLoadDefaults, true},
    {"refuse.store", KeyId::RefuseStore, true},
    {"refuse.query", KeyId::RefuseQuery, true},
    {"refuse.set.", KeyId::RefuseSet, true},
    {"dos.memory", KeyId::DosMemory, true},
    {"chip.sdp", KeyId::ChipSdp, true},
    {"chip.write-us", KeyId::ChipWriteUs, true},
    {"chip.fail-page", KeyId::ChipFailPage, true},
    {"chip.protect", KeyId::ChipProtect, true},
    {"reset-after-signal", KeyId::ResetAfterSignal, true},
    {"trace", KeyId::Trace, true},
    {"recorded.", KeyId::Recorded, true},
    {"in-use.", KeyId::InUse, true},
    {"as-shipped.", KeyId::AsShipped, false},
    {"chipset.27", KeyId::Chipset27, false},
    {"chipset.28", KeyId::Chipset28, false},
    {"chipset.51", KeyId::Chipset51, false},
    {"board", KeyId::Board, false},
    {"cr0", KeyId::Cr0, false},
    {"last.program", KeyId::LastProgram, false},
    {"last.exit", KeyId::LastExit, false},
    {"last.time-us", KeyId::LastTimeUs, false},
    {"last.bus", KeyId::LastBus, false},
}};

constexpr char KEYS_HELP[] =
    "  rom.signature          the text at FFF00h up to its 00h byte (at most 255 characters)\n"
    "  rom.revision           major.minor and letter, as 1.2a\n"
    "  chip                   at29c010a or sst29ee010 (get only; init --chip sets it)\n"
    "  service                on or off\n"
    "  userinfo               off, or the capacity in bytes (0 to 65535)\n"
    "  refuse.identify, refuse.load-defaults, refuse.store, refuse.query,\n"
    "  refuse.set.0 ... refuse.set.14\n"
    "                         the status to answer with, 0 to 65535 (0 answers normally)\n"
    "  dos.memory             bytes the DOS heap offers a program\n"
    "  chip.sdp               on or off: software data protection\n"
    "  chip.write-us          write-cycle time of a page, microseconds\n"
    "  chip.fail-page         a page number (chip address / 128) that never programs, or none\n"
    "  chip.protect           on or off: hardware write protect\n"
    "  reset-after-signal     completion-signal rounds before the operator resets, 0 or more\n"
    "  trace                  on or off: the hardware trace of the next runs\n"
    "  recorded.N, in-use.N, as-shipped.N (get only)\n"
    "                         item N's value, decimal; item 7 as upper-case hex pairs\n"
    "  chipset.27, chipset.28, chipset.51, board, cr0\n"
    "                         the register, hex (get only)\n"
    "  last.program, last.exit, last.time-us, last.bus\n"
    "                         the last run (get only)\n";

struct Key {
    const KeyRow* row = nullptr;
    uint8_t item = 0;
};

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

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

std::string hexNumber(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, unsigned(value));
    return text;
}

const char* onOff(bool v) {
    return v ? "on" : "off";
}

Setup* setupOf(CardState& state, KeyId id) {
    return id == KeyId::Recorded ? &state.recorded : id == KeyId::InUse ? &state.inUse : nullptr;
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
        for (std::size_t i = 0; i < text.size(); i += 2) {
            int hi = hexDigit(text[i]);
            int lo = hexDigit(text[i + 1]);
            if (hi < 0 || lo < 0) {
                problem = "item 7 takes hex pairs";
                return -1;
            }
            bytes[i / 2] = uint8_t(hi * 16 + lo);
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

std::string hexBytes(const uint8_t* bytes, std::size_t size) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        text += HEX[bytes[i] >> 4];
        text += HEX[bytes[i] & 15];
    }
    return text;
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

std::string_view cardKeysHelp() {
    return KEYS_HELP;
}

int getCardKey(const CardState& state, std::string_view name, std::string& value,
               std::string& problem) {
    Key key;
    if (findKey(name, key, problem) != 0) {
        return -1;
    }
    const Registers& g = state.registers;
    switch (key.row->id) {
        case KeyId::RomSignature:
            value = getSignature(state);
            break;
        case KeyId::RomRevision:
            value = getRevision(state);
            break;
        case KeyId::Chip:
            value = chipModel(state.chip.type).name;
            break;
        case KeyId::Service:
            value = onOff(state.servicePresent);
            break;
        case KeyId::UserInfo:
            value = state.userInfoSupported ? std::to_string(state.userInfoCapacity) : "off";
            break;
        case KeyId::RefuseIdentify:
            value = std::to_string(state.faults.refuseIdentify);
            break;
        case KeyId::RefuseLoadDefaults:
            value = std::to_string(state.faults.refuseLoadDefaults);
            break;
        case KeyId::RefuseStore:
            value = std::to_string(state.faults.refuseStore);
            break;
        case KeyId::RefuseQuery:
            value = std::to_string(state.faults.refuseQuery);
            break;
        case KeyId::RefuseSet:
            value = std::to_string(state.faults.refuseSet[key.item]);
            break;
        case KeyId::DosMemory:
            value = std::to_string(state.dosMemory);
            break;
        case KeyId::ChipSdp:
            value = onOff(state.chip.sdp);
            break;
        case KeyId::ChipWriteUs:
            value = std::to_string(state.chip.writeUs);
            break;
        case KeyId::ChipFailPage:
            value = state.chip.failPage ? std::to_string(*state.chip.failPage) : "none";
            break;
        case KeyId::ChipProtect:
            value = onOff(state.chip.protect);
            break;
        case KeyId::ResetAfterSignal:
            value = std::to_string(state.resetAfterSignal);
            break;
        case KeyId::Trace:
            value = onOff(state.trace);
            break;
        case KeyId::Recorded:
            value = itemValue(state.recorded, key.item);
            break;
        case KeyId::InUse:
            value = itemValue(state.inUse, key.item);
            break;
        case KeyId::AsShipped:
            value = itemValue(asShippedSetup(state.userInfoCapacity), key.item);
            break;
        case KeyId::Chipset27:
            value = hexNumber(g.chipset27, 2);
            break;
        case KeyId::Chipset28:
            value = hexNumber(g.chipset28, 2);
            break;
        case KeyId::Chipset51:
            value = hexNumber(g.chipset51, 2);
            break;
        case KeyId::Board:
            value = hexNumber(g.board, 2);
            break;
        case KeyId::Cr0:
            value = hexNumber(g.cr0, 8);
            break;
        case KeyId::LastProgram:
            value = state.last.program;
            break;
        case KeyId::LastExit:
            value = std::to_string(state.last.exitCode);
            break;
        case KeyId::LastTimeUs:
            value = std::to_string(state.last.timeUs);
            break;
        case KeyId::LastBus:
            value = std::to_string(state.last.busAccesses);
            break;
    }
    return 0;
}

int setCardKey(CardState& state, std::string_view name, std::string_view text,
               std::string& problem) {
    Key key;
    if (findKey(name, key, problem) != 0) {
        return -1;
    }
    if (!key.row->settable) {
        problem = std::string(name) + " can't be set";
        return -1;
    }
    CardState next = state;
    int rc = 0;
    bool flag = false;
    switch (key.row->id) {
        case KeyId::RomSignature:
            if (text.size() > SIGNATURE_MAX) {
                rc = -1;
                break;
            }
            std::copy(text.begin(), text.end(), next.chip.contents.begin() + CHIP_ROM_ID);
            next.chip.contents[CHIP_ROM_ID + text.size()] = 0x00;
            break;
        case KeyId::RomRevision:
            rc = setRevision(next, text);
            break;
        case KeyId::Service:
            rc = parseOnOff(text, next.servicePresent);
            break;
        case KeyId::UserInfo:
            if (text == "off") {
                next.userInfoSupported = false;
                break;
            }
            {
                uint16_t capacity = 0;
                rc = setNumber(text, capacity);
                if (rc == 0) {
                    next.userInfoSupported = true;
                    resizeUserInfo(next, capacity);
                }
            }
            break;
        case KeyId::RefuseIdentify:
            rc = setNumber(text, next.faults.refuseIdentify);
            break;
        case KeyId::RefuseLoadDefaults:
            rc = setNumber(text, next.faults.refuseLoadDefaults);
            break;
        case KeyId::RefuseStore:
            rc = setNumber(text, next.faults.refuseStore);
            break;
        case KeyId::RefuseQuery:
            rc = setNumber(text, next.faults.refuseQuery);
            break;
        case KeyId::RefuseSet:
            rc = setNumber(text, next.faults.refuseSet[key.item]);
            break;
        case KeyId::DosMemory:
            rc = setNumber(text, next.dosMemory);
            break;
        case KeyId::ChipSdp:
            rc = parseOnOff(text, next.chip.sdp);
            break;
        case KeyId::ChipWriteUs:
            rc = setNumber(text, next.chip.writeUs);
            break;
        case KeyId::ChipFailPage:
            if (text == "none") {
                next.chip.failPage.reset();
                break;
            }
            {
                uint32_t page = 0;
                rc = setNumber(text, page, CHIP_SIZE / CHIP_PAGE_SIZE - 1);
                next.chip.failPage = page;
            }
            break;
        case KeyId::ChipProtect:
            rc = parseOnOff(text, next.chip.protect);
            break;
        case KeyId::ResetAfterSignal:
            rc = setNumber(text, next.resetAfterSignal);
            break;
        case KeyId::Trace:
            rc = parseOnOff(text, flag);
            next.trace = flag;
            break;
        case KeyId::Recorded:
        case KeyId::InUse:
            if (setItemValue(*setupOf(next, key.row->id), key.item, text, problem) != 0) {
                problem = std::string(name) + ": " + problem;
                return -1;
            }
            break;
        case KeyId::Chip:
        case KeyId::AsShipped:
        case KeyId::Chipset27:
        case KeyId::Chipset28:
        case KeyId::Chipset51:
        case KeyId::Board:
        case KeyId::Cr0:
        case KeyId::LastProgram:
        case KeyId::LastExit:
        case KeyId::LastTimeUs:
        case KeyId::LastBus:
            rc = -1;  // read-only, refused above
            break;
    }
    if (rc != 0) {
        problem = "not a value for " + std::string(name) + ": " + std::string(text);
        return -1;
    }
    state = std::move(next);
    return 0;
}

}  // namespace card
