/*
 * Gives the card's settings and readings names, and turns their values into text and back. One
 * table, KEYS, ties each name to a function that reads it and, unless it is get only, one that
 * sets it. findKey finds the row for a name, and getCardKey and setCardKey call that row's
 * functions; the help, the fault text and the listing walk the same table, so its order is also
 * theirs, except that faults have an order of their own. Setters change a copy of the card, which
 * replaces the original only after the value was accepted. The table's names and fault places are
 * checked at compile time.
 */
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

using rom::SETUP_ITEMS;

// Each item has exactly one spelling: "7" and "10" are taken, "07" is not. At most two digits are
// read, so `n` can't overflow, and `item` is written only on success. The result can index tables
// of SETUP_ITEM_COUNT entries without another check.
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
    if (n >= rom::SETUP_ITEM_COUNT || (text.size() == 2 && text[0] == '0')) {
        return -1;
    }
    item = uint8_t(n);
    return 0;
}

// A decimal number from 0 to `max`.
int parseNumber(std::string_view text, uint64_t max, uint64_t& value) {
    // 20 digits are enough for the largest 64-bit number, 18446744073709551615. Leading zeros are
    // accepted as long as the text stays within that length.
    if (text.empty() || text.size() > 20) {
        return -1;
    }
    uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return -1;
        }
        unsigned digit = unsigned(c - '0');
        // Tests whether n * 10 + digit would exceed `max` without computing it, so nothing
        // overflows. With max 65535 and n 6553, digit 5 gives 65530 / 10 = 6553 and passes; digit
        // 6 gives 65529 / 10 = 6552 and is refused. `max` must be at least 9, or the subtraction
        // could wrap.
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
    // The user information lives in its own byte vector, so this item must be caught before
    // `values` is indexed for it.
    if (item == rom::USER_INFO_ITEM) {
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
    // The new bytes start as zeros at the full capacity, so a shorter text is padded: with a
    // capacity of 4, "4142" gives 41 42 00 00. The size never changes, which decodeCard relies on.
    // Working in a separate vector leaves the setup untouched when a digit is wrong.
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
    if (item == rom::USER_INFO_ITEM) {
        return setUserBytes(s, text, problem);
    }
    uint64_t v = 0;
    // The limit of FFFFh is applied first. Otherwise the cast would cut a larger number, and 65537
    // would be judged as 1.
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
    // Words are tried before numbers, for every kind of item. `code` is written only when a value
    // is found.
    const rom::SetupItem& entry = SETUP_ITEMS[item];
    for (const rom::SetupWord& w : entry.words) {
        if (rom::spellsWord(text, w.text)) {
            code = w.code;
            return 0;
        }
    }
    const std::string terminated(text);  // the number forms end at its 00h byte
    const rom::NumberForm n = rom::matchNumberForm(terminated.c_str());
    // The form must cover the whole text. A number followed by anything else matches only in part,
    // so its length differs from the text's and the value is refused.
    if (n.length == 0 || n.length != text.size()) {
        return -1;
    }
    switch (entry.encoding) {
        case rom::ItemEncoding::BaudDivisor:
            // The user writes a rate, but the setup holds the UART divisor that belongs to it. A
            // rate that is not in the table is refused, not rounded to a near one.
            if (const rom::BaudRate* rate = rom::findBaudRate(n.value)) {
                code = rate->divisor;
                return 0;
            }
            return -1;
        case rom::ItemEncoding::LptSelector:
            if (const rom::LptAddress* lpt = rom::findLptAddress(n.value)) {
                code = lpt->selector;
                return 0;
            }
            return -1;
        case rom::ItemEncoding::VideoKilobytes:
            // The kilobytes are the code.
            if (n.value > rom::VIDEO_MEMORY_MAX_KB || n.value % rom::VIDEO_MEMORY_STEP_KB != 0) {
                return -1;
            }
            code = uint16_t(n.value);
            return 0;
        // Items of words take no numbers, and user bytes are handled by setItemWord before it gets
        // here, so both end as no value.
        case rom::ItemEncoding::Words:
        case rom::ItemEncoding::UserBytes:
            break;
    }
    return -1;
}

