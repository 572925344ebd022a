// A recording double of the card's ROM BIOS for BRENDAX's unit tests: an
// identification block, a block registry that gives each block the program
// shows the ROM its own real-mode address, and a setup service that answers
// with scripted statuses and writes one line per call, in the words of the
// card's service log ("set 13 1 -> 0", "set 7 4869 -> 0"). With a
// transcript, the calls are written there too, between the program's
// standard error, so a test sees the order of both in one string.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/rom_bios.h"
#include "rom/setup_abi.h"
#include "rom/setup_items.h"
#include "support/fake_dos.h"

namespace testing_support {

class RecordingRom : public platform::RomBios {
  public:
    // F000:FF00 to F000:FF14.
    std::array<uint8_t, 0x15> idBlock{};
    std::vector<uint16_t> idBytesRead;  // offsets within the block, in order

    bool servicePresent = true;  // false: the call returns without touching the record
    uint16_t identifyStatus = 0;
    uint16_t loadDefaultsStatus = 0;
    uint16_t storeStatus = 0;
    uint16_t queryStatus = 0;
    std::array<uint16_t, rom::SETUP_ITEM_COUNT> setStatus{};
    bool userInfoSupported = true;
    uint16_t userInfoCapacity = 32;

    std::vector<std::string> calls;
    // The record of every set-item request as the ROM saw it.
    std::vector<std::array<uint8_t, rom::SETUP_REQUEST_SIZE>> setRequests;
    std::string* transcript = nullptr;

    RecordingRom() { setSignature("TARV7Q24", 1, 2, 0); }

    void setSignature(const char* signature, uint8_t major, uint8_t minor, uint8_t letter) {
        idBlock.fill(0);
        std::memcpy(idBlock.data(), signature, std::min<std::size_t>(std::strlen(signature), 9));
        idBlock[0x12] = major;
        idBlock[0x13] = minor;
        idBlock[0x14] = letter;
    }

    uint8_t readByte(rom::RealAddress address) override {
        if (address.segment == 0xF000 && address.offset >= 0xFF00 &&
            address.offset < 0xFF00 + idBlock.size()) {
            idBytesRead.push_back(uint16_t(address.offset - 0xFF00));
            return idBlock[address.offset - 0xFF00];
        }
        return 0xFF;
    }

    rom::RealAddress addressOf(const void* block, std::size_t size) override {
        // A block already shown keeps its address, as a far pointer would.
        for (const Block& b : blocks_) {
            if (b.bytes == block && size <= b.size) {
                return b.address;
            }
        }
        // One segment of its own for each block, from 2000h on.
        rom::RealAddress address{uint16_t(0x2000 + 0x1000 * blocks_.size()), 0};
        blocks_.push_back(Block{static_cast<uint8_t*>(const_cast<void*>(block)), size, address});
        return address;
    }

    void farCall(rom::RealAddress entry, uint16_t cx, uint16_t bx) override {
        if (entry != rom::SETUP_SERVICE_ENTRY) {
            note("far call elsewhere");
            return;
        }
        std::size_t size = 0;
        uint8_t* r = resolve(rom::RealAddress{cx, bx}, size);
        if (r == nullptr || size < 4) {
            note("request at an unknown address");
            return;
        }
        switch (rom::getWord(r)) {
            case rom::SETUP_FN_IDENTIFY:
                if (!servicePresent) {
                    note("identify unanswered");
                    return;
                }
                if (identifyStatus == 0 && size > rom::REQUEST_ITEM &&
                    r[rom::REQUEST_ITEM] == rom::SETUP_PROBE) {
                    r[rom::REQUEST_ITEM] = rom::SETUP_PROBE_REPLY;
                }
                answer(r, identifyStatus, "identify");
                return;
            case rom::SETUP_FN_LOAD_DEFAULTS:
                answer(r, loadDefaultsStatus, "load-defaults");
                return;
            case rom::SETUP_FN_STORE:
                answer(r, storeStatus, "store");
                return;
            case rom::SETUP_FN_QUERY_ITEM:
                query(r, size);
                return;
            case rom::SETUP_FN_SET_ITEM:
                set(r, size);
                return;
            default:
                answer(r, rom::SETUP_STATUS_FAILED, "unknown function");
                return;
        }
    }

