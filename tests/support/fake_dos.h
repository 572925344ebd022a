// An in-memory DOS for unit tests: command-line words, captured standard
// output and standard error, scripted console lines and files held as bytes
// (both read by the platform's own DOS text rules), a heap and DOS memory
// blocks bounded together, and an exit that unwinds to the test with its
// code.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/dos_text.h"

namespace testing_support {

// Thrown by FakeDos::exit so that a test regains control where the program
// would have ended. Program code never catches it.
struct ProgramExit {
    int code;
};

class FakeDos : public platform::Dos {
  public:
    std::vector<std::string> args{"PROGRAM"};
    std::string out;
    std::string err;
    // Console lines still to be read; after them, EndOfInput (or Break).
    std::deque<std::string> console;
    bool breakAtEnd = false;
    // Files by name; their bytes as stored on disk.
    std::map<std::string, std::string> files;
    // What a file's size tells beyond its bytes: a file that has shrunk
    // since its size was taken.
    uint32_t sizeBeyondBytes = 0;
    std::size_t heapLeft = 500000;  // for the heap and the DOS memory blocks
    int linesRead = 0;

    int argCount() const override { return int(args.size()); }
    std::string_view arg(int index) const override { return args.at(std::size_t(index)); }
    void writeOut(std::string_view text) override { out.append(text); }
    void writeErr(std::string_view text) override { err.append(text); }

    // The console's lines reach the platform's line reader as typed, each
    // with its line feed, when it needs more input.
    platform::LineStatus readLine(char* buffer, std::size_t capacity,
                                  std::size_t& length) override {
        length = 0;
        for (;;) {
            platform::LineStep step = platform::takeLine(input_, buffer, capacity, length);
            if (step == platform::LineStep::Line) {
                ++linesRead;
            }
            if (step == platform::LineStep::EndOfInput && breakAtEnd) {
                return platform::LineStatus::Break;
            }
            if (step != platform::LineStep::NeedMore) {
                return platform::lineStatusOf(step);
            }
            std::size_t room = 0;
            platform::readMoreInput(input_, room);
            consoleBytes_.resize(input_.end);
            if (console.empty()) {
                input_.ended = true;
            } else {
                consoleBytes_ += console.front() + "\n";
                console.pop_front();
            }
            input_.bytes = consoleBytes_.data();
            input_.room = input_.end = consoleBytes_.size();
        }
    }

    // DOS text through the platform's reader, over the file's bytes.
    int openText(std::string_view name) override {
        auto it = files.find(std::string(name));
        if (it == files.end()) {
            return -1;
        }
        open_.push_back(Open{it->second, 0, {}});
        return int(open_.size() - 1);
    }

    std::size_t readText(int handle, char* buffer, std::size_t size) override {
        Open& f = open_.at(std::size_t(handle));
        return platform::readDosText(f.ended, buffer, size, readRaw, &f);
    }

    int openRecords(std::string_view name, int& handle) override {
        auto it = files.find(std::string(name));
        if (it == files.end()) {
            return platform::IO_FILE_NOT_FOUND;
        }
        open_.push_back(Open{it->second, 0, {}});
        handle = int(open_.size() - 1);
        return platform::IO_OK;
    }
    int fileSize(int handle, uint32_t& bytes) override {
        bytes = uint32_t(open_.at(std::size_t(handle)).bytes.size()) + sizeBeyondBytes;
        return platform::IO_OK;
    }
    int seekRecord(int handle, uint32_t record) override {
        open_.at(std::size_t(handle)).position = std::size_t(record) * 128;
        return platform::IO_OK;
    }
    int readRecords(int handle, uint8_t* buffer, uint32_t maxRecords,
                    uint32_t& recordsRead) override {
        Open& f = open_.at(std::size_t(handle));
        std::size_t left = f.position < f.bytes.size() ? f.bytes.size() - f.position : 0;
        recordsRead = uint32_t(std::min<std::size_t>(left / 128, maxRecords));
        std::memcpy(buffer, f.bytes.data() + f.position, std::size_t(recordsRead) * 128);
        f.position += std::size_t(recordsRead) * 128;
        return platform::IO_OK;
    }
    int close(int) override { return platform::IO_OK; }

