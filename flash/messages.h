// ZIRL's fixed texts, all written to standard output; those it shares with
// Q24ROM are in shared_messages.h.
#pragma once

#include <string_view>

#include "flash/shared_messages.h"

namespace flash {

constexpr std::string_view PROGRAM_TITLE = "ZIRL";  // in the size limit's message

// Shown when the third argument is missing or empty, and the run then ends with exit code 2. The
// alignment and length rules stated here are enforced by parseTarget and checkImageSize.
constexpr std::string_view USAGE_TEXT =
    "\n"
    "USAGE: ZIRL X000 OOOO FILE [R]\n"
    "PURPOSE: Writes BIOS file into Atmel/SST Flash BIOS\n"
    "\n"
    "Where X000 is the (hex) target segment\n"
    "      OOOO is the (hex) target offset\n"
    "and   FILE is the file to be written.\n"
    "\n"
    "      System is rebooted when done\n"
    "\n"
    "      Target address MUST be on a 128 byte boundary\n"
    "      FILE MUST be a multiple of 128 bytes long\n"
    "\n";

constexpr std::string_view BANNER_TEXT = "\nVemlock - ATMEL - SST BIOS WRITER\n\n";

constexpr std::string_view MSG_FUNNY_BIOS = "Funny BIOS...\n";

// Fatal messages, sent through failWithBell.
constexpr std::string_view MSG_TROUBLE = "Trouble...";

constexpr std::string_view MSG_START_ADDRESS = "Start address is ";
constexpr std::string_view MSG_FILE_SIZE = "File size is ";
constexpr std::string_view MSG_BYTES_SUFFIX = "H bytes\n";

constexpr std::string_view MSG_REWRITE = "Re-Write BIOS ...";
// Follows the message given to confirmRewrite, hence the leading space. The bracketed n is the
// default: an empty line declines, as does any answer not starting with Y or y.
constexpr std::string_view MSG_CONTINUE = " Continue y/(n)? ";

// The report on a failed page adds the byte's index to both addresses: byte 5 of the page at
// source 00080 and target F0080 is reported as 00085 and F0085.
constexpr std::string_view MSG_ERROR_AT_SOURCE = "Error at source address ";
constexpr std::string_view MSG_AND_TARGET = " and target address ";
constexpr std::string_view MSG_SOURCE_DATA = "Source data = ";
constexpr std::string_view MSG_CHIP_DATA = " chip data = ";
constexpr std::string_view MSG_SOURCE_SECTOR = "Source sector =\n";
constexpr std::string_view MSG_CHIP_SECTOR = "Chip sector =\n";

}  // namespace flash
