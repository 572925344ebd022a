#include "platform/dos/real_dos.h"

#include <cstring>

#include "platform/dos/far_memory.h"
#include "platform/dos/int21.h"
#include "platform/dos/runtime/heap.h"
#include "platform/dos/runtime/runtime.h"
#include "platform/dos_text.h"
#include "platform/program.h"

// From the linker script: the start of the heap, above the stack.
extern "C" char __heap_start[];

namespace platform {

namespace {

constexpr uint16_t STDIN = 0;
constexpr uint16_t STDOUT = 1;
constexpr uint16_t STDERR = 2;
constexpr uint16_t TAIL_OFFSET = 0x80;  // in the PSP: length byte, text, CR
constexpr std::size_t TAIL_MAX = 127;
constexpr int MAX_WORDS = 65;  // the program's name and at most 64 words of the tail
constexpr std::size_t OUT_SIZE = 512;
constexpr std::size_t IN_SIZE = 128;
constexpr int MAX_FILES = 4;
constexpr std::size_t NAME_MAX = 127;  // DOS's longest path, without its 0
constexpr uint32_t RECORD_SIZE = 128;
constexpr uint16_t IO_CHUNK = 0x8000;     // bytes per DOS read or write
constexpr uintptr_t HEAP_LIMIT = 0xFFF0;  // the data segment's last paragraph stays free
constexpr uint8_t BREAK_VECTOR = 0x23;

struct OpenFile {
    bool open;
    bool text;
    bool ended;  // a text file's end (or its Ctrl-Z) has been read
    uint16_t handle;
    char name[NAME_MAX + 1];
};

struct Word {
    uint8_t start;
    uint8_t length;
};

struct DosState {
    uint16_t psp;
    bool ending;  // the run is ending: a failure now ends it at once
    char tail[TAIL_MAX + 1];
    Word words[MAX_WORDS];
    int wordCount;
    char out[OUT_SIZE];
    std::size_t outLength;
    bool inPlaceLine;  // the line being written began with a lone CR
    char inBytes[IN_SIZE];
    LineInput in;
    OpenFile files[MAX_FILES];
    dosrt::Heap heap;
    Dos::BreakCleanup breakCleanup;
    void* breakContext;
};

DosState state;

// DOS's memory block of the program, from the PSP to `dataEnd` in the data
// segment; 0 when DOS makes it so.
int resizeProgram(uintptr_t dataEnd) {
    uint32_t paragraphs =
        uint32_t(dosrt::dataSegment() - state.psp) + uint32_t((dataEnd + 15) / 16);
    return int21::resize(state.psp, uint16_t(paragraphs)) == 0 ? 0 : -1;
}

int growHeap(void*, uintptr_t newEnd) {
    return resizeProgram(newEnd);
}

[[noreturn]] void finish(int code);

// Every byte out to `handle`, or the run ends with 101.
void writeAll(uint16_t handle, const char* data, std::size_t size) {
    while (size > 0) {
        uint16_t part = size > IO_CHUNK ? IO_CHUNK : uint16_t(size);
        uint16_t written = 0;
        if (int21::write(handle, data, part, written) != 0 || written < part) {
            if (!state.ending) {
                finish(IO_DISK_WRITE_ERROR);
            }
            return;
        }
        data += part;
        size -= part;
    }
}

// Returns -1 when the write failed (only while the run is ending).
int flushOut() {
    if (state.outLength == 0) {
        return 0;
    }
    std::size_t size = state.outLength;
    uint16_t written = 0;
    // Emptied only after the write: a break that DOS takes inside it
    // writes the same bytes and ends the run, and nothing is written twice.
    int failed = int21::write(STDOUT, state.out, uint16_t(size), written) != 0 || written < size;
    state.outLength = 0;
    if (failed && !state.ending) {
        finish(IO_DISK_WRITE_ERROR);
    }
    return failed ? -1 : 0;
}

[[noreturn]] void finish(int code) {
    if (state.ending) {
        int21::exit(uint8_t(code));  // a failure while ending
    }
    state.ending = true;
    if (flushOut() != 0) {
        code = IO_DISK_WRITE_ERROR;
    }
    int21::exit(uint8_t(code));
}

void putOut(char c) {
    if (state.outLength == OUT_SIZE) {
        flushOut();
    }
    state.out[state.outLength++] = c;
}

// The command tail's words are separated by blanks and by every other
// control character (00h-1Fh, 7Fh); nothing quotes one.
bool isSeparator(char c) {
    return uint8_t(c) <= ' ' || uint8_t(c) == 0x7F;
}

void readCommandTail() {
    std::size_t length = far::readByte(state.psp, TAIL_OFFSET);
    if (length > TAIL_MAX) {
        length = TAIL_MAX;
    }
    far::copyIn(state.psp, TAIL_OFFSET + 1, reinterpret_cast<uint8_t*>(state.tail), length);
    // The tail ends at its CR even when the length byte says more.
    if (const void* cr = std::memchr(state.tail, '\r', length)) {
        length = std::size_t(static_cast<const char*>(cr) - state.tail);
    }
    state.wordCount = 1;  // word 0: the program's name
    std::size_t i = 0;
    while (i < length && state.wordCount < MAX_WORDS) {
        while (i < length && isSeparator(state.tail[i])) {
            ++i;
        }
        if (i == length) {
            break;
        }
        std::size_t start = i;
        while (i < length && !isSeparator(state.tail[i])) {
            ++i;
        }
        state.words[state.wordCount++] = Word{uint8_t(start), uint8_t(i - start)};
    }
}

OpenFile* findFile(int handle) {
    if (handle < 0 || handle >= MAX_FILES || !state.files[handle].open) {
        return nullptr;
    }
    return &state.files[handle];
}

// Opens `name` for reading into a free entry; DOS's error code otherwise.
int openFile(std::string_view name, bool text, int& index) {
    index = -1;
    for (int i = 0; i < MAX_FILES; ++i) {
        if (!state.files[i].open) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        return IO_ACCESS_DENIED;  // DOS's "too many open files" ends as the host's would
    }
    if (name.size() > NAME_MAX) {
        return IO_PATH_NOT_FOUND;
    }
    OpenFile& f = state.files[index];
    std::memcpy(f.name, name.data(), name.size());
    f.name[name.size()] = '\0';
    uint16_t handle = 0;
    int error = int21::openForReading(f.name, handle);
    if (error != 0) {
        return error == IO_FILE_NOT_FOUND || error == IO_PATH_NOT_FOUND ? error : IO_ACCESS_DENIED;
    }
    f.open = true;
    f.text = text;
    f.ended = false;
    f.handle = handle;
    return IO_OK;
}

// Standard output first, so that the console shows both in the order
// written; every LF out as CR LF.
void writeErrText(std::string_view text) {
    flushOut();
    char chunk[128];
    std::size_t n = 0;
    for (char c : text) {
        if (n + 2 > sizeof chunk) {
            writeAll(STDERR, chunk, n);
            n = 0;
        }
        if (c == '\n') {
            chunk[n++] = '\r';
        }
        chunk[n++] = c;
    }
    writeAll(STDERR, chunk, n);
}

[[noreturn]] void textReadFailed(const OpenFile& f) {
    for (std::string_view part :
         {std::string_view(PROGRAM_NAME), std::string_view(": I/O error 100 reading "),
          std::string_view(f.name), std::string_view("\n")}) {
        writeErrText(part);
    }
    finish(IO_DISK_READ_ERROR);
}

// A text file's raw bytes for readDosText.
std::size_t readTextBytes(void* file, char* to, std::size_t room) {
    OpenFile& f = *static_cast<OpenFile*>(file);
    uint16_t got = 0;
    if (int21::read(f.handle, to, room > IO_CHUNK ? IO_CHUNK : uint16_t(room), got) != 0) {
        textReadFailed(f);
    }
    return got;
}

}  // namespace

}  // namespace platform

