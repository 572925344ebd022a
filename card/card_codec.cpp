// The card file's bytes: encoding, decoding and checking them.
#include "card/card_codec.h"

#include <array>
#include <cstring>

#include "rom/little_endian.h"

namespace card {

namespace {

// The array has no closing 00h, so `sizeof MAGIC` is exactly the 8 bytes written to and compared
// with the file.
constexpr char MAGIC[8] = {'7', 'Q', '2', '4', 'C', 'A', 'R', 'D'};
// 8 bytes of magic, 4 of version, 4 of length and 4 of checksum; the first section begins here.
constexpr std::size_t HEADER_SIZE = 20;
constexpr std::size_t HEADER_CRC = 16;
constexpr std::size_t SECTION_HEADER_SIZE = 6;

// Section tags. A tag's meaning never changes; a new kind of state gets a new tag.
enum SectionTag : uint16_t {
    SECTION_CHIP = 1,
    SECTION_SERVICE = 2,
    SECTION_KNOBS = 3,
    SECTION_REGISTERS = 4,
    SECTION_LAST_RUN = 5,
    // Written only when they hold something other than the factory card's
    // values, so a card without them is encoded as before they came.
    SECTION_LAST_TRACE = 6,     // the last run's TraceRecord
    SECTION_CPU = 7,            // cpu.v86
    SECTION_CHIP_FAULT = 8,     // chip.drop-byte
    SECTION_RUN_NOT_ENDED = 9,  // the last run's record was saved before its end
};

// Appends to `out` only. Each wider number is split into two halves, low half first, so the bytes
// come out little-endian whatever the host's own order is.
struct Writer {
    std::vector<uint8_t> out;
    void u8(uint8_t v) { out.push_back(v); }
    void u16(uint16_t v) {
        u8(uint8_t(v));
        u8(uint8_t(v >> 8));
    }
    void u32(uint32_t v) {
        u16(uint16_t(v));
        u16(uint16_t(v >> 16));
    }
    void u64(uint64_t v) {
        u32(uint32_t(v));
        u32(uint32_t(v >> 32));
    }
    void bytes(const uint8_t* p, std::size_t n) { out.insert(out.end(), p, p + n); }
    void text(const std::string& s) {
        u32(uint32_t(s.size()));
        bytes(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    }
    // Writes the tag and a length of zero, and returns where the payload starts, not where the
    // section does. The caller hands that position to endSection.
    std::size_t beginSection(uint16_t tag) {
        u16(tag);
        u32(0);
        return out.size();
    }
    // The length field is the four bytes just before `start`. For a one-byte payload starting at
    // 26, `out` has 27 bytes, the length is 1, and bytes 22 to 25 become 01 00 00 00.
    void endSection(std::size_t start) {
        uint32_t length = uint32_t(out.size() - start);
        for (int i = 0; i < 4; ++i) {
            out[start - 4 + std::size_t(i)] = uint8_t(length >> (8 * i));
        }
    }
};

// Reads a section's payload; a read past its end marks the section damaged
// and gives zeros, so the decoder checks `ok` once at the end of a section.
struct Reader {
    const uint8_t* p;
    std::size_t left;
    bool ok = true;
    // Only checks that `n` bytes are left; the caller moves `p` and `left` itself. After one
    // failure every later call fails too, even for a size that would fit, so fields after the
    // damage read as zeros and not as misplaced data.
    bool take(std::size_t n) {
        if (!ok || n > left) {
            ok = false;
            return false;
        }
        return true;
    }
    uint8_t u8() {
        if (!take(1)) {
            return 0;
        }
        --left;
        return *p++;
    }
    uint16_t u16() {
        // The low byte is read in a statement of its own: within one expression C++ does not fix
        // which of two u8() calls runs first, and the bytes could be swapped. u32 and u64 do the
        // same.
        uint16_t lo = u8();
        return uint16_t(lo | (uint16_t(u8()) << 8));
    }
    uint32_t u32() {
        uint32_t lo = u16();
        return lo | (uint32_t(u16()) << 16);
    }
    uint64_t u64() {
        uint64_t lo = u32();
        return lo | (uint64_t(u32()) << 32);
    }
    bool flag() { return u8() != 0; }
    void bytes(std::vector<uint8_t>& v, std::size_t n) {
        // The size is compared with what is left before the vector is filled, so a damaged count
        // can't ask for a huge allocation. On failure `v` keeps its old contents.
        if (!take(n)) {
            return;
        }
        v.assign(p, p + n);
        p += n;
        left -= n;
    }
    void text(std::string& s) {
        uint32_t n = u32();
        if (!take(n)) {
            return;
        }
        s.assign(reinterpret_cast<const char*>(p), n);
        p += n;
        left -= n;
    }
    // Moves past a text with the same bounds check as text(), but allocates nothing.
    void skipText() {
        uint32_t n = u32();
        if (take(n)) {
            p += n;
            left -= n;
        }
    }
};

void writeSetup(Writer& w, const Setup& s) {
    for (uint16_t v : s.values) {
        w.u16(v);
    }
    w.u16(uint16_t(s.userInfo.size()));
    w.bytes(s.userInfo.data(), s.userInfo.size());
}

// The user information gets whatever length the file gives. Only the end of decodeCard compares it
// with the card's capacity, as that may stand in another section.
void readSetup(Reader& r, Setup& s) {
    for (uint16_t& v : s.values) {
        v = r.u16();
    }
    r.bytes(s.userInfo, r.u16());
}

void writeChip(Writer& w, const ChipState& c) {
    w.u8(uint8_t(c.type));
    w.u8(c.sdp);
    w.u8(c.protect);
    // The page is stored as a flag and a number, both always present. This keeps the fields after
    // it at fixed places and tells page 0 from no page at all.
    w.u8(c.failPage.has_value());
    w.u32(c.failPage.value_or(0));
    w.u32(c.writeUs);
    w.bytes(c.contents.data(), c.contents.size());
}

int readChip(Reader& r, ChipState& c, std::string& problem) {
    uint8_t type = r.u8();
    c.sdp = r.flag();
    c.protect = r.flag();
    bool hasFailPage = r.flag();
    uint32_t failPage = r.u32();
    c.failPage = hasFailPage ? std::optional<uint32_t>(failPage) : std::nullopt;
    c.writeUs = r.u32();
    r.bytes(c.contents, CHIP_SIZE);
    // The type is the first byte read but is judged last. It becomes a ChipType only after it is
    // known to be an index within CHIP_MODELS. A payload that is too short leaves `ok` false,
    // which decodeCard reports.
    if (type >= CHIP_MODELS.size()) {
        problem = "unknown chip type " + std::to_string(type);
        return -1;
    }
    c.type = ChipType(type);
    return 0;
}

void writeService(Writer& w, const CardState& s) {
    w.u8(s.servicePresent);
    w.u8(s.userInfoSupported);
    w.u16(s.userInfoCapacity);
    writeSetup(w, s.recorded);
    writeSetup(w, s.inUse);
    w.u16(s.faults.refuseIdentify);
    w.u16(s.faults.refuseLoadDefaults);
    w.u16(s.faults.refuseStore);
    w.u16(s.faults.refuseQuery);
    // No count is written before these values, nor before a Setup's, so the array's size is part
    // of the format: another size would shift what readService reads.
    for (uint16_t v : s.faults.refuseSet) {
        w.u16(v);
    }
}

void readService(Reader& r, CardState& s) {
    s.servicePresent = r.flag();
    s.userInfoSupported = r.flag();
    s.userInfoCapacity = r.u16();
    readSetup(r, s.recorded);
    readSetup(r, s.inUse);
    s.faults.refuseIdentify = r.u16();
    s.faults.refuseLoadDefaults = r.u16();
    s.faults.refuseStore = r.u16();
    s.faults.refuseQuery = r.u16();
    for (uint16_t& v : s.faults.refuseSet) {
        v = r.u16();
    }
}

void writeRegisters(Writer& w, const Registers& g) {
    w.u8(g.chipset27);
    w.u8(g.chipset28);
    w.u8(g.chipset51);
    w.u8(g.chipsetIndex);
    w.u8(g.board);
    w.u8(g.port61);
    w.u32(g.cr0);
    w.u8(g.interrupts);
}

void readRegisters(Reader& r, Registers& g) {
    g.chipset27 = r.u8();
    g.chipset28 = r.u8();
    g.chipset51 = r.u8();
    g.chipsetIndex = r.u8();
    g.board = r.u8();
    g.port61 = r.u8();
    g.cr0 = r.u32();
    g.interrupts = r.flag();
}

void writeLastRun(Writer& w, const LastRun& l) {
    w.text(l.program);
    // A negative exit code survives the trip: -1 is written as FFFFFFFFh, and readLastRun turns it
    // back into -1 through int32_t.
    w.u32(uint32_t(l.exitCode));
    w.u64(l.timeUs);
    w.u64(l.busAccesses);
    w.u32(uint32_t(l.tones.size()));
    for (const ToneStat& t : l.tones) {
        w.u16(t.divisor);
        w.u64(t.lengthUs);
        w.u32(t.count);
    }
    w.u32(uint32_t(l.serviceLog.size()));
    for (const std::string& line : l.serviceLog) {
        w.text(line);
    }
    w.u64(l.serviceCallsNotLogged);
}

void readLastRun(Reader& r, LastRun& l, CardLoad what) {
    r.text(l.program);
    l.exitCode = int(int32_t(r.u32()));
    l.timeUs = r.u64();
    l.busAccesses = r.u64();
    uint32_t tones = r.u32();
    l.tones.clear();
    // The count comes from the file and may be damaged. Testing `r.ok` ends the loop once the
    // payload runs out, so a count of FFFFFFFFh does not add four billion entries. The entry being
    // read at that point is still appended, but decodeCard then fails.
    for (uint32_t i = 0; i < tones && r.ok; ++i) {
        ToneStat t;
        t.divisor = r.u16();
        t.lengthUs = r.u64();
        t.count = r.u32();
        l.tones.push_back(t);
    }
    uint32_t lines = r.u32();
    l.serviceLog.clear();
    for (uint32_t i = 0; i < lines && r.ok; ++i) {
        // The skipped lines must still be consumed, as the count of calls not logged follows them.
        // A length that runs past the payload is found here too.
        if (what == CardLoad::WithoutServiceLog) {
            r.skipText();
            continue;
        }
        std::string line;
        r.text(line);
        l.serviceLog.push_back(std::move(line));
    }
    l.serviceCallsNotLogged = r.u64();
}

}  // namespace

namespace {

// Overwrites four bytes that must already exist, low byte first; the vector does not grow.
void putU32(std::vector<uint8_t>& bytes, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + std::size_t(i)] = uint8_t(v >> (8 * i));
    }
}

}  // namespace

