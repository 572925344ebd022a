// ZIRL's whole run — arguments, signature, image loading, the question and
// the page writes — over arbitrary argument words, console lines and image
// bytes, against the simulated card's bus.
//
// Input: two bytes of card faults, then three parts separated by 00h bytes:
// the argument words (one a line), the console lines, and the bytes of the
// image file "i". The files "full" (128 KB) and "over" (128 KB + 128) exist
// as well.
//
// What must hold: the run ends with one of ZIRL's exit codes or the card's
// reset; nothing of the card changes unless the user said yes; a run that
// reached the reset holds the image in the chip; a failed page leaves the
// interrupts on again.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "card/card_state.h"
#include "flash/writer.h"
#include "fuzz_input.h"
#include "fuzz_runs.h"
#include "simulated_card.h"
#include "support/fake_dos.h"

namespace {

using namespace fuzzing;

constexpr int CARD_WAS_RESET = -1;
constexpr std::string_view TROUBLE = "\n\aTrouble...\n";

card::CardState cardFor(uint8_t faults, uint8_t page) {
    card::CardState state = card::factoryCard((faults & SST_CHIP) ? card::ChipType::Sst29ee010
                                                                  : card::ChipType::At29c010a);
    state.chip.writeUs = FUZZ_WRITE_US;
    if (faults & ZIRL_NOT_THE_CARD) {
        state.chip.contents[card::CHIP_ROM_ID] = 'Z';
    }
    state.cpuV86 = (faults & UNDER_MEMORY_MANAGER) != 0;
    state.chip.protect = (faults & CHIP_PROTECT) != 0;
    state.chip.sdp = (faults & SDP_OFF) == 0;
    if (faults & FAIL_PAGE) {
        state.chip.failPage = uint32_t(page) * FAIL_PAGE_STEP;
    }
    return state;
}

const std::string FULL_IMAGE = pattern(FULL_IMAGE_SIZE);
const std::string OVER_IMAGE = pattern(OVER_IMAGE_SIZE);

bool isZirlExitCode(int code) {
    return code == CARD_WAS_RESET || code == 2 || code == 203 || code == 255;
}

// The image as the file gave it, when the run took that file.
const std::string* imageOf(const testing_support::FakeDos& dos, const flash::FlashWriter& run) {
    auto it = dos.files.find(std::string(run.args.image()));
    return it == dos.files.end() ? nullptr : &it->second;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const uint8_t faults = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    std::string_view words = fuzzing::takePart(rest);
    std::string_view console = fuzzing::takePart(rest);

    testing_support::FakeDos dos;
    dos.args = {"ZIRL"};
    for (std::string& word : fuzzing::splitLines(words)) {
        dos.args.push_back(std::move(word));
    }
    for (std::string& line : fuzzing::splitLines(console)) {
        dos.console.push_back(std::move(line));
    }
    dos.breakAtEnd = (faults & ZIRL_BREAK_AT_CONSOLE_END) != 0;
    dos.files["i"] = std::string(rest);
    dos.files["full"] = FULL_IMAGE;
    dos.files["over"] = OVER_IMAGE;
    if (faults & ZIRL_SMALL_HEAP) {
        dos.heapLeft = ZIRL_SMALL_HEAP_BYTES;
    }

    fuzzing::SimulatedCard sim(cardFor(faults, data[1]));
    const card::CardState before = sim.card;
    const card::CardState& state = sim.card;
    flash::FlashWriter run{dos, sim.hardware};
    int code = 0;
    try {
        flash::runFlashWriter(run);
    } catch (const testing_support::ProgramExit& e) {
        code = e.code;
    } catch (const fuzzing::CardReset&) {
        code = CARD_WAS_RESET;
    }
    sim.bus.endRun();

    if (!isZirlExitCode(code)) {
        std::abort();
    }
    const bool failedPage = fuzzing::endsWith(dos.out, TROUBLE);
    if (code != CARD_WAS_RESET && !failedPage) {
        // Declined, refused or broken off before the write: the card as it was.
        if (!(state.chip == before.chip) || !(state.registers == before.registers)) {
            std::abort();
        }
        return 0;
    }
    if (failedPage) {
        if (code != 2 || !sim.bus.interruptFlag()) {
            std::abort();
        }
        return 0;
    }
    // The write went through to the reset: every image byte that lies in the
    // chip is there, protected chip or not, as every page was read back.
    const std::string* image = imageOf(dos, run);
    if (image == nullptr) {
        std::abort();
    }
    const uint64_t start = run.startAddress;
    const std::size_t length = std::size_t(run.image.pageCount) * flash::PAGE_SIZE;
    for (std::size_t i = 0; i < length; ++i) {
        uint64_t physical = start + i;
        if (physical >= card::CHIP_BASE &&
            state.chip.contents[physical - card::CHIP_BASE] != uint8_t((*image)[i])) {
            std::abort();
        }
    }
    return 0;
}
