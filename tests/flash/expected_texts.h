// What the tests expect of ZIRL, written out here rather than taken from the
// program: its fixed texts byte for byte, and the hardware sequence of the
// preparation for a write.
#pragma once

#include <string>
#include <vector>

namespace flash_test {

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
