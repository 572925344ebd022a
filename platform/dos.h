// The DOS services that both programs use: command line, console, files,
// heap and process exit. The program logic reaches the console and the disk
// only through this interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/exit_codes.h"
#include "rom/addresses.h"

namespace platform {

enum class LineStatus {
    Line,        // a line was read (a last line without its line feed counts)
    Piece,       // the buffer is full and the line goes on: the next call gives more of it
    EndOfInput,  // standard input has ended; no line will ever come again
    Break,       // Ctrl-C / Ctrl-Break while waiting (the host's SIGINT or SIGTERM)
};

// Run-time I/O error numbers of DOS programs, used as exit codes after an
// I/O error. DOS's own codes (2 file not found, 5 access denied, ...) are
// passed on where the host's error maps to one.
constexpr int IO_OK = 0;
constexpr int IO_FILE_NOT_FOUND = 2;
constexpr int IO_PATH_NOT_FOUND = 3;
constexpr int IO_ACCESS_DENIED = 5;
constexpr int IO_FILE_EXISTS = 80;  // DOS's 50h: create-new found the name taken
constexpr int IO_DISK_READ_ERROR = 100;
constexpr int IO_DISK_WRITE_ERROR = 101;
constexpr int IO_FILE_NOT_OPEN = 103;

class Dos {
  public:
    virtual ~Dos() = default;

    // The words of the command line; word 0 is the program's name.
    virtual int argCount() const = 0;
    virtual std::string_view arg(int index) const = 0;

    virtual void writeOut(std::string_view text) = 0;
    virtual void writeErr(std::string_view text) = 0;

    // Reads one line from standard input into `buffer`, without its line
    // feed (and without a carriage return before it), at most `capacity`
    // characters; `length` tells how many came. A longer line comes in
    // pieces: each call but the last returns Piece with a full buffer, the
    // last returns Line (or EndOfInput or Break, which end the line too).
    // Standard output is flushed first, so a prompt without a newline is
    // visible while the program waits.
    virtual LineStatus readLine(char* buffer, std::size_t capacity, std::size_t& length) = 0;

    // A file opened as DOS text: carriage returns are dropped and a Ctrl-Z
    // (1Ah) ends the text. Returns a handle >= 0, or -1 when the file can't
    // be opened (missing, not a regular file, no access).
    virtual int openText(std::string_view name) = 0;
    // Reads up to `size` characters of the text into `buffer`; returns the
    // count, 0 at the end of the text. Bytes are passed unchanged otherwise.
    virtual std::size_t readText(int handle, char* buffer, std::size_t size) = 0;

    // A file opened for reading as 128-byte records. Each returns IO_OK or
    // an I/O error number.
    virtual int openRecords(std::string_view name, int& handle) = 0;
    virtual int fileSize(int handle, uint32_t& bytes) = 0;
    // Moves to the start of record `record`.
    virtual int seekRecord(int handle, uint32_t record) = 0;
    // Reads up to `maxRecords` whole records into `buffer`; `recordsRead`
    // tells how many whole records came.
    virtual int readRecords(int handle, uint8_t* buffer, uint32_t maxRecords,
                            uint32_t& recordsRead) = 0;

    // Closes a text, record or created file.
    virtual int close(int handle) = 0;

    // Files a program writes (INT 21h 5Bh, 40h, 68h, 56h, 41h). Each returns
    // IO_OK or DOS's error code.
    //
    // Creates `name` as a new, empty file open for reading and writing;
    // IO_FILE_EXISTS when the name is taken, by a file or anything else. The
    // handle also takes seekRecord and readRecords, to read back what was
    // written.
    virtual int createNew(std::string_view name, int& handle) = 0;
    // Writes `size` bytes at the file's position; `written` tells how many
    // went. A full disk writes fewer without an error, as DOS reports it.
    virtual int writeFile(int handle, const uint8_t* data, uint32_t size, uint32_t& written) = 0;
    // The file's data and size on the disk before this returns.
    virtual int commitFile(int handle) = 0;
    // Renames the closed file `from` to `to`, in the same folder or another
    // on the same drive; fails when `to` exists, and never replaces it.
    virtual int renameFile(std::string_view from, std::string_view to) = 0;
    // Deletes the closed file `name`.
    virtual int deleteFile(std::string_view name) = 0;

    // `cleanup` runs once, with `context`, when a console break is about to
    // end the run, before the run ends with EXIT_BREAK; nullptr takes it away. It
    // may use the files above (close, delete); a break is not taken again
    // while it runs.
    using BreakCleanup = void (*)(void* context);
    virtual void onBreak(BreakCleanup cleanup, void* context) = 0;

    // The program's heap: a block of `bytes` in the program's own memory, or
    // nullptr when there is no room for it.
    virtual void* heapAlloc(std::size_t bytes) = 0;
    virtual void heapFree(void* block) = 0;

    // DOS memory blocks (INT 21h function 48h): memory outside the program's
    // own, reached by segment only, never through a pointer. Returns 0 with
    // the block's first segment, or -1 when DOS has no room for `bytes`.
    virtual int allocBlock(uint32_t bytes, uint16_t& segment) = 0;
    // Copies bytes between the program's memory and a DOS memory block; the
    // range lies inside one block (an offset below 10000h).
    virtual void copyToBlock(rom::RealAddress to, const uint8_t* from, std::size_t size) = 0;
    virtual void copyFromBlock(rom::RealAddress from, uint8_t* to, std::size_t size) = 0;

    // The segments the program runs in: its code's and its data's (CS and DS
    // on the card). A program that is about to switch the memory above
    // A0000h away checks that it does not live there.
    virtual void programSegments(uint16_t& code, uint16_t& data) = 0;

    // Ends the process with the 8-bit exit code.
    [[noreturn]] virtual void exit(int code) = 0;
};

}  // namespace platform
