#include "card/setup_service.h"

#include "card/hex.h"
#include "card/item_values.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "rom/setup_abi.h"
#include "rom/setup_items.h"

namespace card {

namespace {

using rom::RealAddress;

// The request record as the ROM sees it: bytes outside the program's block
// read FFh, and writes there are lost.
// WHOLE: the window holds all of a set request's 11 bytes, so no field
// needs the check (a set request, one per statement, nearly always is).
template <bool WHOLE>
struct RecordIn {
    MemoryWindow window;
    uint8_t byte(std::size_t at) const {
        if constexpr (WHOLE) {
            return window.bytes[at];
        } else {
            return at < window.size ? window.bytes[at] : 0xFF;
        }
    }
    uint16_t word(std::size_t at) const { return uint16_t(byte(at) | byte(at + 1) << 8); }
    void putByte(std::size_t at, uint8_t v) {
        if (WHOLE || at < window.size) {
            window.bytes[at] = v;
        }
    }
    void putWord(std::size_t at, uint16_t v) {
        putByte(at, uint8_t(v));
        putByte(at + 1, uint8_t(v >> 8));
    }
    void answer(uint16_t status) { putWord(rom::REQUEST_STATUS, status); }
};
using Record = RecordIn<false>;
using WholeRecord = RecordIn<true>;

// Bit n set: item n's value is the one byte at offset 5. A constant in the
// code, so a set request reads no table for it.
constexpr uint16_t makeByteWideItems() {
    uint16_t bits = 0;
    for (const rom::SetupItem& entry : rom::SETUP_ITEMS) {
        if (entry.width == rom::ItemWidth::Byte) {
            bits = uint16_t(bits | 1u << entry.number);
        }
    }
    return bits;
}
constexpr uint16_t BYTE_WIDE_ITEMS = makeByteWideItems();
static_assert(rom::SETUP_ITEM_COUNT <= 16);

// Whether the log still takes lines; beyond its limit calls are only counted,
// so a long run costs no formatting.
bool logging(SetupService& s) {
    if (s.card.last.serviceLog.size() < SERVICE_LOG_LIMIT) {
        return true;
    }
    ++s.card.last.serviceCallsNotLogged;
    return false;
}

// One log line, built in place: the log's first lines cost a formatting on
// every call, so no printf. Every line but item 7's is a few short words and
// at most three 16-bit numbers.
struct LogLine {
    char text[48];
    std::size_t size = 0;
    LogLine& add(std::string_view words) {
        std::size_t n = std::min(words.size(), sizeof text - size);
        std::memcpy(text + size, words.data(), n);
        size += n;
        return *this;
    }
    LogLine& add(unsigned number) {
        char digits[10];
        std::size_t n = 0;
        do {
            digits[sizeof digits - ++n] = char('0' + number % 10);
            number /= 10;
        } while (number != 0);
        return add(std::string_view(digits + sizeof digits - n, n));
    }
};

[[gnu::noinline]] void logLine(SetupService& s, const LogLine& line) {
    s.card.last.serviceLog.emplace_back(line.text, line.size);
}

// Answers a call whose log line is its name and status; true when it was logged.
bool simpleCall(SetupService& s, Record& r, std::string_view name, uint16_t status) {
    r.answer(status);
    if (!logging(s)) {
        return false;
    }
    logLine(s, LogLine{}.add(name).add(" -> ").add(status));
    return true;
}

void identify(SetupService& s, Record& r) {
    uint16_t status = s.card.faults.refuseIdentify;
    if (status == 0) {
        s.working = s.card.recorded;
        r.putByte(rom::REQUEST_ITEM, rom::SETUP_PROBE_REPLY);
    }
    simpleCall(s, r, "identify", status);
}

void loadDefaults(SetupService& s, Record& r) {
    uint16_t status = s.card.faults.refuseLoadDefaults;
    if (status == 0) {
        s.working = asShippedSetup(s.card.userInfoCapacity);
    }
    simpleCall(s, r, "load-defaults", status);
}

void store(SetupService& s, Record& r) {
    uint16_t status = s.card.faults.refuseStore;
    if (status != 0) {
        simpleCall(s, r, "store", status);
        return;
    }
    // The log line goes into the card before it is saved, so the card saved
    // right after a store shows the store.
    bool logged = simpleCall(s, r, "store", rom::SETUP_STATUS_OK);
    Setup before = s.card.recorded;
    s.card.recorded = s.working;
    // The recorded setup is the card's durable state: a store that can't be
    // saved has not happened.
    if (s.store.saveAfterStore() != 0) {
        s.card.recorded = std::move(before);
        r.answer(rom::SETUP_STATUS_FAILED);
        if (logged) {
            s.card.last.serviceLog.back() = "store -> 1";
        }
    }
}

void query(SetupService& s, Record& r) {
    uint8_t item = r.byte(rom::REQUEST_ITEM);
    uint16_t status = s.card.faults.refuseQuery;
    bool answered = false;
    uint16_t value = 0;
    if (status == 0) {
        if (item == rom::USER_INFO_ITEM) {
            if (s.card.userInfoSupported) {
                value = s.card.userInfoCapacity;
                answered = true;
            } else {
                status = rom::SETUP_STATUS_FAILED;
            }
        } else if (item < rom::SETUP_ITEM_COUNT) {
            value = s.working.values[item];
            answered = true;
        } else {
            status = rom::SETUP_STATUS_FAILED;
        }
    }
    if (answered) {
        r.putWord(rom::REQUEST_VALUE, value);
    }
    r.answer(status);
    if (logging(s)) {
        LogLine line;
        line.add("query ").add(item).add(" -> ").add(status);
        if (answered) {
            line.add(" ").add(value);
        } else {
            line.add(" -");
        }
        logLine(s, line);
    }
}

// Item 7: the bytes at `data`, as many as the capacity but not beyond the
// block they lie in; an address in no block reads as FFh bytes.
std::size_t readUserBytes(SetupService& s, const Record& r, std::vector<uint8_t>& bytes) {
    bytes.assign(s.card.userInfoCapacity, 0);
    if (!s.card.userInfoSupported) {
        return 0;
    }
    RealAddress data{r.word(rom::REQUEST_DATA_SEGMENT), r.word(rom::REQUEST_DATA_OFFSET)};
    MemoryWindow w = s.memory.resolve(data);
    if (w.size == 0) {
        bytes.assign(s.card.userInfoCapacity, 0xFF);
        return bytes.size();
    }
    std::size_t n = std::min<std::size_t>(bytes.size(), w.size);
    std::copy(w.bytes, w.bytes + n, bytes.begin());
    return n;
}

[[gnu::noinline]] void setUserInfo(SetupService& s, Record& r) {
    uint16_t status = s.card.faults.refuseSet[rom::USER_INFO_ITEM];
    if (status == 0 && !s.card.userInfoSupported) {
        status = rom::SETUP_STATUS_FAILED;
    }
    bool logged = logging(s);
    const std::vector<uint8_t>* bytes = &s.working.userInfo;
    std::size_t read = 0;
    if (status == 0) {
        read = readUserBytes(s, r, s.working.userInfo);
    } else if (logged) {
        read = readUserBytes(s, r, s.refusedUserInfo);
        bytes = &s.refusedUserInfo;
    }
    r.answer(status);
    if (logged) {
        std::string line = "set 7 ";
        line += read == 0 ? "-" : hexBytes(bytes->data(), read);
        line += " -> ";
        line += std::to_string(status);
        s.card.last.serviceLog.push_back(std::move(line));
    }
}

// Out of the way of setItem, which runs once per statement.
[[gnu::noinline]] void logSet(SetupService& s, uint8_t item, uint16_t value, uint16_t status) {
    logLine(s, LogLine{}.add("set ").add(item).add(" ").add(value).add(" -> ").add(status));
}

template <typename R>
void setItem(SetupService& s, R& r) {
    uint8_t item = r.byte(rom::REQUEST_ITEM);
    if (item == rom::USER_INFO_ITEM) {
        Record checked{r.window};
        setUserInfo(s, checked);
        return;
    }
    uint16_t status = rom::SETUP_STATUS_FAILED;
    uint16_t value = r.word(rom::REQUEST_VALUE);
    if (item < rom::SETUP_ITEM_COUNT) {
        if ((BYTE_WIDE_ITEMS >> item & 1) != 0) {
            value = r.byte(rom::REQUEST_VALUE);
        }
        status = s.card.faults.refuseSet[item];
        if (status == 0) {
            if (validItemValue(item, value)) {
                s.working.values[item] = value;
            } else {
                status = rom::SETUP_STATUS_FAILED;
            }
        }
    }
    r.answer(status);
    if (logging(s)) {
        logSet(s, item, value, status);
    }
}

[[gnu::noinline]] void otherCall(SetupService& service, Record& r, uint16_t function) {
    switch (function) {
        case rom::SETUP_FN_IDENTIFY:
            identify(service, r);
            return;
        case rom::SETUP_FN_LOAD_DEFAULTS:
            loadDefaults(service, r);
            return;
        case rom::SETUP_FN_STORE:
            store(service, r);
            return;
        case rom::SETUP_FN_QUERY_ITEM:
            query(service, r);
            return;
        case rom::SETUP_FN_SET_ITEM:
            setItem(service, r);
            return;
    }
    // Function codes the service doesn't know.
    r.answer(rom::SETUP_STATUS_FAILED);
    if (logging(service)) {
        logLine(service, LogLine{}.add("function ").add(function).add(" -> 1"));
    }
}

}  // namespace

SetupService makeSetupService(CardState& card, ProgramMemory& memory, StoreSink& store) {
    return SetupService{card, memory, store, card.recorded, {}};
}

void callService(SetupService& service, rom::RealAddress request) {
    if (!service.card.servicePresent) {
        return;  // a ROM without the service: nothing answers
    }
    callServiceAt(service, service.memory.resolve(request));
}

void callServiceAt(SetupService& service, MemoryWindow request) {
    if (!service.card.servicePresent) {
        return;
    }
    // A set request per statement: the other calls come a few times a run.
    if (request.size >= rom::SETUP_REQUEST_SIZE) [[likely]] {
        WholeRecord whole{request};
        if (whole.word(rom::REQUEST_FUNCTION) == rom::SETUP_FN_SET_ITEM) [[likely]] {
            setItem(service, whole);
            return;
        }
    }
    Record r{request};
    otherCall(service, r, r.word(rom::REQUEST_FUNCTION));
}

}  // namespace card
