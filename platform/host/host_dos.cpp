// DOS on the host: the console, DOS text and record files, the bounded heap.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/host_run.h"
#include "session/host_file.h"

namespace platform {

namespace {

// writeOut gathers text until the buffer holds this many characters, so a run with much output
// makes few host writes. The buffer can pass the mark by the length of the last text added.
constexpr std::size_t OUT_BLOCK = 65536;
constexpr std::size_t TEXT_BLOCK = 65536;
constexpr uint32_t RECORD_SIZE = 128;

// Callers look at run.ending first: finishRun flushes output itself, and a failure during that
// flush must not start a second end.
[[noreturn]] void consoleWriteFailed(HostRun& run) {
    finishRun(run, IO_DISK_WRITE_ERROR);
}

// For opening, renaming and deleting. createNew sorts out ENOENT and EEXIST before it comes here,
// since a missing name means something else when a file is being made.
int errnoToDos(int e) {
    switch (e) {
        case ENOENT:
            return IO_FILE_NOT_FOUND;
        case ENOTDIR:
            return IO_PATH_NOT_FOUND;
        default:  // EACCES, EPERM and the rest
            return IO_ACCESS_DENIED;
    }
}

// A regular file opened for reading; -1 with errno set otherwise. Folders and
// devices fail as they do on DOS.
int openRegular(std::string_view name) {
    std::string path(name);
    // O_NONBLOCK keeps the open from hanging on a named pipe with no writer. The type can be
    // checked only once the file is open; the flag is cleared again for a regular file.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        // Set after the close, which may change errno itself. openRecords turns this value into
        // IO_ACCESS_DENIED.
        errno = EACCES;
        return -1;
    }
    ::fcntl(fd, F_SETFL, 0);
    return fd;
}

// A handle is an index into run.files. The first empty slot is used again: with 0, 1 and 2 open,
// closing 1 makes the next file 1. An old handle kept after close can therefore name a different
// file.
int addFile(HostRun& run, std::unique_ptr<OpenFile> file) {
    for (std::size_t i = 0; i < run.files.size(); ++i) {
        if (!run.files[i]) {
            run.files[i] = std::move(file);
            return int(i);
        }
    }
    run.files.push_back(std::move(file));
    return int(run.files.size() - 1);
}

// Null for a handle that is negative, past the table or closed. The pointer stays good when the
// table grows, because each slot owns its OpenFile on the heap.
OpenFile* findFile(HostRun& run, int handle) {
    if (handle < 0 || std::size_t(handle) >= run.files.size()) {
        return nullptr;
    }
    return run.files[std::size_t(handle)].get();
}

// readText can return only a count, so a failed read of a text file ends the run here, while
// readRecords hands its caller an error code.
[[noreturn]] void readFailed(HostRun& run, const OpenFile& f) {
    run.dos.writeErr(run.program + ": I/O error 100 reading " + f.name + "\n");
    finishRun(run, IO_DISK_READ_ERROR);
}

// A text file's raw bytes for readDosText.
struct TextSource {
    HostRun& run;
    OpenFile& file;
};

// The callback readDosText draws on; `source` must be a TextSource. It gives 0 at the end of the
// file and does not return at all after a read error.
std::size_t readTextBytes(void* source, char* to, std::size_t room) {
    TextSource& s = *static_cast<TextSource*>(source);
    ssize_t n;
    do {
        n = ::read(s.file.fd, to, room);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        readFailed(s.run, s.file);
    }
    return std::size_t(n);
}

std::size_t readFiltered(HostRun& run, OpenFile& f, char* to, std::size_t size) {
    TextSource source{run, f};
    return readDosText(f.ended, to, size, readTextBytes, &source);
}

// Overwrites the buffer, so it may be called only when position has reached its end. The buffer is
// first opened to full size to give the filter room, then cut to the characters that came through.
void refillText(HostRun& run, OpenFile& f) {
    f.buffer.resize(TEXT_BLOCK);
    f.position = 0;
    f.buffer.resize(readFiltered(run, f, f.buffer.data(), TEXT_BLOCK));
}

// The heap keeps each block's size in front of it, so heapFree can return it.
constexpr std::size_t HEAP_HEADER = 16;

}  // namespace

int flushOut(HostRun& run) {
    if (run.out.empty()) {
        return 0;
    }
    int rc = session::writeAll(1, run.out.data(), run.out.size());
    // Cleared even when the write failed, and before the run is ended: the flush in finishRun then
    // finds nothing left and doesn't try the same bytes again.
    run.out.clear();
    if (rc != 0 && !run.ending) {
        consoleWriteFailed(run);
    }
    return rc;
}

int HostDos::argCount() const {
    return int(run_.args.size());
}

