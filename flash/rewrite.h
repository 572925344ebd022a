// Writing the loaded image into the flash chip, 128 bytes a page, each page
// with the software data protection page-write command and data polling,
// then read back whole and compared with the image.
#pragma once

#include <cstdint>
#include <string_view>

#include "flash/writer.h"
#include "rom/addresses.h"

namespace flash {

// Reads of the page's last byte before the page counts as failed.
constexpr uint32_t POLL_LIMIT = 50000;

// Where a page's bytes go: its target with the low four bits cleared.
constexpr rom::PhysAddress pageBase(uint32_t target) {
    return rom::PhysAddress{target & ~uint32_t{0xF}};
}
// Where its command goes: the start of the 64 KB block that holds it.
constexpr rom::PhysAddress commandBase(uint32_t target) {
    return rom::PhysAddress{target & 0xF0000};
}

// The whole write, from the confirmation on. Never returns.
[[noreturn]] void rewriteFlash(FlashWriter& run);
// Returns only on a yes; ends the run otherwise.
void confirmRewrite(FlashWriter& run, std::string_view message);
void prepareChipset(FlashWriter& run);
void restoreChipset(FlashWriter& run);
void fetchSourcePage(FlashWriter& run, uint32_t sourceOffset);
// Returns once the page has been written, its polling has matched and all
// its bytes read back as the image's; a page that fails is reported and ends
// the run.
void writeFlashPage(FlashWriter& run, uint32_t sourceOffset, uint32_t target);
void dumpPage(platform::Dos& dos, const FlashPage& page);
[[noreturn]] void completionSignal(FlashWriter& run);

}  // namespace flash