// An item's value in the setup file's words, as export writes it; item 7
// as hex pairs. A code given where the word belongs is refused with its word
// named, and with the key that takes codes.
int setItemWord(Setup& s, uint8_t item, std::string_view key, std::string_view text,
                std::string& problem) {
    if (item == rom::USER_INFO_ITEM) {
        return setUserBytes(s, text, problem);
    }
    uint16_t code = 0;
    if (readSetupFileValue(item, text, code) == 0) {
        s.values[item] = code;
        return 0;
    }
    // Reached only when the text is no value of the statement. If it is a valid code instead, the
    // message names both ways to write it: for key "recorded." and item 3, `name` is "recorded.3"
    // and the second suggestion starts with "recorded.3.code=". A number that the statement itself
    // accepts never comes here.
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

// The capacity and both setups change together, as a card file in which they differ is refused on
// loading. Growing appends zeros. Shrinking cuts bytes off the end, and growing again does not
// bring them back.
void resizeUserInfo(CardState& state, uint16_t capacity) {
    state.userInfoCapacity = capacity;
    state.recorded.userInfo.resize(capacity, 0);
    state.inUse.userInfo.resize(capacity, 0);
}

int setRevision(CardState& state, uint8_t, std::string_view text, std::string&) {
    // major.minor followed by one letter: "1.2a"
    std::size_t dot = text.find('.');
    // After the dot there must be at least one digit and the letter, which also keeps the length
    // of the minor number from wrapping below. For "1.2a" the dot is at 1, the size is 4, and the
    // minor part has 4 - 1 - 2 = 1 character.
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
    // All three parts have been checked by now, so the chip never gets half a revision. They go
    // straight into the chip's contents, the letter as its distance from 'a': "1.2a" is stored as
    // 1, 2, 0.
    auto& chip = state.chip.contents;
    chip[CHIP_ROM_ID + rom::ROM_ID_REV_MAJOR] = uint8_t(major);
    chip[CHIP_ROM_ID + rom::ROM_ID_REV_MINOR] = uint8_t(minor);
    chip[CHIP_ROM_ID + rom::ROM_ID_REV_LETTER] = uint8_t(letter - 'a');
    return 0;
}

std::string getRevision(const CardState& state, uint8_t) {
    const auto& chip = state.chip.contents;
    // The longest text is "255.255" with one character and the closing zero, 9 bytes, so 16 are
    // enough.
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u%c", unsigned(chip[CHIP_ROM_ID + rom::ROM_ID_REV_MAJOR]),
                  unsigned(chip[CHIP_ROM_ID + rom::ROM_ID_REV_MINOR]),
                  char('a' + chip[CHIP_ROM_ID + rom::ROM_ID_REV_LETTER]));
    return text;
}

constexpr std::size_t SIGNATURE_MAX = 255;

std::string getSignature(const CardState& state, uint8_t) {
    const auto& chip = state.chip.contents;
    std::string text;
    // The end of the chip stops the loop too, for contents that have no 00h byte after the
    // signature.
    for (uint32_t at = CHIP_ROM_ID; at < CHIP_SIZE && chip[at] != 0; ++at) {
        text.push_back(char(chip[at]));
    }
    return text;
}

// A value that must be a number up to `max`, into `field`.
template <typename T>
int setNumber(std::string_view text, T& field, uint64_t max = std::numeric_limits<T>::max()) {
    // The number is parsed in 64 bits and held to `max` before the cast, so it is refused and not
    // cut when it does not fit. A caller that gives its own `max` must keep it within the range of
    // T. `field` is unchanged on failure.
    uint64_t v = 0;
    if (parseNumber(text, max, v) != 0) {
        return -1;
    }
    field = T(v);
    return 0;
}

}  // namespace

