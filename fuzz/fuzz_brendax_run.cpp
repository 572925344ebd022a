// BRENDAX's whole run — command line, the checks on the ROM, the compile and
// the confirmation dialogue — over arbitrary argument words and console
// lines, against the simulated card.
//
// Input: one byte of card faults, then three parts separated by 00h bytes:
// the argument words (one a line), the console lines, and the bytes of the
// setup file "s". The file "every.set" always exists and sets every item.
//
// What must hold: the run ends with one of BRENDAX's exit codes; it starts
// with the banner; the recorded setup changes only on a run that ends with 0
// after one store, and such a run ends with the closing lines.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "card/card_state.h"
#include "fuzz_input.h"
#include "fuzz_runs.h"
#include "setup/brendax.h"
#include "setup/driver.h"
#include "simulated_card.h"
#include "support/fake_dos.h"

namespace {

constexpr std::string_view BANNER =
    "\nBRENDAX version 1.2\nTarvik Electronics 7Q24 setup utility.\n";
constexpr std::string_view CLOSING =
    "\nFunction complete.\nParameters will take effect after the next system reset.\n";

using namespace fuzzing;

card::CardState cardFor(uint8_t faults) {
    card::CardState state = card::factoryCard();
    if (faults & NOT_THE_CARD) {
        state.chip.contents[card::CHIP_ROM_ID + 3] = 'X';
    }
    state.servicePresent = (faults & SERVICE_OFF) == 0;
    state.faults.refuseIdentify = (faults & REFUSE_IDENTIFY) ? 1 : 0;
    state.faults.refuseLoadDefaults = (faults & REFUSE_LOAD_DEFAULTS) ? 1 : 0;
    state.faults.refuseStore = (faults & REFUSE_STORE) ? 1 : 0;
    state.userInfoSupported = (faults & NO_USER_INFO) == 0;
    return state;
}

bool isBrendaxExitCode(int code) {
    switch (code) {
        case 0:
        case 1:
        case 10:
        case 12:
        case 13:
        case 15:
        case 16:
        case 255:
            return true;
        default:
            return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const uint8_t faults = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string_view words = fuzzing::takePart(rest);
    std::string_view console = fuzzing::takePart(rest);

    testing_support::FakeDos dos;
    dos.args = {"BRENDAX"};
    for (std::string& word : fuzzing::splitLines(words)) {
        dos.args.push_back(std::move(word));
    }
    for (std::string& line : fuzzing::splitLines(console)) {
        dos.console.push_back(std::move(line));
    }
    dos.breakAtEnd = (faults & BREAK_AT_CONSOLE_END) != 0;
    dos.files["every.set"] = std::string(EVERY_ITEM);
    dos.files["s"] = std::string(rest);
    if (faults & SMALL_HEAP) {
        dos.heapLeft = BRENDAX_SMALL_HEAP_BYTES;
    }

    fuzzing::SimulatedCard sim(cardFor(faults));
    const card::Setup recordedBefore = sim.card.recorded;
    setup::Brendax b(dos, sim.bios);
    int code = -1;
    try {
        setup::runBrendax(b);
    } catch (const testing_support::ProgramExit& e) {
        code = e.code;
    }

    if (!isBrendaxExitCode(code) || !dos.out.starts_with(BANNER)) {
        std::abort();
    }
    const bool recordedChanged = !(sim.card.recorded == recordedBefore);
    if (code == 0) {
        if (sim.stores != 1 || !fuzzing::endsWith(dos.out, CLOSING)) {
            std::abort();
        }
    } else if (recordedChanged || sim.stores != 0) {
        std::abort();
    }
    return 0;
}