// An index out of range gives an empty view. Otherwise the view points into the run's own copy of
// the arguments.
std::string_view HostDos::arg(int index) const {
    if (index < 0 || std::size_t(index) >= run_.args.size()) {
        return {};
    }
    return run_.args[std::size_t(index)];
}

void HostDos::writeOut(std::string_view text) {
    takeBreak(run_);
    run_.out.append(text);
    // On a terminal a text with a newline goes out at once. A prompt without one waits in the
    // buffer until readLine or writeErr flushes it.
    if (run_.out.size() >= OUT_BLOCK ||
        (run_.outToTerminal && text.find('\n') != std::string_view::npos)) {
        flushOut(run_);
    }
}

void HostDos::writeErr(std::string_view text) {
    takeBreak(run_);
    // Standard output first, so a terminal shows both in the order written.
    flushOut(run_);
    if (session::writeAll(2, text.data(), text.size()) != 0 && !run_.ending) {
        consoleWriteFailed(run_);
    }
}

LineStatus HostDos::readLine(char* buffer, std::size_t capacity, std::size_t& length) {
    flushOut(run_);
    length = 0;
    for (;;) {
        // Not takeBreak: the break goes back to the caller as a status instead of ending the run.
        // With interrupts off the flag stays pending and the read goes on.
        if (session::hostBreakPending && run_.bus->interruptFlag()) {
            session::hostBreakPending = 0;
            return LineStatus::Break;
        }
        // Bytes left from an earlier read are used first; the console is read only when they don't
        // complete a line.
        LineStep step = takeLine(run_.in, buffer, capacity, length);
        if (step != LineStep::NeedMore) {
            return lineStatusOf(step);
        }
        std::size_t room = 0;
        char* to = readMoreInput(run_.in, room);
        ssize_t n = ::read(0, to, room);
        // A signal cut the read short. Going round again tests hostBreakPending before the next
        // read can block.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // End of input and a read error are treated alike. takeLine gets one more turn with
        // `ended` set, so it can settle what to do with characters already held.
        if (n <= 0) {
            run_.in.ended = true;
            continue;
        }
        run_.in.end += std::size_t(n);
    }
}

int HostDos::openText(std::string_view name) {
    takeBreak(run_);
    int fd = openRegular(name);
    if (fd < 0) {
        return -1;
    }
    auto f = std::make_unique<OpenFile>();
    f->fd = fd;
    // The mark that keeps the two kinds of file apart: readText refuses a handle without it, and
    // the record and byte calls refuse a handle with it.
    f->text = true;
    f->name = name;
    f->buffer.reserve(TEXT_BLOCK);
    return addFile(run_, std::move(f));
}

// Fills the whole request unless the text ends. With 10 characters buffered and 30 wanted, it
// copies 10, refills, then copies 20. A bad handle gives 0, just as the end of the text does.
std::size_t HostDos::readText(int handle, char* buffer, std::size_t size) {
    takeBreak(run_);
    OpenFile* f = findFile(run_, handle);
    if (f == nullptr || !f->text) {
        return 0;
    }
    std::size_t done = 0;
    while (done < size) {
        if (f->position == f->buffer.size()) {
            // Looked at only once the buffer is used up, so characters filtered before the end
            // mark are still handed out.
            if (f->ended) {
                break;
            }
            refillText(run_, *f);
            continue;
        }
        std::size_t n = std::min(size - done, f->buffer.size() - f->position);
        std::memcpy(buffer + done, f->buffer.data() + f->position, n);
        f->position += n;
        done += n;
    }
    return done;
}

int HostDos::openRecords(std::string_view name, int& handle) {
    takeBreak(run_);
    int fd = openRegular(name);
    if (fd < 0) {
        return errnoToDos(errno);
    }
    auto f = std::make_unique<OpenFile>();
    f->fd = fd;
    f->name = name;
    handle = addFile(run_, std::move(f));
    return IO_OK;
}

int HostDos::fileSize(int handle, uint32_t& bytes) {
    takeBreak(run_);
    OpenFile* f = findFile(run_, handle);
    if (f == nullptr || f->text) {
        return IO_FILE_NOT_OPEN;
    }
    return session::dosFileSize(f->fd, bytes) == 0 ? IO_OK : IO_DISK_READ_ERROR;
}

int HostDos::seekRecord(int handle, uint32_t record) {
    takeBreak(run_);
    OpenFile* f = findFile(run_, handle);
    if (f == nullptr || f->text) {
        return IO_FILE_NOT_OPEN;
    }
    uint64_t position = 0;
    // The limit is tested before the product is formed: record 33554431 starts at byte 4294967168,
    // but 33554432 times 128 would wrap to 0 and seek to the start.
    if (record > UINT32_MAX / RECORD_SIZE ||
        session::dosSeek(f->fd, session::SeekFrom::Start, record * RECORD_SIZE, position) != 0) {
        return IO_DISK_READ_ERROR;
    }
    return IO_OK;
}

