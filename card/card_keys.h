// The card's keys as cardsim gets and sets them ("rom.revision", "refuse.set.3",
// "recorded.1" in the setup file's words, "recorded.1.code" as the ROM holds
// it, ...), and the setup-file words for item values, which cardsim shows and
// exports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "card/card_state.h"
#include "rom/setup_items.h"

namespace card {

// What last.exit says, and cardsim show, of a run whose record was saved
// before it ended (killed, or its host lost).
constexpr char NOT_ENDED[] = "not ended";

// The value of `key` as text. -1 with `problem` set for an unknown key.
int getCardKey(const CardState& state, std::string_view key, std::string& value,
               std::string& problem);

// Sets `key` to `value` in `state`. -1 with `problem` set when the key is
// unknown or read-only or the value doesn't fit it; `state` then unchanged.
// "KEY.hex" takes the bytes of KEY's value as hex pairs.
int setCardKey(CardState& state, std::string_view key, std::string_view value,
               std::string& problem);

// What setting `key` changes, named by its plainest key: "recorded.1" for
// "recorded.1", "recorded.1.code" and "recorded.1.hex"; `key` itself when it
// is unknown. Two keys of one setting make a set ambiguous.
std::string cardSettingOf(std::string_view key);

// Every key that can be set, but the ".code" ones, as "key=value" lines in
// the order of the help, so that `cardsim set` takes them back: a value
// with a byte outside 21h to 7Eh (a blank, a control character) as
// "key.hex=" and its bytes in hex pairs.
std::string cardKeysListing(const CardState& state);

// The setup-file word for a value of item `item` (not item 7): "primary",
// "378h", "9600", "off"; "?" followed by the number for a value that has none.
std::string itemValueWord(uint8_t item, uint16_t value);

// The setup as a setup file, one statement a line: all fifteen items, or
// without user information when the card keeps none (BRENDAX would warn of
// the statement there).
std::string exportSetup(const Setup& setup, bool withUserInfo);

// The keys that make the card fail (the refuse statuses, service,
// chip.fail-page, chip.protect) set otherwise than on a factory card, as
// " key=value" each, in the order of the card's requests; " none" when there
// are none.
std::string cardFaultsText(const CardState& state);

// The keys for cardsim's help: "  key   what it holds", keys that share a
// help listed together.
std::string cardKeysHelp();

}  // namespace card
