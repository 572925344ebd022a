// DOS in real mode, through INT 21h: the card's build of platform::Dos.
//
// It keeps the host build's rules, so that both builds of a program give the
// same output and exit codes for the same run:
//   - the command tail (PSP:80h) ends at its first CR; its words are split
//     at blanks and every other control character (00h-1Fh, 7Fh), word 0
//     the program's name;
//   - every LF written reaches DOS as CR LF; standard output is collected
//     and written at each line end (and with each piece of a line that a
//     lone CR began: a progress line), when the buffer is full, before a
//     line is read, before anything goes to standard error and at exit; a
//     failed or short write of standard output or error ends the run with
//     101;
//   - a read error in a text file ends the run with 100 after a message;
//   - Ctrl-C or Ctrl-Break (DOS's INT 23h) ends the run with 255, standard
//     output flushed first.
// The state is one record in .bss; the class only gives it the interface.
#pragma once

#include <cstdint>

#include "platform/dos.h"

namespace platform {

class RealDos final : public Dos {
  public:
    // Takes over the process: the PSP at `psp`, the memory block shrunk to
    // what the program needs, the break handler installed, the command tail
    // read, the heap made empty. Once only.
    explicit RealDos(uint16_t psp);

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
};

}  // namespace platform
