// The state of one host run: its card session, the host's DOS, and the ROM
// BIOS and hardware adapters over the session's bus and setup service.
// Internal to platform/host; programs use host_session.h.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "card/setup_service.h"
#include "platform/dos.h"
#include "platform/dos_text.h"
#include "platform/hardware.h"
#include "platform/host/block_registry.h"
#include "platform/host/host_adapters.h"
#include "platform/rom_bios.h"
#include "session/card_session.h"
#include "session/host_console.h"

namespace platform {

struct HostRun;

struct OpenFile {
    int fd = -1;
    bool text = false;
    bool ended = false;  // text: Ctrl-Z or the end of the file reached
    std::string name;
    std::vector<char> buffer;  // text: filtered characters not yet handed out
    std::size_t position = 0;
};

// A DOS memory block: host bytes behind a made-up segment.
struct DosBlock {
    uint32_t physical;
    uint32_t size;
    std::unique_ptr<uint8_t[]> bytes;
};

class HostDos final : public Dos {
  public:
    explicit HostDos(HostRun& run) : run_(run) {}
    int argCount() const override;
    std::string_view arg(int index) const override;
    void writeOut(std::string_view text) override;
    void writeErr(std::string_view text) override;
    LineStatus readLine(char* buffer, std::size_t capacity, std::size_t& length) override;
    int openText(std::string_view name) override;
    std::size_t readText(int handle, char* buffer, std::size_t size) override;
    int openRecords(std::string_view name, int& handle) override;
    int fileSize(int handle, uint32_t& bytes) override;
    int seekRecord(int handle, uint32_t record) override;
    int readRecords(int handle, uint8_t* buffer, uint32_t maxRecords,
                    uint32_t& recordsRead) override;
    int close(int handle) override;
    int createNew(std::string_view name, int& handle) override;
    int writeFile(int handle, const uint8_t* data, uint32_t size, uint32_t& written) override;
    int commitFile(int handle) override;
    int renameFile(std::string_view from, std::string_view to) override;
    int deleteFile(std::string_view name) override;
    void onBreak(BreakCleanup cleanup, void* context) override;
    void programSegments(uint16_t& code, uint16_t& data) override;
    void* heapAlloc(std::size_t bytes) override;
    void heapFree(void* block) override;
    int allocBlock(uint32_t bytes, uint16_t& segment) override;
    void copyToBlock(rom::RealAddress to, const uint8_t* from, std::size_t size) override;
    void copyFromBlock(rom::RealAddress from, uint8_t* to, std::size_t size) override;
    [[noreturn]] void exit(int code) override;

  private:
    HostRun& run_;
};

// A host run: the card's side (the card session: card, bus, setup service,
// trace) and the host's DOS, ROM BIOS and hardware over it.
struct HostRun final : session::CardSession {
    std::vector<std::string> args;
    BlockRegistry blocks;

    std::string out;  // standard output not yet written
    // Standard input read but not yet taken.
    char inBytes[4096] = {};
    LineInput in{inBytes, sizeof inBytes, 0, 0, false};
    bool outToTerminal = false;
    bool ending = false;  // the run is being ended: no second exit
    std::vector<std::unique_ptr<OpenFile>> files;
    // What the heap and the DOS memory blocks hold: the card's dos.memory
    // bounds the two together, as DOS's free memory bounds them on the card.
    std::size_t heapInUse = 0;
    std::vector<DosBlock> dosBlocks;
    // What the program asked to run before a console break ends it.
    Dos::BreakCleanup breakCleanup = nullptr;
    void* breakContext = nullptr;

    HostDos dos{*this};
    // Over the session's bus and service: made by startRun once the session
    // has them.
    std::optional<HostRomBios> bios;
    std::optional<HostHardware> hardware;

    HostRun() = default;
    HostRun(const HostRun&) = delete;  // `in` points into the run itself
    HostRun& operator=(const HostRun&) = delete;
};

// Opens the card session over the run's blocks and sets up the host side;
// ends the process with 69 when the card is busy, damaged or read-only.
void startRun(HostRun& run, std::string_view program, int argc, char** argv);
// Ends the run: output flushed, the last run recorded, the card saved, the
// process ended with `code`.
[[noreturn]] void finishRun(HostRun& run, int code);
// Takes a pending console break when interrupts are on: ends the run with 255.
void takeBreak(HostRun& run);
// Writes standard output out; a failed write ends the run with 101 (while
// the run is ending already, returns -1 instead).
int flushOut(HostRun& run);

}  // namespace platform