  private:
    struct Block {
        uint8_t* bytes;
        std::size_t size;
        rom::RealAddress address;
    };
    std::vector<Block> blocks_;

    // The block that holds `address`, and how many of its bytes lie from there on.
    uint8_t* resolve(rom::RealAddress address, std::size_t& left) {
        uint32_t physical = address.physical().value;
        for (const Block& b : blocks_) {
            uint32_t start = b.address.physical().value;
            if (physical >= start && physical < start + b.size) {
                left = b.size - (physical - start);
                return b.bytes + (physical - start);
            }
        }
        left = 0;
        return nullptr;
    }

    void note(const std::string& line) {
        calls.push_back(line);
        if (transcript != nullptr) {
            *transcript += "<" + line + ">";
        }
    }

    void answer(uint8_t* r, uint16_t status, const std::string& line) {
        rom::putWord(r + rom::REQUEST_STATUS, status);
        note(line + " -> " + std::to_string(status));
    }

    void query(uint8_t* r, std::size_t size) {
        uint8_t item = r[rom::REQUEST_ITEM];
        uint16_t status = queryStatus;
        if (status == 0 && item == rom::USER_INFO_ITEM && !userInfoSupported) {
            status = rom::SETUP_STATUS_FAILED;
        }
        std::string value = "-";
        if (status == 0 && size >= rom::SETUP_REQUEST_SIZE) {
            rom::putWord(r + rom::REQUEST_VALUE, userInfoCapacity);
            value = std::to_string(userInfoCapacity);
        }
        rom::putWord(r + rom::REQUEST_STATUS, status);
        note("query " + std::to_string(item) + " -> " + std::to_string(status) + " " + value);
    }

    void set(uint8_t* r, std::size_t size) {
        if (size < rom::SETUP_REQUEST_SIZE) {
            note("short set request");
            return;
        }
        std::array<uint8_t, rom::SETUP_REQUEST_SIZE> copy{};
        std::memcpy(copy.data(), r, copy.size());
        setRequests.push_back(copy);
        uint8_t item = r[rom::REQUEST_ITEM];
        if (item >= rom::SETUP_ITEM_COUNT) {
            answer(r, rom::SETUP_STATUS_FAILED, "set " + std::to_string(item) + " ?");
            return;
        }
        std::string value;
        switch (rom::SETUP_ITEMS[item].width) {
            case rom::ItemWidth::Byte:
                value = std::to_string(r[rom::REQUEST_VALUE]);
                break;
            case rom::ItemWidth::Word:
                value = std::to_string(rom::getWord(r + rom::REQUEST_VALUE));
                break;
            case rom::ItemWidth::FarPointer:
                value = userBytes(r);
                break;
        }
        uint16_t status = setStatus[item];
        if (status == 0 && item == rom::USER_INFO_ITEM && !userInfoSupported) {
            status = rom::SETUP_STATUS_FAILED;
        }
        answer(r, status, "set " + std::to_string(item) + " " + value);
    }

    // The bytes of the user information: as many as the capacity, but not
    // beyond the end of the block the address lies in.
    std::string userBytes(const uint8_t* r) {
        if (!userInfoSupported) {
            return "-";
        }
        std::size_t left = 0;
        rom::RealAddress data{rom::getWord(r + rom::REQUEST_DATA_SEGMENT),
                              rom::getWord(r + rom::REQUEST_DATA_OFFSET)};
        const uint8_t* bytes = resolve(data, left);
        std::size_t n = bytes == nullptr ? 0 : std::min<std::size_t>(left, userInfoCapacity);
        if (n == 0) {
            return "-";
        }
        std::string hex;
        char pair[3];
        for (std::size_t i = 0; i < n; ++i) {
            std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
            hex += pair;
        }
        return hex;
    }
};

// A FakeDos whose standard error also goes into a transcript shared with the ROM.
class TranscriptDos : public FakeDos {
  public:
    std::string transcript;
    void writeErr(std::string_view text) override {
        FakeDos::writeErr(text);
        transcript.append(text);
    }
};

}  // namespace testing_support
