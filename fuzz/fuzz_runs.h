// The runs that the fuzz inputs of BRENDAX and ZIRL stand for, shared by
// the fuzz targets and the replay of their corpora on both builds: what the
// fault bytes mean and the files beside the input's own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fuzzing {

// BRENDAX's input: one byte of these faults first.
enum BrendaxFault : uint8_t {
    NOT_THE_CARD = 0x01,
    SERVICE_OFF = 0x02,
    REFUSE_IDENTIFY = 0x04,
    REFUSE_LOAD_DEFAULTS = 0x08,
    REFUSE_STORE = 0x10,
    BREAK_AT_CONSOLE_END = 0x20,
    NO_USER_INFO = 0x40,
    SMALL_HEAP = 0x80,
};
constexpr std::size_t BRENDAX_SMALL_HEAP_BYTES = 200;

// Beside BRENDAX's setup file "s", "every.set" sets every item.
constexpr std::string_view EVERY_ITEM =
    "serial_console_enable: on\n"
    "serial_console_baud: 19200\n"
    "local_com_port_a: secondary\n"
    "local_com_port_b: off\n"
    "local_lpt_port: 278h\n"
    "keyboard_test: off\n"
    "keyboard_lock: on\n"
    "user_information: \"fuzz\"\n"
    "floppy_setup: a_only\n"
    "ide_drive_check: master_and_slave\n"
    "ide_drive_check_secondary: master\n"
    "video_memory_allocation: 2048\n"
    "video_enable: off\n"
    "usb_enable: off\n"
    "ide_boot_swap: yes\n";

// ZIRL's input: one byte of these faults and one of the failing page first.
enum ZirlFault : uint8_t {
    ZIRL_BREAK_AT_CONSOLE_END = 0x01,
    ZIRL_NOT_THE_CARD = 0x02,
    ZIRL_SMALL_HEAP = 0x04,
    CHIP_PROTECT = 0x08,
    FAIL_PAGE = 0x10,
    SDP_OFF = 0x20,
    SST_CHIP = 0x40,
    UNDER_MEMORY_MANAGER = 0x80,
};
constexpr std::size_t ZIRL_SMALL_HEAP_BYTES = 65536;
// The failing page is the page byte times this.
constexpr uint32_t FAIL_PAGE_STEP = 4;

// A short write cycle keeps an input's polling cheap; the protocol is the same.
constexpr uint32_t FUZZ_WRITE_US = 200;

// Beside ZIRL's image "i": "full" (128 KB) and "over" (128 KB + 128) of this
// pattern.
inline std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = char(i * 7 + i / 256);
    }
    return bytes;
}
constexpr std::size_t FULL_IMAGE_SIZE = 131072;
constexpr std::size_t OVER_IMAGE_SIZE = 131072 + 128;

}  // namespace fuzzing
