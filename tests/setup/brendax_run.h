// Runs BRENDAX's logic over the in-memory DOS and the recording ROM: a whole
// program run, or one compile of a setup text.
#pragma once

#include <string>
#include <vector>

#include "setup/brendax.h"
#include "setup/driver.h"
#include "setup/parser.h"
#include "setup/recording_rom.h"
#include "setup/rom_service.h"

namespace testing_support {

constexpr int RETURNED = -1;  // the code under test returned instead of exiting

struct BrendaxRun {
    TranscriptDos dos;
    RecordingRom rom;

    BrendaxRun() { rom.transcript = &dos.transcript; }

    // The whole program with these command-line words; its exit code.
    int run(std::vector<std::string> words) {
        dos.args = {"BRENDAX"};
        dos.args.insert(dos.args.end(), words.begin(), words.end());
        setup::Brendax b(dos, rom);
        try {
            setup::runBrendax(b);
        } catch (const ProgramExit& e) {
            return e.code;
        }
        return RETURNED;
    }
};

// One compile of `text` as the driver prepares it: the lexer's input, then
// the capability query (whose call is dropped from the record), then the parse.
struct Compile {
    int result = RETURNED;  // parseSetupFile's result, or the exit code
    uint16_t validParametersFound = 0;
    std::vector<std::string> calls;
    std::string out;
    std::string err;
    std::string transcript;  // the ROM's calls between standard error
    std::vector<std::array<uint8_t, rom::SETUP_REQUEST_SIZE>> setRequests;
    // Where the ROM was shown the lexer's string buffer, read back from the run.
    rom::RealAddress stringBufferAddress{};
};

inline Compile compileWith(BrendaxRun& run, const std::string& text) {
    run.dos.files["test.setup"] = text;
    setup::Brendax b(run.dos, run.rom);
    Compile c;
    try {
        setup::setLexerInput(b.lexer, run.dos.openText("test.setup"));
        setup::queryUserInformationSupport(b);
        run.rom.calls.clear();
        run.dos.transcript.clear();
        c.result = setup::parseSetupFile(b);
    } catch (const ProgramExit& e) {
        c.result = e.code;
    }
    c.validParametersFound = b.validParametersFound;
    c.stringBufferAddress = b.stringBufferAddress;
    c.calls = run.rom.calls;
    c.out = run.dos.out;
    c.err = run.dos.err;
    c.transcript = run.dos.transcript;
    c.setRequests = run.rom.setRequests;
    return c;
}

inline Compile compile(const std::string& text) {
    BrendaxRun run;
    return compileWith(run, text);
}

}  // namespace testing_support