int HostDos::readRecords(int handle, uint8_t* buffer, uint32_t maxRecords, uint32_t& recordsRead) {
    takeBreak(run_);
    recordsRead = 0;
    OpenFile* f = findFile(run_, handle);
    if (f == nullptr || f->text) {
        return IO_FILE_NOT_OPEN;
    }
    std::size_t want = std::size_t(maxRecords) * RECORD_SIZE;
    std::size_t got = 0;
    // One host read may give less than was asked, so it repeats until the request is full or the
    // file ends. On an error recordsRead stays 0, even if some bytes have reached the buffer.
    while (got < want) {
        ssize_t n = ::read(f->fd, buffer + got, want - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return IO_DISK_READ_ERROR;
        }
        if (n == 0) {
            break;
        }
        got += std::size_t(n);
    }
    // 300 bytes read make 2 records; the file then steps back over the 44 left. Those 44 bytes are
    // in the buffer all the same, but not counted.
    recordsRead = uint32_t(got / RECORD_SIZE);
    // A part record at the end is not read: the next read starts after the
    // last whole record, as DOS's record reads leave it.
    if (got % RECORD_SIZE != 0) {
        ::lseek(f->fd, -off_t(got % RECORD_SIZE), SEEK_CUR);
    }
    return IO_OK;
}

int HostDos::close(int handle) {
    takeBreak(run_);
    OpenFile* f = findFile(run_, handle);
    if (f == nullptr) {
        return IO_FILE_NOT_OPEN;
    }
    ::close(f->fd);
    // The slot is emptied, not erased: erasing would shift the files behind it and change their
    // handles.
    run_.files[std::size_t(handle)].reset();
    return IO_OK;
}

namespace {

// A write that stops short for want of room (the disk full, the process's
// file-size limit) is DOS's full disk: fewer bytes, no error.
bool diskFull(int e) {
    return e == ENOSPC || e == EFBIG || e == EDQUOT;
}

}  // namespace

int HostDos::createNew(std::string_view name, int& handle) {
    takeBreak(run_);
    std::string path(name);
    // O_EXCL makes the test for an existing name and the creation one step, so a file that is
    // already there is never opened or cut short.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        // A missing folder is DOS's path not found; a name taken is 50h.
        return errno == EEXIST   ? IO_FILE_EXISTS
               : errno == ENOENT ? IO_PATH_NOT_FOUND
                                 : errnoToDos(errno);
    }
    auto f = std::make_unique<OpenFile>();
    f->fd = fd;
    f->name = name;
    handle = addFile(run_, std::move(f));
    return IO_OK;
}

int HostDos::writeFile(int handle, const uint8_t* data, uint32_t size, uint32_t& written) {
    takeBreak(run_);
    written = 0;
    OpenFile* f = findFile(run_, handle);
    if (f == nullptr || f->text) {
        return IO_FILE_NOT_OPEN;
    }
    while (written < size) {
        ssize_t n = ::write(f->fd, data + written, size - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            // With 1000 bytes to write and room for 600, the result is IO_OK and `written` is 600.
            // Callers must compare `written` with the size to notice a full disk.
            return diskFull(errno) ? IO_OK : IO_DISK_WRITE_ERROR;
        }
        written += uint32_t(n);
    }
    return IO_OK;
}

int HostDos::commitFile(int handle) {
    takeBreak(run_);
    OpenFile* f = findFile(run_, handle);
    if (f == nullptr || f->text) {
        return IO_FILE_NOT_OPEN;
    }
    return ::fsync(f->fd) == 0 ? IO_OK : IO_DISK_WRITE_ERROR;
}

int HostDos::renameFile(std::string_view from, std::string_view to) {
    takeBreak(run_);
    std::string oldPath(from);
    std::string newPath(to);
    // Refuses in one step when `to` exists; a separate check beforehand would leave a gap in which
    // another process could create it.
    if (::renameat2(AT_FDCWD, oldPath.c_str(), AT_FDCWD, newPath.c_str(), RENAME_NOREPLACE) == 0) {
        return IO_OK;
    }
    // A file system that can't rename without replacing: a second name,
    // which fails as well when `to` exists, and the first one dropped.
    if (errno == EINVAL || errno == ENOSYS) {
        // The new name is made before the old one goes, so a stop in between leaves the file under
        // both names, never under none.
        if (::link(oldPath.c_str(), newPath.c_str()) == 0) {
            ::unlink(oldPath.c_str());
            return IO_OK;
        }
    }
    return errnoToDos(errno);
}

