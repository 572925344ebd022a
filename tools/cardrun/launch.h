// Loading a real-mode program into cardrun's machine and running it on the
// card, from the opening of the card to the end of the run.
#pragma once

#include <string>

#include "tools/cardrun/machine.h"
#include "tools/cardrun/mz_image.h"

namespace cardrun {

// The name the card records for the run: the file's name without its folder
// and extension, in capitals, as the host build records its own.
std::string programName(const std::string& path);

// Returns 0 when the image and what it asks beyond itself fit the memory;
// -1 with `problem` saying why not.
int checkFits(const MzImage& image, std::string& problem);

// Opens the card, loads the image (which checkFits passed) with the command
// tail `tail`, and runs it to the end of the run. Returns the process's exit
// code: the program's, 69 when the card cannot be had, 70 or 74.
// `m.options` and `m.program` are set by the caller.
int runProgram(Machine& m, const MzImage& image, const std::string& tail);

}  // namespace cardrun
