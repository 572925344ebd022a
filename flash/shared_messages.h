// The texts of the rules that ZIRL and Q24ROM share: the target address,
// the image file's size and placement, the processor's mode, the store and
// I/O errors, and the checksum line. Both programs write them to standard
// output.
#pragma once

#include <string_view>

namespace flash {

// Argument errors: a line end, the message and a line end, no BEL.
constexpr std::string_view MSG_NOT_HEX = "Could not extract hex address variable";
constexpr std::string_view MSG_NOT_BIOS_AREA = "Target address is not in BIOS area";
constexpr std::string_view MSG_NOT_ALIGNED = "Target address is not on a 128 byte boundary";

constexpr std::string_view MSG_NOT_REAL_MODE =
    "Processor is not in real mode - boot without a memory manager.";

// Fatal messages, sent through failWithBell. The size limit names the
// program that refuses the file.
constexpr std::string_view MSG_NOT_FOUND_SUFFIX = " not found... ";
constexpr std::string_view MSG_TOO_LARGE_BEFORE = "This version of ";
constexpr std::string_view MSG_TOO_LARGE_AFTER = " only works with 128K or smaller BIOSs";
constexpr std::string_view MSG_NOT_RECORDS = "File is not a multiple of 128 bytes... aborting";
constexpr std::string_view MSG_BEYOND_1M = "File length + start address > 1M byte ... aborting";

// Errors of the system itself; their wording is ours, their exit codes are fixed.
constexpr std::string_view MSG_NO_MEMORY = "\nNot enough memory for the image\n";
constexpr std::string_view MSG_IO_ERROR = "\nI/O error ";
constexpr std::string_view MSG_IO_ERROR_ON = " on ";

constexpr std::string_view MSG_PROGRESS = "\rReading File: ";
constexpr std::string_view MSG_PROGRESS_UNIT = "K   ";
constexpr std::string_view MSG_FILE_CHECKSUM = "File checksum is ";
constexpr std::string_view MSG_HEX_SUFFIX = "H\n";

// Exit codes.
constexpr int EXIT_DONE = 0;
constexpr int EXIT_ERROR = 2;  // every error the program reports itself
constexpr int EXIT_NO_MEMORY = 203;

}  // namespace flash