int HostDos::deleteFile(std::string_view name) {
    takeBreak(run_);
    std::string path(name);
    return ::unlink(path.c_str()) == 0 ? IO_OK : errnoToDos(errno);
}

void HostDos::onBreak(BreakCleanup cleanup, void* context) {
    run_.breakCleanup = cleanup;
    run_.breakContext = context;
}

// The program's memory as the simulated card sees it: the made-up area of
// its blocks, low in conventional memory, for code and data alike.
void HostDos::programSegments(uint16_t& code, uint16_t& data) {
    // A fresh registry is asked, not the run's, whose nextPhysical moves up with each block
    // registered. 10000h / 16 gives segment 1000h.
    code = uint16_t(BlockRegistry{}.nextPhysical / 16);
    data = code;
}

void* HostDos::heapAlloc(std::size_t bytes) {
    takeBreak(run_);
    // The first test keeps the subtraction from wrapping. With a limit of 1000 and 900 in use, a
    // request for 200 fails because 900 is more than 800. The header is not counted.
    if (bytes > run_.card.dosMemory || run_.heapInUse > run_.card.dosMemory - bytes) {
        return nullptr;
    }
    auto* raw = static_cast<uint8_t*>(std::malloc(HEAP_HEADER + bytes));
    if (raw == nullptr) {
        return nullptr;
    }
    std::memcpy(raw, &bytes, sizeof bytes);
    run_.heapInUse += bytes;
    // Stepping over 16 bytes, more than the size itself needs, keeps the alignment malloc gave, up
    // to 16.
    return raw + HEAP_HEADER;
}

// Takes only null or a pointer from heapAlloc, since it reads the size from the header in front of
// the block.
void HostDos::heapFree(void* block) {
    if (block == nullptr) {
        return;
    }
    auto* raw = static_cast<uint8_t*>(block) - HEAP_HEADER;
    std::size_t bytes;
    std::memcpy(&bytes, raw, sizeof bytes);
    run_.heapInUse -= bytes;
    std::free(raw);
}

namespace {

constexpr uint32_t PARAGRAPH = 16;

// The block that holds `size` bytes from `address`; none is a fault of the
// program, which must never reach past its blocks.
DosBlock& blockAt(HostRun& run, rom::RealAddress address, std::size_t size) {
    uint32_t physical = address.physical().value;
    for (DosBlock& b : run.dosBlocks) {
        // The first comparison guards the unsigned subtraction, and the length is checked against
        // what remains, so no sum can overflow. b.size is the size asked for, not the rounded one:
        // byte 20 of a 20-byte block is already outside.
        if (physical >= b.physical && physical - b.physical <= b.size &&
            size <= b.size - (physical - b.physical)) {
            return b;
        }
    }
    // Stops the process on the spot, without finishRun and its save of the card.
    std::abort();
}

}  // namespace

int HostDos::allocBlock(uint32_t bytes, uint16_t& segment) {
    takeBreak(run_);
    // DOS gives whole paragraphs, and at least one.
    uint64_t rounded = (uint64_t{bytes} + PARAGRAPH - 1) / PARAGRAPH * PARAGRAPH;
    if (rounded == 0) {
        rounded = PARAGRAPH;
    }
    BlockRegistry& area = run_.blocks;
    // heapInUse counts the heap and these blocks together. The last test is the gap between the
    // registry's blocks, which grow upward, and the DOS blocks, which grow down.
    if (rounded > run_.card.dosMemory || run_.heapInUse > run_.card.dosMemory - rounded ||
        rounded > area.areaEnd - area.nextPhysical) {
        return -1;
    }
    // The first request for 20 bytes rounds to 32 and lands at 9FFE0h, segment 9FFEh. Whole
    // paragraphs keep areaEnd a multiple of 16, so the segment alone gives the block's start.
    uint32_t physical = area.areaEnd - uint32_t(rounded);
    run_.dosBlocks.push_back(
        DosBlock{physical, bytes, std::make_unique<uint8_t[]>(std::size_t(rounded))});
    // Lowering the shared end keeps registerBlock from giving out addresses inside this block.
    area.areaEnd = physical;
    run_.heapInUse += std::size_t(rounded);
    segment = uint16_t(physical / PARAGRAPH);
    return 0;
}

void HostDos::copyToBlock(rom::RealAddress to, const uint8_t* from, std::size_t size) {
    DosBlock& b = blockAt(run_, to, size);
    std::memcpy(b.bytes.get() + (to.physical().value - b.physical), from, size);
}

void HostDos::copyFromBlock(rom::RealAddress from, uint8_t* to, std::size_t size) {
    DosBlock& b = blockAt(run_, from, size);
    std::memcpy(to, b.bytes.get() + (from.physical().value - b.physical), size);
}

void HostDos::exit(int code) {
    finishRun(run_, code);
}

}  // namespace platform
