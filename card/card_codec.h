// The card file's bytes: everything the simulated card remembers
// (card::CardState) encoded into one file, decoded and checked again.
//
// Format (all numbers little-endian):
//   header   8 bytes magic "7Q24CARD", u32 version, u32 file length,
//            u32 CRC-32 of the whole file with this field taken as zero
//   sections u16 tag, u32 payload length, payload; in any order
// A reader takes the sections it knows and skips the others, and within a
// section reads the fields it knows and ignores bytes after them. So a later
// version adds sections or appends fields and still reads this version's
// files; a section missing from a file keeps the factory card's values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "card/card_state.h"
#include "rom/crc32.h"

namespace card {

constexpr uint32_t CARD_FORMAT_VERSION = 1;

std::vector<uint8_t> encodeCard(const CardState& state);

// What a decode keeps. A run replaces the last run's record with its own, so
// it loads the card without the old service log (up to 10 000 lines): the
// memory a run needs then does not depend on what an earlier run did. The
// log is still checked as the rest.
enum class CardLoad { Whole, WithoutServiceLog };

// Fills `state` from a whole file's bytes; on failure returns -1 and says
// what is wrong in `problem` (no "7q24.card: " prefix), `state` then unspecified.
int decodeCard(const uint8_t* bytes, std::size_t size, CardState& state, std::string& problem,
               CardLoad what = CardLoad::Whole);

// The whole file with its checksum field zero, and the checksum put in: a
// save sums the bytes once, as it writes them.
std::vector<uint8_t> encodeCardUnsummed(const CardState& state);
void setCardChecksum(std::vector<uint8_t>& file, uint32_t crc);

// The file's checksum: the CRC-32 that the card's programs use too.
using rom::crc32;

}  // namespace card
