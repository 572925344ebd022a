// Everything the simulated card remembers between runs: the flash chip's
// contents, the setup service's setups and faults, the registers, the knobs
// that cardsim sets, and what the last run did. The card file holds exactly
// this record.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rom/setup_items.h"

namespace card {

constexpr uint32_t CHIP_SIZE = 0x20000;  // 128 KB
constexpr uint32_t CHIP_BASE = 0xE0000;  // mapped at E0000h to FFFFFh
constexpr uint32_t CHIP_PAGE_SIZE = 128;

enum class ChipType { At29c010a, Sst29ee010 };

// The two chip types differ only in their timings (data sheet values) and
// their name in cardsim.
struct ChipModel {
    ChipType type;
    std::string_view name;       // as cardsim shows and takes it
    uint32_t byteLoadTimeoutUs;  // no write for this long ends a page load
    uint32_t writeCycleUs;       // programming one page
};
constexpr std::array<ChipModel, 2> CHIP_MODELS{{
    {ChipType::At29c010a, "at29c010a", 150, 10000},
    {ChipType::Sst29ee010, "sst29ee010", 200, 5000},
}};

// The ROM identification block and the reset vector, as chip addresses.
constexpr uint32_t CHIP_ROM_ID = 0x1FF00;
constexpr uint32_t CHIP_RESET_VECTOR = 0x1FFF0;

// One setup of the service: items 0 to 14. values[7] is unused; item 7's
// bytes are in userInfo (as many as the capacity).
struct Setup {
    std::array<uint16_t, rom::SETUP_ITEM_COUNT> values{};
    std::vector<uint8_t> userInfo;
    friend bool operator==(const Setup&, const Setup&) = default;
};

// The status each request is answered with; 0 answers normally.
struct Faults {
    uint16_t refuseIdentify = 0;
    uint16_t refuseLoadDefaults = 0;
    uint16_t refuseStore = 0;
    uint16_t refuseQuery = 0;
    std::array<uint16_t, rom::SETUP_ITEM_COUNT> refuseSet{};
    friend bool operator==(const Faults&, const Faults&) = default;
};

struct ChipState {
    ChipType type = ChipType::At29c010a;
    std::vector<uint8_t> contents = std::vector<uint8_t>(CHIP_SIZE, 0xFF);  // CHIP_SIZE bytes
    bool sdp = true;                   // software data protection on
    uint32_t writeUs = 10000;          // write-cycle time of one page
    std::optional<uint32_t> failPage;  // page number (chip address / 128) that never programs
    bool protect = false;              // hardware write protect: every write ignored
    std::optional<uint32_t> dropByte;  // chip address a page write leaves erased
    friend bool operator==(const ChipState&, const ChipState&) = default;
};

struct Registers {
    uint8_t chipset27 = 0x33;
    uint8_t chipset28 = 0x43;
    uint8_t chipset51 = 0x00;
    uint8_t chipsetIndex = 0x00;  // last index written to port 22h
    uint8_t board = 0x06;         // port 206h
    uint8_t port61 = 0x00;
    uint32_t cr0 = 0x00000010;
    bool interrupts = true;
    friend bool operator==(const Registers&, const Registers&) = default;
};

// Tones of one run, grouped: every tone of the same divisor and length is one row.
struct ToneStat {
    uint16_t divisor = 0;
    uint64_t lengthUs = 0;
    uint32_t count = 0;
    friend bool operator==(const ToneStat&, const ToneStat&) = default;
};

// Where the run's hardware trace is. The trace may be large (a traced 128 KB
// write is some 160 MB), so it lives beside the card in a file of its own,
// which the run made for itself; the card names that file and how much of it
// is the run's as of this save. A trace the card does not name is no run's.
struct TraceRecord {
    std::string file;     // the trace file's name, in the card's folder; "" when none
    uint64_t bytes = 0;   // the run's trace: the file's first `bytes` bytes...
    std::string tail;     // ...and then this line, not yet written out at the save
    std::string problem;  // why the run has no trace although trace=on; "" when it has
    friend bool operator==(const TraceRecord&, const TraceRecord&) = default;
};

struct LastRun {
    std::string program;  // "" when no program has run
    // False in the saves a run makes before its end (after a store): a card
    // that says so was left by a run that was killed or lost its host.
    bool ended = true;
    int exitCode = 0;     // when ended
    uint64_t timeUs = 0;  // simulated time
    uint64_t busAccesses = 0;
    std::vector<ToneStat> tones;
    std::vector<std::string> serviceLog;  // one line per service call, the first 10 000
    uint64_t serviceCallsNotLogged = 0;   // calls beyond those
    TraceRecord trace;
    friend bool operator==(const LastRun&, const LastRun&) = default;
};

constexpr std::size_t SERVICE_LOG_LIMIT = 10000;

struct CardState {
    ChipState chip;
    bool servicePresent = true;
    bool userInfoSupported = true;
    uint16_t userInfoCapacity = 32;
    Setup recorded;
    Setup inUse;
    Faults faults;
    uint32_t dosMemory = 500000;
    uint32_t resetAfterSignal = 1;
    bool trace = false;
    bool cpuV86 = false;  // cpu.v86: the CPU runs DOS as under a memory manager (SMSW PE set)
    Registers registers;
    LastRun last;
    friend bool operator==(const CardState&, const CardState&) = default;
};

// A factory-new card with the given chip.
CardState factoryCard(ChipType chip = ChipType::At29c010a);

// The as-shipped setup for a card whose user information holds `capacity` bytes.
Setup asShippedSetup(uint16_t capacity);

// Write-cycle time and byte-load time-out of a chip type, in microseconds.
uint32_t chipWriteCycleUs(ChipType type);
uint32_t chipByteLoadTimeoutUs(ChipType type);
const ChipModel& chipModel(ChipType type);

// What a reset does to the card: the in-use setup becomes the recorded one,
// the registers and the interrupt flag return to their factory values.
void resetCard(CardState& state);

}  // namespace card
