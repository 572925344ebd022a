// The setup items of the card's ROM BIOS, one row each: number, setup-file
// keyword, width in the request record, how values are encoded, and the
// setup-file words of each value. The setup utility derives its keywords,
// value words and statement rows from this catalogue; the simulated service
// and cardsim read it too.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "rom/setup_values.h"

namespace rom {

enum SetupItemNumber : uint8_t {
    SERIAL_CONSOLE_ITEM = 0,
    CONSOLE_BAUD_ITEM = 1,
    COM_A_LOCATION_ITEM = 2,
    COM_B_LOCATION_ITEM = 3,
    LPT_LOCATION_ITEM = 4,
    KEYBOARD_TEST_ITEM = 5,
    KEYBOARD_LOCK_ITEM = 6,
    USER_INFO_ITEM = 7,
    FLOPPY_DETECT_ITEM = 8,
    PRIMARY_IDE_CHECK_ITEM = 9,
    SECONDARY_IDE_CHECK_ITEM = 10,
    VIDEO_MEMORY_ITEM = 11,
    VIDEO_ENABLE_ITEM = 12,
    USB_ENABLE_ITEM = 13,
    BOOT_SWAP_ITEM = 14,
};

enum class ItemWidth : uint8_t {
    Byte,        // only the value byte at offset 5
    Word,        // the 16-bit value at offsets 5-6
    FarPointer,  // the data field at offsets 7-10
};

// What a setup file's value of the item is, and so what a NUMBER after its
// keyword goes through: only the items that are not Words take one.
enum class ItemEncoding : uint8_t {
    Words,           // a small code, one or more setup-file words for each
    BaudDivisor,     // a UART divisor of baudDivisorTable
    LptSelector,     // 0 off, else an index of lptAddressTable's codes
    VideoKilobytes,  // 0 to 4096, a multiple of 128
    UserBytes,       // a block of bytes, as many as the capacity
};

// The small fields first: the row packs into 20 bytes, which BRENDAX indexes
// with a cheap multiply on every value word it looks up.
struct SetupItem {
    uint8_t number;
    ItemWidth width;
    ItemEncoding encoding;
    std::string_view keyword;  // the setup-file keyword, colon included
    // Every value word that the item's statement takes, with its code.
    std::span<const SetupWord> words;
};

// clang-format off
constexpr auto SETUP_ITEMS = std::to_array<SetupItem>({
    {SERIAL_CONSOLE_ITEM,      ItemWidth::Byte,       ItemEncoding::Words,          "serial_console_enable:",     item_words::ON_OFF},
    {CONSOLE_BAUD_ITEM,        ItemWidth::Word,       ItemEncoding::BaudDivisor,    "serial_console_baud:",       item_words::NONE_TAKEN},
    {COM_A_LOCATION_ITEM,      ItemWidth::Word,       ItemEncoding::Words,          "local_com_port_a:",          item_words::COM_PORT},
    {COM_B_LOCATION_ITEM,      ItemWidth::Word,       ItemEncoding::Words,          "local_com_port_b:",          item_words::COM_PORT},
    {LPT_LOCATION_ITEM,        ItemWidth::Word,       ItemEncoding::LptSelector,    "local_lpt_port:",            item_words::OFF_ONLY},
    {KEYBOARD_TEST_ITEM,       ItemWidth::Byte,       ItemEncoding::Words,          "keyboard_test:",             item_words::ON_OFF},
    {KEYBOARD_LOCK_ITEM,       ItemWidth::Byte,       ItemEncoding::Words,          "keyboard_lock:",             item_words::ON_OFF},
    {USER_INFO_ITEM,           ItemWidth::FarPointer, ItemEncoding::UserBytes,      "user_information:",          item_words::NONE_TAKEN},
    {FLOPPY_DETECT_ITEM,       ItemWidth::Word,       ItemEncoding::Words,          "floppy_setup:",              item_words::FLOPPY},
    {PRIMARY_IDE_CHECK_ITEM,   ItemWidth::Word,       ItemEncoding::Words,          "ide_drive_check:",           item_words::IDE_CHECK},
    {SECONDARY_IDE_CHECK_ITEM, ItemWidth::Word,       ItemEncoding::Words,          "ide_drive_check_secondary:", item_words::IDE_CHECK},
    {VIDEO_MEMORY_ITEM,        ItemWidth::Word,       ItemEncoding::VideoKilobytes, "video_memory_allocation:",   item_words::OFF_ONLY},
    {VIDEO_ENABLE_ITEM,        ItemWidth::Byte,       ItemEncoding::Words,          "video_enable:",              item_words::ON_OFF},
    {USB_ENABLE_ITEM,          ItemWidth::Byte,       ItemEncoding::Words,          "usb_enable:",                item_words::ON_OFF},
    {BOOT_SWAP_ITEM,           ItemWidth::Byte,       ItemEncoding::Words,          "ide_boot_swap:",             item_words::ON_OFF},
});
// clang-format on
// How many items the card has: one per row.
constexpr int SETUP_ITEM_COUNT = int(SETUP_ITEMS.size());

constexpr bool itemsInNumberOrder() {
    for (std::size_t i = 0; i < SETUP_ITEMS.size(); ++i) {
        if (SETUP_ITEMS[i].number != i) {
            return false;
        }
    }
    return true;
}
static_assert(itemsInNumberOrder(), "the row of item N is SETUP_ITEMS[N]");

// The word written for `code` of an item: its first word of that code;
// empty when it has none.
constexpr std::string_view wordOfCode(const SetupItem& item, uint16_t code) {
    for (const SetupWord& w : item.words) {
        if (w.code == code) {
            return w.text;
        }
    }
    return {};
}

// How many codes an item of ItemEncoding::Words has: 0 to the highest.
constexpr uint16_t wordCodeCount(const SetupItem& item) {
    uint16_t count = 0;
    for (const SetupWord& w : item.words) {
        count = w.code + 1 > count ? uint16_t(w.code + 1) : count;
    }
    return count;
}

// Serial console baud rates and the divisor of an 8250-family UART clocked at
// 1.8432 MHz: 115200 / rate, to the nearest whole number. Looked up in this order.
struct BaudRate {
    uint32_t rate;
    uint16_t divisor;
};
constexpr std::array<BaudRate, 16> baudDivisorTable{{
    {110, 1047},
    {150, 768},
    {300, 384},
    {600, 192},
    {1200, 96},
    {1800, 64},
    {2000, 58},
    {2400, 48},
    {3600, 32},
    {4800, 24},
    {7200, 16},
    {9600, 12},
    {19200, 6},
    {38400, 3},
    {115200, 1},
    {57600, 2},
}};

// Each divisor is the rounded quotient, as the table's heading says.
constexpr bool baudDivisorsRounded() {
    for (const BaudRate& b : baudDivisorTable) {
        if (b.divisor != (115200 + b.rate / 2) / b.rate) {
            return false;
        }
    }
    return true;
}
static_assert(baudDivisorsRounded(), "a baud divisor is not 115200 / rate rounded");

// LPT base addresses and the selector the ROM takes for each. Looked up in this order.
struct LptAddress {
    uint32_t address;
    uint16_t selector;
};
constexpr std::array<LptAddress, 3> lptAddressTable{{
    {0x278, 3},
    {0x378, 2},
    {0x3BC, 1},
}};

// The row of a baud rate and of an LPT address that a setup file gives, or
// nullptr for one the card has not.
constexpr const BaudRate* findBaudRate(uint32_t rate) {
    for (const BaudRate& b : baudDivisorTable) {
        if (b.rate == rate) {
            return &b;
        }
    }
    return nullptr;
}
constexpr const LptAddress* findLptAddress(uint32_t address) {
    for (const LptAddress& l : lptAddressTable) {
        if (l.address == address) {
            return &l;
        }
    }
    return nullptr;
}

constexpr uint16_t VIDEO_MEMORY_MAX_KB = 4096;
constexpr uint16_t VIDEO_MEMORY_STEP_KB = 128;

}  // namespace rom
