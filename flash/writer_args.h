// ZIRL's command line and its own output: the usage text and the banner.
// The output helpers and the address rules it shares with Q24ROM are in
// run_output.h and target_rules.h.
#pragma once

#include <cstdint>
#include <string_view>

#include "flash/run_output.h"
#include "flash/target_rules.h"
#include "flash/writer.h"

namespace flash {

// Fills run.args from the command line. False when there is no image name;
// ends the run itself on a bad address.
bool parseWriterArgs(FlashWriter& run);

// The exact physical address of the arguments' segment:offset.
uint64_t targetAddress(const WriterArgs& args);

[[noreturn]] void printUsage(platform::Dos& dos);
void printWriterBanner(platform::Dos& dos);

}  // namespace flash
