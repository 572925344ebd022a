// What the tests expect of ZIRL, written out here rather than taken from the
// program: its fixed texts byte for byte, and the hardware sequence of the
// preparation for a write.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace flash_test {

// A page dump as the failure report shows it: an empty line, then 16 bytes a
// line, each byte in two hex digits and two blanks.
inline std::string dumpText(const std::string& bytes) {
    std::string text = "\n";
    char cell[8];
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        std::snprintf(cell, sizeof cell, "%02X  ", uint8_t(bytes[k]));
        text += cell;
        if (k % 16 == 15) {
            text += "\n";
        }
    }
    return text;
}

inline const std::string USAGE =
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
inline const std::string BANNER = "\nVemlock - ATMEL - SST BIOS WRITER\n\n";
inline const std::string PROMPT = "\nRe-Write BIOS ... Continue y/(n)? ";

// From the yes on, on a card as it leaves the factory: cache off, interrupts
// off, bit 7 cleared, the chipset saved (33h, 43h, 00h) and set for the write.
inline const std::vector<std::string> FACTORY_PREPARE_SEQUENCE = {
    "cli",          "wbinvd",       "cr0 00000010 -> 40000010",
    "wbinvd",       "cli",          "in 206 -> 06",
    "out 206 06",   "out 022 27",   "in 023 -> 33",
    "out 022 28",   "in 023 -> 43", "out 022 51",
    "in 023 -> 00", "out 022 27",   "out 023 00",
    "out 022 28",   "out 023 00",   "out 022 51",
    "out 023 04",
};

}  // namespace flash_test
