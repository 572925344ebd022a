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

// splitmix64: small, fast, and the same on every machine. The generator's
// random numbers, also drawn by tests that want the same inputs on every run.
struct Random {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint32_t below(uint32_t n) { return uint32_t(next() % n); }
    bool percent(uint32_t p) { return below(100) < p; }
};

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
