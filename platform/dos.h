// The DOS services that both programs use: command line, console, files,
// heap and process exit. The program logic reaches the console and the disk
// only through this interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

enum class LineStatus {
    Line,        // a line was read (a last line without its line feed counts)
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

    // Reads one line from standard input into `line`, without its line feed
    // (and without a carriage return before it). Standard output is flushed
    // first, so a prompt without a newline is visible while the program waits.
    virtual LineStatus readLine(std::string& line) = 0;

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

    // Closes a text or record file.
    virtual int close(int handle) = 0;

    // The DOS heap: a block of `bytes`, or nullptr when the heap can't supply it.
    virtual void* heapAlloc(std::size_t bytes) = 0;
    virtual void heapFree(void* block) = 0;

    // Ends the process with the 8-bit exit code.
    [[noreturn]] virtual void exit(int code) = 0;
};

}  // namespace platform
