// The setup-file parser: one pass over the lexer's tokens, each statement
// carried out the moment its value is complete, syntax errors reported and
// recovered from, the first failing statement ending the compile.
#pragma once

#include <cstdint>

namespace setup {

struct Brendax;

// Parses the whole input. 0 when it was read to its end, 1 when a statement
// ended the compile. Sets validParametersFound for each completed setting.
uint16_t parseSetupFile(Brendax& b);

}  // namespace setup
