// The setup compiler (lexer, parser, statements) over arbitrary bytes as the
// setup file, against the simulated setup service. The compile may end the
// run only with the token-buffer overflow (1) or out of memory (13), never
// records anything, and sends the service nothing but queries and set-item
// requests.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "card/card_state.h"
#include "setup/brendax.h"
#include "setup/parser.h"
#include "setup/rom_service.h"
#include "simulated_card.h"
#include "support/fake_dos.h"

namespace {

// The card varies with the input's length, so that every input is tried
// against each kind of user-information support and a refused request.
card::CardState cardFor(std::size_t size) {
    card::CardState state = card::factoryCard();
    switch (size % 4) {
        case 1:
            state.userInfoSupported = false;
            break;
        case 2:
            state.userInfoCapacity = 0;
            state.recorded.userInfo.clear();
            break;
        case 3:
            state.userInfoCapacity = 200;
            state.recorded.userInfo.assign(200, 0);
            state.faults.refuseSet[(size / 4) % rom::SETUP_ITEM_COUNT] = 1;
            break;
        default:
            break;
    }
    return state;
}

bool isCompileRequest(const std::string& logLine) {
    return logLine.rfind("set ", 0) == 0 || logLine.rfind("query ", 0) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    testing_support::FakeDos dos;
    dos.files["fuzz.set"] = std::string(reinterpret_cast<const char*>(data), size);
    fuzzing::SimulatedCard sim(cardFor(size));
    const card::Setup recordedBefore = sim.card.recorded;

    setup::Brendax b(dos, sim.bios);
    setup::setLexerInput(b.lexer, dos.openText("fuzz.set"));
    setup::queryUserInformationSupport(b);
    try {
        uint16_t result = setup::parseSetupFile(b);
        if (result > 1) {
            std::abort();
        }
    } catch (const testing_support::ProgramExit& e) {
        if (e.code != 1 && e.code != 13) {
            std::abort();
        }
    }

    if (sim.stores != 0 || !(sim.card.recorded == recordedBefore)) {
        std::abort();
    }
    for (const std::string& line : sim.card.last.serviceLog) {
        if (!isCompileRequest(line)) {
            std::abort();
        }
    }
    if (b.lexer.stringBuffer[setup::STRING_BUFFER_SIZE] != '\0') {
        std::abort();
    }
    return 0;
}
