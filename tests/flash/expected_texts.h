// ZIRL's fixed texts as the tests expect them, byte for byte, written out
// here rather than taken from the program.
#pragma once

#include <string>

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

}  // namespace flash_test