extern "C" [[noreturn]] void q24ConsoleBreak() {
    // Taken away before it runs: a second break during it ends the run.
    if (platform::Dos::BreakCleanup cleanup = platform::state.breakCleanup) {
        platform::state.breakCleanup = nullptr;
        if (!platform::state.ending) {
            cleanup(platform::state.breakContext);
        }
    }
    platform::finish(platform::EXIT_BREAK);
}

namespace platform {

RealDos::RealDos(uint16_t psp) {
    state.psp = psp;
    // DOS gave the program all its free memory; keep what the program's
    // image, .bss and stack take, so that the heap and DOS memory blocks can
    // have the rest.
    auto heapStart = reinterpret_cast<uintptr_t>(__heap_start);
    resizeProgram(heapStart);
    int21::setVector(BREAK_VECTOR, uint16_t(reinterpret_cast<uintptr_t>(&q24BreakEntry)));
    readCommandTail();
    state.in = LineInput{state.inBytes, IN_SIZE, 0, 0, false};
    dosrt::heapInit(state.heap, __heap_start, __heap_start, reinterpret_cast<void*>(HEAP_LIMIT),
                    growHeap, nullptr);
}

int RealDos::argCount() const {
    return state.wordCount;
}

std::string_view RealDos::arg(int index) const {
    if (index == 0) {
        return PROGRAM_NAME;
    }
    if (index < 0 || index >= state.wordCount) {
        return {};
    }
    const Word& w = state.words[index];
    return std::string_view(state.tail + w.start, w.length);
}

// Written out at each line end; a line begun with a lone CR (a progress
// line rewritten in place) goes out with each piece until its LF, so that
// the console shows it as it grows.
void RealDos::writeOut(std::string_view text) {
    bool lineEnd = false;
    for (char c : text) {
        if (c == '\n') {
            putOut('\r');
            lineEnd = true;
            state.inPlaceLine = false;
        } else if (c == '\r') {
            state.inPlaceLine = true;
        }
        putOut(c);
    }
    if (lineEnd || state.inPlaceLine) {
        flushOut();
    }
}

void RealDos::writeErr(std::string_view text) {
    writeErrText(text);
}

LineStatus RealDos::readLine(char* buffer, std::size_t capacity, std::size_t& length) {
    flushOut();
    length = 0;
    for (;;) {
        LineStep step = takeLine(state.in, buffer, capacity, length);
        if (step != LineStep::NeedMore) {
            return lineStatusOf(step);
        }
        std::size_t room = 0;
        char* to = readMoreInput(state.in, room);
        uint16_t got = 0;
        if (int21::read(STDIN, to, uint16_t(room), got) != 0 || got == 0) {
            state.in.ended = true;
        } else {
            state.in.end += got;
        }
    }
}

int RealDos::openText(std::string_view name) {
    int index = -1;
    return openFile(name, true, index) == IO_OK ? index : -1;
}

std::size_t RealDos::readText(int handle, char* buffer, std::size_t size) {
    OpenFile* f = findFile(handle);
    if (f == nullptr || !f->text) {
        return 0;
    }
    return readDosText(f->ended, buffer, size, readTextBytes, f);
}

int RealDos::openRecords(std::string_view name, int& handle) {
    return openFile(name, false, handle);
}

int RealDos::fileSize(int handle, uint32_t& bytes) {
    OpenFile* f = findFile(handle);
    if (f == nullptr || f->text) {
        return IO_FILE_NOT_OPEN;
    }
    uint32_t here = 0;
    uint32_t ignored = 0;
    if (int21::seek(f->handle, int21::SEEK_FROM_HERE, 0, here) != 0 ||
        int21::seek(f->handle, int21::SEEK_FROM_END, 0, bytes) != 0 ||
        int21::seek(f->handle, int21::SEEK_FROM_START, here, ignored) != 0) {
        return IO_DISK_READ_ERROR;
    }
    return IO_OK;
}

int RealDos::seekRecord(int handle, uint32_t record) {
    OpenFile* f = findFile(handle);
    if (f == nullptr || f->text) {
        return IO_FILE_NOT_OPEN;
    }
    uint32_t ignored = 0;
    if (record > UINT32_MAX / RECORD_SIZE ||
        int21::seek(f->handle, int21::SEEK_FROM_START, record * RECORD_SIZE, ignored) != 0) {
        return IO_DISK_READ_ERROR;
    }
    return IO_OK;
}

int RealDos::readRecords(int handle, uint8_t* buffer, uint32_t maxRecords, uint32_t& recordsRead) {
    recordsRead = 0;
    OpenFile* f = findFile(handle);
    if (f == nullptr || f->text) {
        return IO_FILE_NOT_OPEN;
    }
    std::size_t want = std::size_t(maxRecords) * RECORD_SIZE;
    std::size_t got = 0;
    while (got < want) {
        std::size_t part = want - got > IO_CHUNK ? IO_CHUNK : want - got;
        uint16_t n = 0;
        if (int21::read(f->handle, buffer + got, uint16_t(part), n) != 0) {
            return IO_DISK_READ_ERROR;
        }
        if (n == 0) {
            break;
        }
        got += n;
    }
    recordsRead = uint32_t(got / RECORD_SIZE);
    // A part record at the end is not read: the next read starts after the
    // last whole record, as DOS's record reads leave it.
    if (got % RECORD_SIZE != 0) {
        uint32_t ignored = 0;
        int21::seek(f->handle, int21::SEEK_FROM_HERE, uint32_t(-int32_t(got % RECORD_SIZE)),
                    ignored);
    }
    return IO_OK;
}

int RealDos::close(int handle) {
    OpenFile* f = findFile(handle);
    if (f == nullptr) {
        return IO_FILE_NOT_OPEN;
    }
    int21::close(f->handle);
    f->open = false;
    return IO_OK;
}

namespace {

// `name` 0-terminated in `out`; false when it is longer than DOS's paths.
bool pathOf(std::string_view name, char (&out)[NAME_MAX + 1]) {
    if (name.size() > NAME_MAX) {
        return false;
    }
    std::memcpy(out, name.data(), name.size());
    out[name.size()] = '\0';
    return true;
}

}  // namespace

int RealDos::createNew(std::string_view name, int& handle) {
    handle = -1;
    int index = -1;
    for (int i = 0; i < MAX_FILES; ++i) {
        if (!state.files[i].open) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        return IO_ACCESS_DENIED;
    }
    OpenFile& f = state.files[index];
    if (!pathOf(name, f.name)) {
        return IO_PATH_NOT_FOUND;
    }
    uint16_t dosHandle = 0;
    if (int error = int21::createNew(f.name, dosHandle)) {
        return error;
    }
    f.open = true;
    f.text = false;
    f.ended = false;
    f.handle = dosHandle;
    handle = index;
    return IO_OK;
}

int RealDos::writeFile(int handle, const uint8_t* data, uint32_t size, uint32_t& written) {
    written = 0;
    OpenFile* f = findFile(handle);
    if (f == nullptr || f->text) {
        return IO_FILE_NOT_OPEN;
    }
    while (written < size) {
        uint16_t part = size - written > IO_CHUNK ? IO_CHUNK : uint16_t(size - written);
        uint16_t n = 0;
        if (int21::write(f->handle, data + written, part, n) != 0) {
            return IO_DISK_WRITE_ERROR;
        }
        written += n;
        if (n < part) {
            break;  // the disk is full
        }
    }
    return IO_OK;
}

int RealDos::commitFile(int handle) {
    OpenFile* f = findFile(handle);
    if (f == nullptr || f->text) {
        return IO_FILE_NOT_OPEN;
    }
    return int21::commit(f->handle) == 0 ? IO_OK : IO_DISK_WRITE_ERROR;
}

int RealDos::renameFile(std::string_view from, std::string_view to) {
    char oldPath[NAME_MAX + 1];
    char newPath[NAME_MAX + 1];
    if (!pathOf(from, oldPath) || !pathOf(to, newPath)) {
        return IO_PATH_NOT_FOUND;
    }
    return int21::rename(oldPath, newPath);
}

int RealDos::deleteFile(std::string_view name) {
    char path[NAME_MAX + 1];
    if (!pathOf(name, path)) {
        return IO_PATH_NOT_FOUND;
    }
    return int21::remove(path);
}

void RealDos::onBreak(BreakCleanup cleanup, void* context) {
    state.breakCleanup = cleanup;
    state.breakContext = context;
}

void RealDos::programSegments(uint16_t& code, uint16_t& data) {
    asm("mov %%cs, %0" : "=r"(code));
    asm("mov %%ds, %0" : "=r"(data));
}

void* RealDos::heapAlloc(std::size_t bytes) {
    return dosrt::heapAllocate(state.heap, bytes);
}

void RealDos::heapFree(void* block) {
    dosrt::heapRelease(state.heap, block);
}

int RealDos::allocBlock(uint32_t bytes, uint16_t& segment) {
    uint32_t paragraphs = (bytes + 15) / 16;
    if (bytes > 0xFFFF0 || int21::allocate(uint16_t(paragraphs), segment) != 0) {
        return -1;
    }
    return 0;
}

void RealDos::copyToBlock(rom::RealAddress to, const uint8_t* from, std::size_t size) {
    far::copyOut(from, to.segment, to.offset, size);
}

void RealDos::copyFromBlock(rom::RealAddress from, uint8_t* to, std::size_t size) {
    far::copyIn(from.segment, from.offset, to, size);
}

void RealDos::exit(int code) {
    finish(code);
}

}  // namespace platform
