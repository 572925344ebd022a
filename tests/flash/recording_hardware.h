// A recording double of the card's hardware for ZIRL's unit tests. Every
// access is kept in order, with runs of identical accesses folded, and can be
// read back as lines in the hardware trace's own format ("in 040 -> 00 x1920"),
// so a test states a whole expected sequence as one table. Ports and chipset
// registers hold what is written; memory behaves as plain RAM (FFh at start)
// unless a test scripts the reads of an address.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/hardware.h"

namespace flash_test {

// Thrown after a chosen write to the board register, to leave the endless
// completion signal where the card's operator would press reset.
struct HardwareStop {};

struct Tone {
    uint16_t divisor;
    uint32_t delayReads;  // reads of port 40h while it sounded
    friend bool operator==(const Tone&, const Tone&) = default;
};

class RecordingHardware : public platform::Hardware {
  public:
    enum class Kind { In, Out, Read, Write, Cli, Sti, Wbinvd, Cr0, Int13 };
    struct Access {
        Kind kind;
        uint32_t address;  // port or physical address; old CR0
        uint32_t value;    // byte; new CR0
        uint64_t count;
    };

    std::map<uint16_t, uint8_t> ports{{0x206, 0x06}, {0x61, 0x00}};
    std::map<uint8_t, uint8_t> chipset{{0x27, 0x33}, {0x28, 0x43}, {0x51, 0x00}};
    std::vector<uint8_t> memory = std::vector<uint8_t>(0x100000, 0xFF);
    uint32_t cr0 = 0x00000010;
    // The machine status word reports protected mode (PE), as under a
    // memory manager. Reading it is not recorded: it touches nothing.
    bool protectedMode = false;
    // A scripted answer for a memory read, in place of what memory holds.
    std::function<std::optional<uint8_t>(uint32_t address)> onRead;
    // Throw HardwareStop right after the nth write to port 206h (0: never).
    uint64_t stopAtBoardWrite = 0;

    std::vector<Access> accesses;
    std::vector<Tone> tones;
    uint64_t boardWrites = 0;

    uint8_t inPort(uint16_t port) override {
        uint8_t v = 0xFF;
        if (port == 0x23) {
            v = chipset[chipsetIndex_];
        } else if (port == 0x40) {
            v = 0x00;
            if (toneOn_) {
                ++toneReads_;
            }
        } else if (auto it = ports.find(port); it != ports.end()) {
            v = it->second;
        }
        record(Kind::In, port, v);
        return v;
    }

    void outPort(uint16_t port, uint8_t value) override {
        record(Kind::Out, port, value);
        switch (port) {
            case 0x22:
                chipsetIndex_ = value;
                break;
            case 0x23:
                chipset[chipsetIndex_] = value;
                break;
            case 0x43:
                divisorBytes_ = value == 0xB6 ? 0 : 2;
                break;
            case 0x42:
                if (divisorBytes_ < 2) {
                    divisor_ = divisorBytes_ == 0 ? value : uint16_t(divisor_ | value << 8);
                    ++divisorBytes_;
                }
                break;
            case 0x61:
                ports[port] = value;
                if ((value & 3) == 3 && !toneOn_) {
                    toneOn_ = true;
                    toneReads_ = 0;
                } else if ((value & 3) != 3 && toneOn_) {
                    toneOn_ = false;
                    tones.push_back(Tone{divisor_, toneReads_});
                }
                break;
            default:
                ports[port] = value;
                break;
        }
        if (port == 0x206 && ++boardWrites == stopAtBoardWrite) {
            throw HardwareStop{};
        }
    }

    // The delay and the poll read by read, each read recorded as the bus
    // would show it.
    void readPortTimes(uint16_t port, uint32_t count) override {
        for (uint32_t i = 0; i < count; ++i) {
            (void)inPort(port);
        }
    }
    uint8_t pollMemory(rom::PhysAddress address, uint8_t expected, uint32_t limit) override {
        uint8_t last = uint8_t(expected ^ 0xFF);
        for (uint32_t n = 0; n < limit && last != expected; ++n) {
            last = readMemory(address);
        }
        return last;
    }

    uint8_t readMemory(rom::PhysAddress address) override {
        uint8_t v = memory.at(address.value);
        if (onRead) {
            if (auto scripted = onRead(address.value)) {
                v = *scripted;
            }
        }
        record(Kind::Read, address.value, v);
        return v;
    }

    void writeMemory(rom::PhysAddress address, uint8_t value) override {
        memory.at(address.value) = value;
        record(Kind::Write, address.value, value);
    }

    void clearInterruptFlag() override { record(Kind::Cli, 0, 0); }
    void setInterruptFlag() override { record(Kind::Sti, 0, 0); }
    uint32_t readCr0() override { return cr0; }
    uint16_t readMachineStatusWord() override {
        return uint16_t(uint16_t(cr0) | (protectedMode ? 1 : 0));
    }
    void writeCr0(uint32_t value) override {
        record(Kind::Cr0, cr0, value);
        cr0 = value;
    }
    void writeBackInvalidate() override { record(Kind::Wbinvd, 0, 0); }
    void diskService(uint8_t function) override { record(Kind::Int13, 0, function); }

    // The accesses as trace lines, folded.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const Access& a : accesses) {
            out.push_back(format(a));
        }
        return out;
    }

    // How many accesses of this line there were in all, folded runs counted.
    uint64_t countOf(const std::string& line) const {
        uint64_t n = 0;
        for (const Access& a : accesses) {
            Access one = a;
            one.count = 1;
            if (format(one) == line) {
                n += a.count;
            }
        }
        return n;
    }

    static std::string format(const Access& a) {
        char text[64];
        switch (a.kind) {
            case Kind::In:
                std::snprintf(text, sizeof text, "in %03X -> %02X", a.address, a.value);
                break;
            case Kind::Out:
                std::snprintf(text, sizeof text, "out %03X %02X", a.address, a.value);
                break;
            case Kind::Read:
                std::snprintf(text, sizeof text, "rd %05X -> %02X", a.address, a.value);
                break;
            case Kind::Write:
                std::snprintf(text, sizeof text, "wr %05X %02X", a.address, a.value);
                break;
            case Kind::Cli:
                std::snprintf(text, sizeof text, "cli");
                break;
            case Kind::Sti:
                std::snprintf(text, sizeof text, "sti");
                break;
            case Kind::Wbinvd:
                std::snprintf(text, sizeof text, "wbinvd");
                break;
            case Kind::Cr0:
                std::snprintf(text, sizeof text, "cr0 %08X -> %08X", a.address, a.value);
                break;
            case Kind::Int13:
                std::snprintf(text, sizeof text, "int13 %02X", a.value);
                break;
        }
        std::string line = text;
        if (a.count > 1) {
            line += " x" + std::to_string(a.count);
        }
        return line;
    }

  private:
    void record(Kind kind, uint32_t address, uint32_t value) {
        if (!accesses.empty()) {
            Access& last = accesses.back();
            if (last.kind == kind && last.address == address && last.value == value) {
                ++last.count;
                return;
            }
        }
        accesses.push_back(Access{kind, address, value, 1});
    }

    uint8_t chipsetIndex_ = 0;
    int divisorBytes_ = 2;
    uint16_t divisor_ = 0;
    bool toneOn_ = false;
    uint32_t toneReads_ = 0;
};

}  // namespace flash_test