    // Created files write through to `files`; `diskLeft` bytes fit on the disk.
    int createNew(std::string_view name, int& handle) override {
        std::string key(name);
        if (files.count(key) != 0) {
            return platform::IO_FILE_EXISTS;
        }
        files[key] = "";
        open_.push_back(Open{"", 0, key});
        handle = int(open_.size() - 1);
        return platform::IO_OK;
    }
    int writeFile(int handle, const uint8_t* data, uint32_t size, uint32_t& written) override {
        Open& f = open_.at(std::size_t(handle));
        written = uint32_t(std::min<std::size_t>(size, diskLeft));
        diskLeft -= written;
        f.bytes.replace(f.position, written, reinterpret_cast<const char*>(data), written);
        f.position += written;
        files[f.created] = f.bytes;
        return platform::IO_OK;
    }
    int commitFile(int) override {
        ++commits;
        return platform::IO_OK;
    }
    int renameFile(std::string_view from, std::string_view to) override {
        auto it = files.find(std::string(from));
        if (it == files.end()) {
            return platform::IO_FILE_NOT_FOUND;
        }
        if (files.count(std::string(to)) != 0) {
            return platform::IO_ACCESS_DENIED;
        }
        files[std::string(to)] = it->second;
        files.erase(it);
        return platform::IO_OK;
    }
    int deleteFile(std::string_view name) override {
        return files.erase(std::string(name)) == 1 ? platform::IO_OK : platform::IO_FILE_NOT_FOUND;
    }
    void onBreak(BreakCleanup cleanup, void* context) override {
        breakCleanup = cleanup;
        breakContext = context;
    }
    void programSegments(uint16_t& code, uint16_t& data) override {
        code = codeSegment;
        data = dataSegment;
    }
    uint16_t codeSegment = 0x1000;
    uint16_t dataSegment = 0x2000;
    std::size_t diskLeft = SIZE_MAX;
    int commits = 0;
    BreakCleanup breakCleanup = nullptr;
    void* breakContext = nullptr;

    void* heapAlloc(std::size_t bytes) override {
        if (bytes > heapLeft) {
            return nullptr;
        }
        heapLeft -= bytes;
        blocks_.emplace_back(bytes == 0 ? 1 : bytes);
        return blocks_.back().data();
    }
    void heapFree(void*) override {}

    // DOS memory blocks: one made-up segment each, from blockBase on in steps of
    // 1000h (64 KB), so that an offset beyond a block reaches no other.
    int allocBlock(uint32_t bytes, uint16_t& segment) override {
        if (bytes > heapLeft) {
            return -1;
        }
        heapLeft -= bytes;
        segment = uint16_t(blockBase + 0x1000 * dosBlocks.size());
        dosBlocks.emplace_back(bytes);
        return 0;
    }
    void copyToBlock(rom::RealAddress to, const uint8_t* from, std::size_t size) override {
        std::memcpy(blockBytes(to, size), from, size);
    }
    void copyFromBlock(rom::RealAddress from, uint8_t* to, std::size_t size) override {
        std::memcpy(to, blockBytes(from, size), size);
    }
    // The bytes of the block at `segment`.
    std::vector<uint8_t>& block(uint16_t segment) {
        return dosBlocks.at(std::size_t(segment - blockBase) / 0x1000);
    }

    [[noreturn]] void exit(int code) override { throw ProgramExit{code}; }

    std::vector<std::vector<uint8_t>> dosBlocks;
    uint16_t blockBase = 0x4000;  // the first block's segment

  private:
    // The range must lie inside one block, as the interface requires.
    uint8_t* blockBytes(rom::RealAddress address, std::size_t size) {
        if (address.segment < blockBase || (address.segment - blockBase) % 0x1000 != 0) {
            throw std::out_of_range("not the segment of a DOS memory block");
        }
        std::vector<uint8_t>& bytes = block(address.segment);
        if (address.offset > bytes.size() || size > bytes.size() - address.offset) {
            throw std::out_of_range("beyond the DOS memory block");
        }
        return bytes.data() + address.offset;
    }

    std::string consoleBytes_;
    platform::LineInput input_{nullptr, 0, 0, 0, false};
    struct Open {
        std::string bytes;
        std::size_t position;
        std::string created;  // the name of a created file
        bool ended = false;   // text: Ctrl-Z or the end of the bytes reached
    };
    static std::size_t readRaw(void* file, char* to, std::size_t room) {
        Open& f = *static_cast<Open*>(file);
        std::size_t n = std::min(room, f.bytes.size() - f.position);
        std::memcpy(to, f.bytes.data() + f.position, n);
        f.position += n;
        return n;
    }
    std::vector<Open> open_;
    std::deque<std::vector<uint8_t>> blocks_;
};

}  // namespace testing_support
