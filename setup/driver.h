// BRENDAX's run: banner, command line, the checks on the card's ROM, the
// defaults or the compile of the setup file, the confirmation and the store
// request. Every fatal step ends the run through the platform's exit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace setup {

struct Brendax;

// The program entry's sequence; ends the run through Dos::exit (code 0 when
// the setup was stored).
void runBrendax(Brendax& b);

void printBanner(Brendax& b);
void parseCommandLine(Brendax& b);
uint16_t checkBoardSignature(Brendax& b);
void checkRomRevision(Brendax& b);
void loadDefaultSetup(Brendax& b);
void compileSetupFile(Brendax& b);
void confirmAndStore(Brendax& b);
// 'Y' or 'N'; the default answer is N.
char askYesNo(Brendax& b);
void* allocOrDie(Brendax& b, std::size_t bytes);

}  // namespace setup
