// ZIRL's fixed texts, all written to standard output.
#pragma once

#include <string_view>

namespace flash {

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

// Argument errors: a line end, the message and a line end, no BEL.
constexpr std::string_view MSG_NOT_HEX = "Could not extract hex address variable";
constexpr std::string_view MSG_NOT_BIOS_AREA = "Target address is not in BIOS area";
constexpr std::string_view MSG_NOT_ALIGNED = "Target address is not on a 128 byte boundary";

constexpr std::string_view MSG_NOT_REAL_MODE =
    "Processor is not in real mode - boot without a memory manager.";
// Only a warning: checkRomSignature prints it and goes on to allocate the store, so it carries its
// own line end.
constexpr std::string_view MSG_FUNNY_BIOS = "Funny BIOS...\n";
// Compared with the whole string read from the ROM, so a longer string that merely starts this way
// also brings the warning.
constexpr std::string_view CARD_SIGNATURE = "TARV7Q24";

// Fatal messages, sent through failWithBell.
constexpr std::string_view MSG_NOT_FOUND_SUFFIX = " not found... ";
constexpr std::string_view MSG_TOO_LARGE =
    "This version of ZIRL only works with 128K or smaller BIOSs";
// A file of 65,600 bytes leaves 64 after 512 pages and is refused.
constexpr std::string_view MSG_NOT_RECORDS = "File is not a multiple of 128 bytes... aborting";
// The sum may equal the limit: 10000h bytes at F0000h end exactly at 1M and pass.
constexpr std::string_view MSG_BEYOND_1M = "File length + start address > 1M byte ... aborting";
constexpr std::string_view MSG_TROUBLE = "Trouble...";

// Errors of the system itself; their wording is ours, their exit codes are fixed.
constexpr std::string_view MSG_NO_MEMORY = "\nNot enough memory for the image\n";
// failIo puts the error number after this and the image name after MSG_IO_ERROR_ON, then ends the
// run with that number as exit code.
constexpr std::string_view MSG_IO_ERROR = "\nI/O error ";
constexpr std::string_view MSG_IO_ERROR_ON = " on ";

// The carriage return makes each count overwrite the last, 8K, then 16K; the blanks in the unit
// cover leftover characters.
constexpr std::string_view MSG_PROGRESS = "\rReading File: ";
constexpr std::string_view MSG_PROGRESS_UNIT = "K   ";
constexpr std::string_view MSG_START_ADDRESS = "Start address is ";
constexpr std::string_view MSG_FILE_SIZE = "File size is ";
constexpr std::string_view MSG_FILE_CHECKSUM = "File checksum is ";
constexpr std::string_view MSG_HEX_SUFFIX = "H\n";
constexpr std::string_view MSG_BYTES_SUFFIX = "H bytes\n";

constexpr std::string_view MSG_REWRITE = "Re-Write BIOS ...";
// Follows the message given to confirmRewrite; an answer not starting with Y or y, an empty one
// included, ends the run.
constexpr std::string_view MSG_CONTINUE = " Continue y/(n)? ";

// Both addresses printed are those of the page's last byte, the one polled: source offset 0 shows
// as 0007F.
constexpr std::string_view MSG_ERROR_AT_SOURCE = "Error at source address ";
constexpr std::string_view MSG_AND_TARGET = " and target address ";
constexpr std::string_view MSG_SOURCE_DATA = "Source data = ";
constexpr std::string_view MSG_CHIP_DATA = " chip data = ";
constexpr std::string_view MSG_SOURCE_SECTOR = "Source sector =\n";
constexpr std::string_view MSG_CHIP_SECTOR = "Chip sector =\n";

// Exit codes.
constexpr int EXIT_DONE = 0;
constexpr int EXIT_ERROR = 2;  // every error ZIRL reports itself, and a declined write
constexpr int EXIT_NO_MEMORY = 203;
// Used when the confirmation prompt is broken off, which keeps it distinct from a declined write.
constexpr int EXIT_BREAK = 255;

}  // namespace flash