std::vector<uint8_t> encodeCardUnsummed(const CardState& state) {
    Writer w;
    // Room for all of it at once: the service log can be some 200 KB.
    std::size_t logBytes = 0;
    for (const std::string& line : state.last.serviceLog) {
        logBytes += 4 + line.size();
    }
    // The reserve is only an estimate: 4096 bytes stand for everything but the chip and the log.
    // Larger user information or tone lists just make the vector grow.
    w.out.reserve(HEADER_SIZE + CHIP_SIZE + 4096 + logBytes);
    w.bytes(reinterpret_cast<const uint8_t*>(MAGIC), sizeof MAGIC);
    w.u32(CARD_FORMAT_VERSION);
    w.u32(0);  // length, filled in below
    w.u32(0);  // checksum, filled in below

    // `s` is used again for every section, so each one has to be closed before the next begins.
    std::size_t s = w.beginSection(SECTION_CHIP);
    writeChip(w, state.chip);
    w.endSection(s);
    s = w.beginSection(SECTION_SERVICE);
    writeService(w, state);
    w.endSection(s);
    s = w.beginSection(SECTION_KNOBS);
    w.u32(state.dosMemory);
    w.u32(state.resetAfterSignal);
    w.u8(state.trace);
    w.endSection(s);
    s = w.beginSection(SECTION_REGISTERS);
    writeRegisters(w, state.registers);
    w.endSection(s);
    s = w.beginSection(SECTION_LAST_RUN);
    writeLastRun(w, state.last);
    w.endSection(s);
    if (state.last.trace != TraceRecord{}) {
        s = w.beginSection(SECTION_LAST_TRACE);
        w.text(state.last.trace.file);
        w.u64(state.last.trace.bytes);
        w.text(state.last.trace.tail);
        w.text(state.last.trace.problem);
        w.endSection(s);
    }
    // This section has no payload: its presence alone says that the run had not ended.
    if (!state.last.ended) {
        s = w.beginSection(SECTION_RUN_NOT_ENDED);
        w.endSection(s);
    }
    if (state.cpuV86) {
        s = w.beginSection(SECTION_CPU);
        w.u8(state.cpuV86);
        w.endSection(s);
    }
    if (state.chip.dropByte) {
        s = w.beginSection(SECTION_CHIP_FAULT);
        w.u32(*state.chip.dropByte);
        w.endSection(s);
    }

    // The length counts the whole file, header included, so it can be filled in only after the
    // last section. Its place is 12, after the magic and the version.
    putU32(w.out, 12, uint32_t(w.out.size()));
    return w.out;
}

