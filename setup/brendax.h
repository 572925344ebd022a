// The state of one BRENDAX run: the platform it talks through, the run flags
// set by the command line, the lexer, the shared set-item request, the
// user-information limits, the parser's own state and the buffer of the
// statements' reports. A run (or a test) makes one fresh record and hands it
// to every operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/dos.h"
#include "platform/rom_bios.h"
#include "rom/setup_abi.h"
#include "setup/lexer.h"

namespace setup {

constexpr std::size_t MESSAGE_BUFFER_SIZE = 257;

// The parser's state between its steps; the look-ahead itself lives in the
// parse loop.
struct ParserState {
    uint16_t recoveryCountdown = 0;
};

struct Brendax {
    Brendax(platform::Dos& dos, platform::RomBios& rom);
    Brendax(const Brendax&) = delete;
    Brendax& operator=(const Brendax&) = delete;

    platform::Dos& dos;
    platform::RomBios& rom;
    Lexer lexer;

    // Set by the command line.
    uint16_t useDefaults = 0;
    uint16_t modifyExisting = 1;
    uint16_t queryUser = 1;
    bool haveSetupFileName = false;
    std::string_view setupFileName;

    // Set by every completed setting statement.
    uint16_t validParametersFound = 0;

    // The one request record that every setting statement fills and sends;
    // bytes that an item's form does not use keep what the last request left.
    rom::SetupRequest setItemRequest{};
    // Real-mode addresses of the blocks that the ROM is shown, taken once as
    // a DOS program's far pointers would be.
    rom::RealAddress setItemRequestAddress{};
    rom::RealAddress stringBufferAddress{};

    // The capability query's answer, and the byte list's block.
    uint16_t userInfoSupported = 0;
    uint16_t userInfoCapacity = 0;
    uint8_t* userInfoBuffer = nullptr;
    bool haveUserInfoBuffer = false;
    rom::RealAddress userInfoBufferAddress{};
    uint16_t userInfoCount = 0;

    ParserState parser;

    // Where a statement's report is put together before it is written.
    char messageBuffer[MESSAGE_BUFFER_SIZE] = {};
};

}  // namespace setup
