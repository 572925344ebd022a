// The card's keys as cardsim gets and sets them ("rom.revision", "refuse.set.3",
// "recorded.7", ...), and the setup-file words for item values, which cardsim
// shows and exports.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "card/card_state.h"

namespace card {

// The value of `key` as text. -1 with `problem` set for an unknown key.
int getCardKey(const CardState& state, std::string_view key, std::string& value,
               std::string& problem);

// Sets `key` to `value` in `state`. -1 with `problem` set when the key is
// unknown or read-only or the value doesn't fit it; `state` then unchanged.
int setCardKey(CardState& state, std::string_view key, std::string_view value,
               std::string& problem);

// Whether `value` is one of item `item`'s encodings (item 7 excepted: any).
bool validItemValue(uint8_t item, uint16_t value);

// The setup-file word for a value of item `item` (not item 7): "primary",
// "378h", "9600", "off"; "?" followed by the number for a value that has none.
std::string itemValueWord(uint8_t item, uint16_t value);

// The setup as a setup file: fifteen statements, one a line.
std::string exportSetup(const Setup& setup);

// Upper-case hex pairs without blanks.
std::string hexBytes(const uint8_t* bytes, std::size_t size);

// One line per key for cardsim's help: "  key   what it holds".
std::string_view cardKeysHelp();

}  // namespace card
