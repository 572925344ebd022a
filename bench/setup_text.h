// Realistic setup files for the benchmarks: every one of the fifteen setting
// statements with valid values in the forms people write them (value words and
// their synonyms, decimal and hexadecimal numbers, strings and byte lists),
// mixed case now and then, comments on their own lines and behind statements,
// blank lines and the odd continued line. About 27.7 bytes per statement.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace bench {

// The same count and seed always give the same bytes, so the in-process
// benchmark and the whole-process runs see identical files without sharing one.
constexpr uint64_t SETUP_TEXT_SEED = 0x7424'0000'0001ull;

// A setup file of exactly `statements` setting statements. With a user
// information capacity of 32 bytes (the factory card's) no statement warns.
// Its second line says how many: "; N setting statements, ...".
std::string makeSetupText(uint32_t statements, uint64_t seed = SETUP_TEXT_SEED);

// The N of that second line, or -1 when the text does not have it.
int64_t statedStatementCount(std::string_view text);

}  // namespace bench
