// The ROM BIOS's side of the card: the identification block and the setup
// service's request record, function codes and status values. The program
// and whatever answers in the ROM's place (the simulated card) both use
// this one definition.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "rom/addresses.h"
#include "rom/little_endian.h"

namespace rom {

// The identification block at F000:FF00.
constexpr RealAddress ROM_ID_BLOCK{0xF000, 0xFF00};
constexpr uint16_t ROM_ID_BLOCK_SIZE = 0x100;    // FFF00h to FFFFFh
constexpr uint16_t ROM_ID_SIGNATURE_LENGTH = 8;  // "TARV7Q24", then 00h
constexpr uint16_t ROM_ID_REV_MAJOR = 0x12;      // offsets within the block
constexpr uint16_t ROM_ID_REV_MINOR = 0x13;
constexpr uint16_t ROM_ID_REV_LETTER = 0x14;
constexpr char CARD_SIGNATURE[] = "TARV7Q24";

// The setup service's entry: a far call with the request's segment in CX and
// its offset in BX.
constexpr RealAddress SETUP_SERVICE_ENTRY{0xF000, 0xFFE6};

enum SetupFunction : uint16_t {
    SETUP_FN_IDENTIFY = 0,
    SETUP_FN_LOAD_DEFAULTS = 1,
    SETUP_FN_STORE = 2,
    SETUP_FN_QUERY_ITEM = 5,
    SETUP_FN_SET_ITEM = 6,
};

constexpr uint16_t SETUP_STATUS_OK = 0;
constexpr uint16_t SETUP_STATUS_FAILED = 1;
constexpr uint16_t SETUP_STATUS_UNSUPPORTED = 3;

// The identify handshake: the caller puts SETUP_PROBE in `item`, a ROM that
// supports setup answers SETUP_PROBE_REPLY in its place.
constexpr uint8_t SETUP_PROBE = 0x5A;
constexpr uint8_t SETUP_PROBE_REPLY = 0xA5;

// SetupRequest: byte-packed, little-endian.
//   0  16 bits function      2  16 bits status (written by the service)
//   4   8 bits item          5   8 or 16 bits value
//   7  32 bits data: far pointer, offset word at 7, segment word at 9
constexpr std::size_t REQUEST_FUNCTION = 0;
constexpr std::size_t REQUEST_STATUS = 2;
constexpr std::size_t REQUEST_ITEM = 4;
constexpr std::size_t REQUEST_VALUE = 5;
constexpr std::size_t REQUEST_DATA_OFFSET = 7;
constexpr std::size_t REQUEST_DATA_SEGMENT = 9;
constexpr std::size_t SETUP_REQUEST_SIZE = 11;
// Load-defaults and store requests are 4 bytes, identify 8, query and set 11.
constexpr std::size_t SHORT_REQUEST_SIZE = 4;
constexpr std::size_t IDENTIFY_REQUEST_SIZE = 8;

struct SetupRequest {
    std::array<uint8_t, SETUP_REQUEST_SIZE> bytes{};
};

constexpr uint16_t requestFunction(const SetupRequest& r) {
    return getWord(&r.bytes[REQUEST_FUNCTION]);
}
constexpr uint16_t requestStatus(const SetupRequest& r) {
    return getWord(&r.bytes[REQUEST_STATUS]);
}
constexpr uint8_t requestItem(const SetupRequest& r) {
    return r.bytes[REQUEST_ITEM];
}
constexpr uint16_t requestValue16(const SetupRequest& r) {
    return getWord(&r.bytes[REQUEST_VALUE]);
}
constexpr RealAddress requestData(const SetupRequest& r) {
    return RealAddress{getWord(&r.bytes[REQUEST_DATA_SEGMENT]),
                       getWord(&r.bytes[REQUEST_DATA_OFFSET])};
}

constexpr void setRequestFunction(SetupRequest& r, uint16_t f) {
    putWord(&r.bytes[REQUEST_FUNCTION], f);
}
constexpr void setRequestItem(SetupRequest& r, uint8_t item) {
    r.bytes[REQUEST_ITEM] = item;
}
constexpr void setRequestValue8(SetupRequest& r, uint8_t v) {
    r.bytes[REQUEST_VALUE] = v;
}
constexpr void setRequestValue16(SetupRequest& r, uint16_t v) {
    putWord(&r.bytes[REQUEST_VALUE], v);
}
constexpr void setRequestData(SetupRequest& r, RealAddress a) {
    putWord(&r.bytes[REQUEST_DATA_OFFSET], a.offset);
    putWord(&r.bytes[REQUEST_DATA_SEGMENT], a.segment);
}

}  // namespace rom
