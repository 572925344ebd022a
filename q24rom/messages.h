// Q24ROM's fixed texts, all written to standard output. The rules it shares
// with ZIRL bring their own (flash/shared_messages.h); a "%" in a text here
// is a formatText conversion, filled with a value or the name as typed.
#pragma once

#include <cstddef>
#include <string_view>

namespace q24rom {

constexpr std::string_view PROGRAM_TITLE = "Q24ROM";  // in the size limit's message

constexpr std::string_view USAGE_TEXT =
    "\n"
    "USAGE: Q24ROM /S FILE\n"
    "       Q24ROM /C FILE [SEGMENT OFFSET]\n"
    "       Q24ROM /I [FILE]\n"
    "PURPOSE: Saves, compares and identifies the 7Q24's flash BIOS\n"
    "\n"
    "  /S  saves the chip's 128K (E0000h-FFFFFh) to FILE, a new file\n"
    "  /C  compares FILE with the chip, FILE placed at the (hex) SEGMENT\n"
    "      and OFFSET, or so that it ends at FFFFFh\n"
    "  /I  shows the running BIOS's identification block, and beside it\n"
    "      the one FILE holds\n"
    "\n"
    "      A file name must not begin with / or -\n"
    "\n";

constexpr std::string_view BANNER_TEXT = "\nQ24ROM - 7Q24 FLASH BIOS SAVE / COMPARE / IDENTIFY\n\n";

// Safety before the hardware.
constexpr std::string_view MSG_NOT_7Q24 = "Not a 7Q24 - the chip is not read.";
constexpr const char* FMT_UPPER_MEMORY =
    "%s lies in upper memory (segment %04X) - the chip is not read.";
constexpr const char* WHAT_CODE = "Q24ROM's code";
constexpr const char* WHAT_DATA = "Q24ROM's data";
constexpr const char* WHAT_STORE = "The image store";

// /S.
constexpr const char* FMT_EXISTS = "%s already exists - not overwritten.";
constexpr const char* FMT_CANNOT_CREATE = "Cannot create %s (DOS error %u).";
constexpr const char* FMT_DISK_FULL = "Disk full: %lu of %lu bytes written to %s - nothing saved.";
constexpr const char* FMT_SHORT_READ_BACK =
    "Read-back of %s gave %lu of %lu bytes - nothing saved.";
constexpr const char* FMT_READ_BACK_DIFFERS =
    "Read-back of %s differs from the chip at %05lXH - nothing saved.";
constexpr const char* FMT_CANNOT_RENAME = "Cannot rename %s to %s (DOS error %u) - nothing saved.";
constexpr const char* FMT_SAVED = "Chip E0000H-FFFFFH saved to %s\n";
constexpr const char* FMT_FILE_SIZE = "File size is %05lXH bytes\n";
constexpr const char* FMT_CHECKSUM = "File checksum is %08lXH\n";
constexpr const char* FMT_CRC = "CRC-32 is %08lXH\n";

// /C.
constexpr std::string_view MSG_NOT_IN_CHIP = "File does not lie within the chip (E0000h-FFFFFh).";
constexpr const char* FMT_COMPARED = "Compared %05lXH bytes of %s with the chip from %05lXH\n";
constexpr std::string_view MSG_IDENTICAL = "Chip and file are identical.\n";
// After FILE's name, when FILE gave fewer bytes than its size said.
constexpr std::string_view MSG_ENDED_EARLY =
    " ended before its size - the compare is not complete.";
constexpr const char* FMT_FIRST_DIFFERENCE = "First difference at %05lXH: chip %02XH, file %02XH\n";
constexpr const char* FMT_DIFFERING_BYTES = "Differing bytes: %lu\n";

// /I.
constexpr std::string_view MSG_TOO_SHORT = "File too short to hold an identification block.";
// The identification table: a row's label, then the running BIOS's column
// (ID_COLUMN wide) and the file's.
constexpr std::size_t ID_COLUMN = 16;
constexpr std::string_view ROW_HEADER = "            ";
constexpr std::string_view ROW_SIGNATURE = "Signature   ";
constexpr std::string_view ROW_REVISION = "Revision    ";
constexpr std::string_view ROW_7Q24 = "7Q24 BIOS   ";
constexpr std::string_view LABEL_RUNNING = "Running BIOS";
constexpr std::string_view LABEL_FILE = "File";
constexpr std::string_view YES = "yes";
constexpr std::string_view NO = "no";
constexpr const char* FMT_IS_7Q24 = "%s: a 7Q24 BIOS image\n";
constexpr const char* FMT_FOREIGN = "%s: not a 7Q24 BIOS image\n";

// Exit codes beside the shared ones.
constexpr int EXIT_DIFFERENT = 1;  // /C: chip and file differ; /I: a foreign file

}  // namespace q24rom