// A code that has no word comes back as "?" and its number, so 5 would give "?5", and an odd value
// stays visible instead of stopping the caller. Item 7 ends there too, as it has no single word.
// The item number is tested first because it indexes SETUP_ITEMS.
std::string itemValueWord(uint8_t item, uint16_t v) {
    using rom::ItemEncoding;
    if (item < rom::SETUP_ITEM_COUNT && validItemValue(item, v)) {
        const rom::SetupItem& entry = SETUP_ITEMS[item];
        switch (entry.encoding) {
            case ItemEncoding::Words:
                return std::string(rom::wordOfCode(entry, v));
            case ItemEncoding::BaudDivisor:
                for (const rom::BaudRate& b : rom::baudDivisorTable) {
                    if (b.divisor == v) {
                        return std::to_string(b.rate);
                    }
                }
                break;
            case ItemEncoding::LptSelector:
                // Selector 0 means no port, so it is answered before the address table is
                // searched.
                if (v == 0) {
                    return "off";
                }
                for (const rom::LptAddress& l : rom::lptAddressTable) {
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
    for (const rom::SetupItem& item : SETUP_ITEMS) {
        if (item.number == rom::USER_INFO_ITEM && !withUserInfo) {
            continue;
        }
        // Each item gives one line, its keyword and then its value. User information holding 41h
        // and 00h is written as the decimal numbers 65 and 0, each after a blank.
        text += item.keyword;
        if (item.number == rom::USER_INFO_ITEM) {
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
    using Get = std::string (*)(const CardState& state, uint8_t item);
    // -1 when `text` is no value of the key, with `problem` set when there is
    // more to say than that.
    using Set = int (*)(CardState& state, uint8_t item, std::string_view text,
                        std::string& problem);
    // `item` is the number taken from a family's name. For other keys it is 0, and their functions
    // ignore it.
    Get get;
    Set set;                   // nullptr for a key that is get only
    std::string_view shownAs;  // the name in the help, when not `name`
    // The help; a row without one is told with the next row that has one.
    // Lines after the first are indented as the first.
    std::string_view help;
    // Lets two families share a name: "recorded.3" and "recorded.3.code" belong to different rows,
    // the second with the suffix ".code".
    std::string_view suffix = {};  // of a family: what follows the item number
    // A key that makes the card fail when set otherwise than on a factory
    // card: its place in cardFaultsText, from 1; 0 for the other keys.
    uint8_t fault = 0;
};

// Rows of the usual kinds, over `field`: a generic lambda giving the value's
// place in the card, `[](auto* s) { return &s->trace; }`; `show`
// makes the value's text, `read` takes it back (0, or -1 for no value).
template <auto field, auto show>
std::string getField(const CardState& s, uint8_t) {
    // The lambda is generic, so the same one yields a const pointer here and a writable one in
    // setField. A row needs to name its field only once.
    return show(*field(&s));
}
template <auto field, auto read>
int setField(CardState& s, uint8_t, std::string_view text, std::string&) {
    // `read` writes directly into the card it is given, which for setCardKey is a copy.
    return read(text, *field(&s));
}

constexpr auto DECIMAL = [](auto v) { return std::to_string(v); };
constexpr auto READ_DECIMAL = [](std::string_view text, auto& v) { return setNumber(text, v); };
constexpr auto ON_OFF = [](bool v) { return std::string(onOff(v)); };
constexpr auto READ_ON_OFF = [](std::string_view text, bool& v) { return parseOnOff(text, v); };
template <int digits>
constexpr auto HEX = [](uint32_t v) { return hexNumber(v, digits); };

constexpr KeyRow key(std::string_view name, KeyRow::Get get, KeyRow::Set set, std::string_view help,
                     uint8_t fault = 0) {
    return {name, get, set, {}, help, {}, fault};
}
constexpr KeyRow family(std::string_view name, KeyRow::Get get, KeyRow::Set set,
                        std::string_view shownAs, std::string_view help,
                        std::string_view suffix = {}, uint8_t fault = 0) {
    return {name, get, set, shownAs, help, suffix, fault};
}
template <auto field>
constexpr KeyRow numberRow(std::string_view name, std::string_view help, uint8_t fault = 0) {
    // The range follows from the field's own type: a 16-bit field refuses 65536 with no limit
    // stated in the row.
    return {name, getField<field, DECIMAL>, setField<field, READ_DECIMAL>, {}, help, {}, fault};
}
template <auto field>
constexpr KeyRow flagRow(std::string_view name, std::string_view help, uint8_t fault = 0) {
    return {name, getField<field, ON_OFF>, setField<field, READ_ON_OFF>, {}, help, {}, fault};
}
template <auto field>
constexpr KeyRow readOnlyRow(std::string_view name, std::string_view help) {
    // Without a setter, setCardKey answers that the key can't be set, and cardKeysListing leaves
    // it out.
    return {name, getField<field, DECIMAL>, nullptr, {}, help};
}
template <auto field, int digits>
constexpr KeyRow registerRow(std::string_view name, std::string_view help) {
    return {name, getField<field, HEX<digits>>, nullptr, {}, help};
}

// An item of a setup; `setup` gives the setup of a card, `key` the name of
// its keys, in the setup file's words and, with ".code", as the ROM holds it.
std::string wordOf(const Setup& s, uint8_t item) {
    // User information has no word form, so its hex pairs serve for both the plain and the ".code"
    // keys.
    return item == rom::USER_INFO_ITEM ? itemCode(s, item) : itemValueWord(item, s.values[item]);
}
template <auto setup>
std::string getItem(const CardState& s, uint8_t item) {
    return wordOf(*setup(&s), item);
}
template <auto setup, const std::string_view* key>
int setItem(CardState& s, uint8_t item, std::string_view text, std::string& problem) {
    // `key` is a pointer to one of the named constants below because a string_view can't itself be
    // a template argument. It is used only for the advice in setItemWord's message.
    return setItemWord(*setup(&s), item, *key, text, problem);
}
template <auto setup>
std::string getCode(const CardState& s, uint8_t item) {
    return itemCode(*setup(&s), item);
}
template <auto setup>
int setCode(CardState& s, uint8_t item, std::string_view text, std::string& problem) {
    return setItemCode(*setup(&s), item, text, problem);
}
std::string getShippedItem(const CardState& s, uint8_t item) {
    // The shipped setup is worked out from the capacity on each call and is not stored in the
    // card, so there is nothing for a setter to change.
    return wordOf(asShippedSetup(s.userInfoCapacity), item);
}
std::string getShippedCode(const CardState& s, uint8_t item) {
    return itemCode(asShippedSetup(s.userInfoCapacity), item);
}
constexpr std::string_view RECORDED_KEY = "recorded.";
constexpr std::string_view IN_USE_KEY = "in-use.";

int setSignature(CardState& s, uint8_t, std::string_view text, std::string&) {
    if (text.size() > SIGNATURE_MAX) {
        return -1;
    }
    std::copy(text.begin(), text.end(), s.chip.contents.begin() + CHIP_ROM_ID);
    // The text and its closing 00h take at most 256 bytes. Whatever the chip held after the 00h
    // stays as it was, but getSignature no longer reaches it.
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
        // Only the support flag changes; the capacity and the bytes of both setups stay. Giving
        // the same capacity again later brings them back unchanged.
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
struct Optional {
    static std::string get(const CardState& s, uint8_t) {
        const std::optional<uint32_t>& v = *field(&s);
        // None has a word of its own because 0 is a real page and a real address.
        return v ? std::to_string(*v) : "none";
    }
    static int set(CardState& s, uint8_t, std::string_view text, std::string&) {
        std::optional<uint32_t>& v = *field(&s);
        if (text == "none") {
            v.reset();
            return 0;
        }
        uint32_t n = 0;
        // The limit is the chip's, not that of the 32-bit field, so a page or address beyond the
        // chip is refused here.
        if (setNumber(text, n, max) != 0) {
            return -1;
        }
        v = n;
        return 0;
    }
};

// Pages count from 0: 131072 bytes in pages of 128 make 1024 pages, so the last is 1023.
constexpr uint64_t LAST_PAGE = CHIP_SIZE / CHIP_PAGE_SIZE - 1;

// The name comes from the command line (cardrun's program file): shown
// escaped, so it stays one line of text.
std::string getProgram(const CardState& s, uint8_t) {
    return escapedText(s.last.program);
}

std::string getExit(const CardState& s, uint8_t) {
    // The exit code counts only once the run has ended; until then a fixed text takes its place.
    return s.last.ended ? std::to_string(s.last.exitCode) : std::string(NOT_ENDED);
}

std::string getRefuseSet(const CardState& s, uint8_t item) {
    // `item` is not checked here: it comes from parseItemNumber or from a loop up to
    // SETUP_ITEM_COUNT.
    return std::to_string(s.faults.refuseSet[item]);
}
int setRefuseSet(CardState& s, uint8_t item, std::string_view text, std::string&) {
    return setNumber(text, s.faults.refuseSet[item]);
}

// The places in the card of the values that the rows below read and set.
constexpr auto SERVICE = [](auto* s) { return &s->servicePresent; };
constexpr auto REFUSE_IDENTIFY = [](auto* s) { return &s->faults.refuseIdentify; };
constexpr auto REFUSE_LOAD_DEFAULTS = [](auto* s) { return &s->faults.refuseLoadDefaults; };
constexpr auto REFUSE_STORE = [](auto* s) { return &s->faults.refuseStore; };
constexpr auto REFUSE_QUERY = [](auto* s) { return &s->faults.refuseQuery; };
constexpr auto DOS_MEMORY = [](auto* s) { return &s->dosMemory; };
constexpr auto SDP = [](auto* s) { return &s->chip.sdp; };
constexpr auto WRITE_US = [](auto* s) { return &s->chip.writeUs; };
constexpr auto FAIL_PAGE = [](auto* s) { return &s->chip.failPage; };
constexpr auto DROP_BYTE = [](auto* s) { return &s->chip.dropByte; };
constexpr auto PROTECT = [](auto* s) { return &s->chip.protect; };
constexpr auto RESET_AFTER_SIGNAL = [](auto* s) { return &s->resetAfterSignal; };
constexpr auto TRACE = [](auto* s) { return &s->trace; };
constexpr auto CPU_V86 = [](auto* s) { return &s->cpuV86; };
constexpr auto RECORDED = [](auto* s) { return &s->recorded; };
constexpr auto IN_USE = [](auto* s) { return &s->inUse; };
constexpr auto CHIPSET_27 = [](auto* s) { return &s->registers.chipset27; };
constexpr auto CHIPSET_28 = [](auto* s) { return &s->registers.chipset28; };
constexpr auto CHIPSET_51 = [](auto* s) { return &s->registers.chipset51; };
constexpr auto BOARD = [](auto* s) { return &s->registers.board; };
constexpr auto CR0 = [](auto* s) { return &s->registers.cr0; };
constexpr auto TIME_US = [](auto* s) { return &s->last.timeUs; };
constexpr auto BUS_ACCESSES = [](auto* s) { return &s->last.busAccesses; };

// The optional chip faults' ranges.
using FailPage = Optional<FAIL_PAGE, LAST_PAGE>;
using DropByte = Optional<DROP_BYTE, CHIP_SIZE - 1>;

// Every key, in the order of the help. The last number of a fault's row is
// its place in cardFaultsText, from 1: the order of the card's requests.
constexpr KeyRow KEYS[] = {
    key("rom.signature", getSignature, setSignature,
        "the text at FFF00h up to its 00h byte (at most 255 characters)"),
    key("rom.revision", getRevision, setRevision, "major.minor and letter, as 1.2a"),
    key("chip", getChip, nullptr, "at29c010a or sst29ee010 (get only; init --chip sets it)"),
    flagRow<SERVICE>("service", "on or off", 6),
    key("userinfo", getUserInfo, setUserInfo, "off, or the capacity in bytes (0 to 65535)"),
    numberRow<REFUSE_IDENTIFY>("refuse.identify", {}, 1),
    numberRow<REFUSE_LOAD_DEFAULTS>("refuse.load-defaults", {}, 2),
    numberRow<REFUSE_STORE>("refuse.store", {}, 3),
    numberRow<REFUSE_QUERY>("refuse.query", {}, 4),
    family("refuse.set.", getRefuseSet, setRefuseSet, "refuse.set.0 ... refuse.set.14",
           "the status to answer with, 0 to 65535 (0 answers normally)", {}, 5),
    numberRow<DOS_MEMORY>("dos.memory", "bytes the DOS heap offers a program"),
    flagRow<SDP>("chip.sdp", "on or off: software data protection"),
    numberRow<WRITE_US>("chip.write-us", "write-cycle time of a page, microseconds"),
    key("chip.fail-page", FailPage::get, FailPage::set,
        "a page number (chip address / 128) that never programs, or none", 7),
    key("chip.drop-byte", DropByte::get, DropByte::set,
        "a chip address (0 to 131071) whose byte every page write\nleaves erased (FFh), or none",
        8),
    flagRow<PROTECT>("chip.protect", "on or off: hardware write protect", 9),
    numberRow<RESET_AFTER_SIGNAL>("reset-after-signal",
                                  "completion-signal rounds before the operator resets, 0 or more"),
    flagRow<TRACE>("trace", "on or off: the hardware trace of the next runs"),
    flagRow<CPU_V86>("cpu.v86",
                     "on or off: the CPU runs DOS in V86 mode, as under a memory\nmanager (SMSW "
                     "then shows protected mode)"),
    family(RECORDED_KEY, getItem<RECORDED>, setItem<RECORDED, &RECORDED_KEY>, "recorded.N", {}),
    family(IN_USE_KEY, getItem<IN_USE>, setItem<IN_USE, &IN_USE_KEY>, "in-use.N", {}),
    family(
        "as-shipped.", getShippedItem, nullptr, "as-shipped.N (get only)",
        "item N's value in the setup file's words, as export writes\nit; set takes every spelling "
        "the setup file takes (378h,\n0x378, yes, ...); item 7 as upper-case hex pairs"),
    family(RECORDED_KEY, getCode<RECORDED>, setCode<RECORDED>, "recorded.N.code", {}, ".code"),
    family(IN_USE_KEY, getCode<IN_USE>, setCode<IN_USE>, "in-use.N.code", {}, ".code"),
    family("as-shipped.", getShippedCode, nullptr, "as-shipped.N.code (get only)",
           "item N's value as the ROM holds it, decimal (a UART\ndivisor, a selector, ...); item 7 "
           "as hex pairs",
           ".code"),
    registerRow<CHIPSET_27, 2>("chipset.27", {}),
    registerRow<CHIPSET_28, 2>("chipset.28", {}),
    registerRow<CHIPSET_51, 2>("chipset.51", {}),
    registerRow<BOARD, 2>("board", {}),
    registerRow<CR0, 8>("cr0", "the register, hex (get only)"),
    key("last.program", getProgram, nullptr, {}),
    key("last.exit", getExit, nullptr, {}),
    readOnlyRow<TIME_US>("last.time-us", {}),
    readOnlyRow<BUS_ACCESSES>("last.bus", "the last run (get only)"),
};

struct Key {
    const KeyRow* row = nullptr;
    uint8_t item = 0;
};

// The final dot alone makes a row a family, so no other key's name may end in one, and no name may
// be empty.
bool isFamily(const KeyRow& row) {
    return row.name.back() == '.';
}

int findKey(std::string_view name, Key& key, std::string& problem) {
    for (const KeyRow& row : KEYS) {
        bool family = isFamily(row);
        // The item number is what remains between the name and the suffix. For "recorded.3.code"
        // the row without a suffix sees "3.code" and passes, and the row with ".code" sees "3" and
        // matches. The size test keeps name and suffix from overlapping, as they would in
        // "recorded.code", where the length of the middle part would wrap below zero.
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

// The table checked as it is built: no two rows of one name (a family's with
// its suffix), and the faults' places 1 to their count, each once.
constexpr bool keyNamesUnique() {
    for (std::size_t i = 0; i < std::size(KEYS); ++i) {
        for (std::size_t j = i + 1; j < std::size(KEYS); ++j) {
            // The suffix is compared too, as the plain and the ".code" families share their names
            // on purpose.
            if (KEYS[i].name == KEYS[j].name && KEYS[i].suffix == KEYS[j].suffix) {
                return false;
            }
        }
    }
    return true;
}
constexpr std::size_t faultCount() {
    std::size_t count = 0;
    for (const KeyRow& row : KEYS) {
        count += row.fault != 0;
    }
    return count;
}
constexpr bool faultPlacesInOrder() {
    // There are as many places as there are fault rows, so if each place is held by exactly one
    // row, none is left with a number above the count. cardFaultsText depends on this: it stops at
    // the count and would leave such a row out.
    for (std::size_t place = 1; place <= faultCount(); ++place) {
        std::size_t rows = 0;
        for (const KeyRow& row : KEYS) {
            rows += row.fault == place;
        }
        if (rows != 1) {
            return false;
        }
    }
    return true;
}
static_assert(keyNamesUnique(), "two key rows share a name");
static_assert(faultPlacesInOrder(), "the faults' places are not 1 to their count, each once");

// The help's columns: names from the third, the help from the 26th (on a
// line of its own below names that reach it); a list of names wraps before
// the 79th.
constexpr std::size_t HELP_INDENT = 2;
constexpr std::size_t HELP_COLUMN = 25;
constexpr std::size_t HELP_WIDTH = 78;

}  // namespace

std::string cardFaultsText(const CardState& state) {
    // The factory card is made with the same type of chip, so that values which depend on the type
    // do not show up as faults.
    const CardState factory = factoryCard(state.chip.type);
    std::string text;
    // The outer loop goes by place and the inner one finds its row, which gives the order of the
    // faults and not that of the table. refuse.set.3 at place 5 thus comes before service at place
    // 6, though the table lists service first.
    for (std::size_t place = 1; place <= faultCount(); ++place) {
        for (const KeyRow& row : KEYS) {
            if (row.fault != place) {
                continue;
            }
            const bool family = isFamily(row);
            for (uint8_t item = 0; item < (family ? rom::SETUP_ITEM_COUNT : 1); ++item) {
                std::string value = row.get(state, item);
                // Values are compared as text, through the row's own getter, so any kind of field
                // works here. A family is compared item by item, and only the items that differ
                // are named.
                if (value != row.get(factory, item)) {
                    text.append(" ").append(row.name);
                    if (family) {
                        text += std::to_string(item);
                    }
                    text.append("=").append(value);
                }
            }
        }
    }
    // Each setting starts with a blank, and so does this answer, so a caller can append the result
    // to a label directly.
    return text.empty() ? " none" : text;
}

std::string cardKeysHelp() {
    std::string text;
    std::string line;  // the names of the rows not yet told
    for (const KeyRow& row : KEYS) {
        std::string_view name = row.shownAs.empty() ? row.name : row.shownAs;
        // Names gather in `line` until a row with help is reached. The last row of the table
        // therefore needs help of its own, or the names still waiting would never be written.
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
        // "  chip" has 6 characters and is padded with 19 blanks, so its help starts right after
        // column 25. A line that already has 25 characters or more is ended, and the help starts
        // below it.
        if (line.size() < HELP_COLUMN) {
            line.resize(HELP_COLUMN, ' ');
        } else {
            text += line + "\n";
            line.assign(HELP_COLUMN, ' ');
        }
        // Each pass writes one line of the help. When no line break is left, `end` is npos, substr
        // takes the whole rest, and the loop ends after writing it.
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
    // Looks up the bare name only: the ".hex" form that setCardKey accepts is an unknown key here.
    // `value` is written only on success.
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
    // The name is tried as it stands first, so ".hex" is cut off only when the whole name is no
    // key. A failed first try leaves its message in `problem` even if the second succeeds, so
    // callers must look at it only on failure.
    if (findKey(name, key, problem) == 0) {
        return 0;
    }
    if (!name.ends_with(HEX_SUFFIX) ||
        findKey(name.substr(0, name.size() - HEX_SUFFIX.size()), key, problem) != 0) {
        // The second findKey may have named the key without its ending; this puts back the name as
        // the user wrote it.
        problem = "unknown key " + std::string(name);
        return -1;
    }
    // The extra byte keeps the buffer from being empty when the text is.
    std::vector<uint8_t> bytes(text.size() / 2 + 1);
    std::size_t size = 0;
    // The bytes found must account for every character, two for each, so a text that was decoded
    // only in part or holds anything besides the pairs is refused.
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
    // This has to come before the call below, which would otherwise go through a null pointer.
    if (key.row->set == nullptr) {
        problem = std::string(name) + " can't be set";
        return -1;
    }
    // The setter works on a copy because it may fail or change several fields. The caller's card
    // is replaced in one step at the end, so after -1 it is just as it was.
    CardState next = state;
    std::string why;
    if (key.row->set(next, key.item, value, why) != 0) {
        // A setter that leaves `why` empty gets the general message with the text as the user gave
        // it, not the bytes decoded from hex pairs.
        problem = why.empty() ? "not a value for " + std::string(name) + ": " + std::string(text)
                              : std::string(name) + ": " + why;
        return -1;
    }
    state = std::move(next);
    return 0;
}

// Brings different names of one setting to a single form: "recorded.3" and "recorded.3.code" both
// give "recorded.3", because the row's suffix is left out. A name that is no key comes back
// unchanged, with no error.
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
        // Get-only keys can't be set again from the listing, and the ".code" rows would repeat
        // settings that the rows without a suffix already give.
        if (row.set == nullptr || !row.suffix.empty()) {
            continue;
        }
        const bool family = isFamily(row);
        // A family gives one line for each item, any other key a single line. The table puts
        // userinfo before recorded and in-use, so when the lines are applied in order, a listed
        // capacity is in place before the bytes of item 7 are checked against it.
        for (uint8_t item = 0; item < (family ? rom::SETUP_ITEM_COUNT : 1); ++item) {
            std::string value = row.get(state, item);
            std::string name(row.name);
            if (family) {
                name += std::to_string(item);
            }
            // A value that a shell or a line would not carry as it is.
            bool plain = true;
            for (char c : value) {
                // The blank, 20h, counts as not plain, as do control bytes and those above 7Eh. An
                // empty value is plain and leaves nothing after the equals sign.
                plain = plain && uint8_t(c) >= 0x21 && uint8_t(c) <= 0x7E;
            }
            if (!plain) {
                // The ending tells setCardKey to decode the value again. A signature "A B" is
                // listed as rom.signature.hex=412042.
                name += HEX_SUFFIX;
                value = hexBytes(reinterpret_cast<const uint8_t*>(value.data()), value.size());
            }
            text.append(name).append("=").append(value).append("\n");
        }
    }
    return text;
}

}  // namespace card