// The sum must have been taken while the field was still zero, as encodeCardUnsummed leaves it.
void setCardChecksum(std::vector<uint8_t>& file, uint32_t crc) {
    putU32(file, HEADER_CRC, crc);
}

std::vector<uint8_t> encodeCard(const CardState& state) {
    std::vector<uint8_t> bytes = encodeCardUnsummed(state);
    setCardChecksum(bytes, crc32(bytes.data(), bytes.size()));
    return bytes;
}

int decodeCard(const uint8_t* bytes, std::size_t size, CardState& state, std::string& problem,
               CardLoad what) {
    // The size is tested first: the comparison and the header reads below need at least 20 bytes.
    if (size < HEADER_SIZE || std::memcmp(bytes, MAGIC, sizeof MAGIC) != 0) {
        problem = "not a card file (wrong magic)";
        return -1;
    }
    uint32_t version = rom::getDword(bytes + 8);
    if (version == 0 || version > CARD_FORMAT_VERSION) {
        problem = "unknown card file version " + std::to_string(version);
        return -1;
    }
    uint32_t length = rom::getDword(bytes + 12);
    if (length != size) {
        problem = "wrong length (" + std::to_string(size) + " bytes, the header says " +
                  std::to_string(length) + ")";
        return -1;
    }
    uint32_t stored = rom::getDword(bytes + HEADER_CRC);
    constexpr uint8_t zero[4] = {};
    // The sum runs over bytes 0 to 15, then four zeros in place of the stored checksum, then the
    // rest, each call continuing the one before. The result equals the sum encodeCard took with
    // the field zero, with no copy of the file made.
    uint32_t crc = crc32(bytes, HEADER_CRC);
    crc = crc32(zero, 4, crc);
    crc = crc32(bytes + HEADER_SIZE, size - HEADER_SIZE, crc);
    if (crc != stored) {
        problem = "bad checksum";
        return -1;
    }

    // Whatever `state` held is dropped here, before any section is read, so a missing section
    // leaves factory values and not those of an earlier card.
    state = factoryCard();
    std::size_t at = HEADER_SIZE;
    while (at < size) {
        if (size - at < SECTION_HEADER_SIZE) {
            problem = "damaged section table";
            return -1;
        }
        uint16_t tag = rom::getWord(bytes + at);
        uint32_t n = rom::getDword(bytes + at + 2);
        at += SECTION_HEADER_SIZE;
        // `n` is compared with the bytes left, not added to `at`, so a huge length can't overflow
        // the sum and pass.
        if (n > size - at) {
            problem = "damaged section table";
            return -1;
        }
        Reader r{bytes + at, n};
        int rc = 0;
        switch (tag) {
            case SECTION_CHIP:
                rc = readChip(r, state.chip, problem);
                break;
            case SECTION_SERVICE:
                readService(r, state);
                break;
            case SECTION_KNOBS:
                state.dosMemory = r.u32();
                state.resetAfterSignal = r.u32();
                state.trace = r.flag();
                break;
            case SECTION_REGISTERS:
                readRegisters(r, state.registers);
                break;
            case SECTION_LAST_RUN:
                readLastRun(r, state.last, what);
                break;
            case SECTION_LAST_TRACE:
                r.text(state.last.trace.file);
                state.last.trace.bytes = r.u64();
                r.text(state.last.trace.tail);
                r.text(state.last.trace.problem);
                break;
            case SECTION_CPU:
                state.cpuV86 = r.flag();
                break;
            case SECTION_CHIP_FAULT:
                state.chip.dropByte = r.u32();
                break;
            case SECTION_RUN_NOT_ENDED:
                state.last.ended = false;
                break;
            default:
                break;  // a later version's section
        }
        if (rc != 0) {
            return -1;
        }
        if (!r.ok) {
            problem = "damaged section " + std::to_string(tag);
            return -1;
        }
        at += n;
    }
    // Checked after the loop because sections may come in any order. The capacity and the sizes of
    // both setups' user information must agree, a rule that resizeUserInfo in the key code keeps
    // as well.
    if (state.recorded.userInfo.size() != state.userInfoCapacity ||
        state.inUse.userInfo.size() != state.userInfoCapacity) {
        problem = "user information does not match its capacity";
        return -1;
    }
    return 0;
}

}  // namespace card
