// DOS's INT 21h functions that the real-mode programs call, each as DOS
// defines it: arguments in registers, the carry flag set on failure with
// DOS's error code in AX. Anything else ends the run with 70.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "card/hex.h"
#include "rom/little_endian.h"
#include "session/host_file.h"
#include "tools/cardrun/machine.h"
#include "tools/cardrun/statistics.h"

namespace cardrun {

namespace {

constexpr std::size_t DOS_PATH_MAX = 128;
constexpr uint16_t DOS_FILE_EXISTS = 0x50;  // create-new: the name is taken

uint32_t linear(uint16_t segment, uint16_t offset) {
    return uint32_t(segment) * 16 + offset;
}

void fail(Machine& m, uint16_t error) {
    setReg16(m, UC_X86_REG_AX, error);
    setCarry(m, true);
}

void succeed(Machine& m, uint16_t ax) {
    setReg16(m, UC_X86_REG_AX, ax);
    setCarry(m, false);
}

// A range of the program's memory that DOS reads or writes for it; the
// caller has checked that it lies in conventional memory.
bool inRam(uint32_t start, uint32_t size) {
    return start <= RAM_SIZE && size <= RAM_SIZE - start;
}

// The console's line ends: CR LF reaches the host as LF. A CR at the end of
// one write waits for the next to see whether an LF follows.
int writeConsole(Machine& m, int handle, const uint8_t* p, std::size_t size) {
    int fd = m.dos.files[std::size_t(handle)];
    if (m.options.dosLineEnds) {
        return session::writeAll(fd, p, size);
    }
    std::vector<uint8_t> out;
    out.reserve(size + 1);
    bool& pendingCr = m.dos.pendingCr[std::size_t(handle)];
    for (std::size_t i = 0; i < size; ++i) {
        uint8_t c = p[i];
        if (pendingCr) {
            pendingCr = false;
            if (c != '\n') {
                out.push_back('\r');
            }
        }
        if (c == '\r') {
            pendingCr = true;
        } else {
            out.push_back(c);
        }
    }
    return session::writeAll(fd, out.data(), out.size());
}

int dosErrorOf(int e) {
    switch (e) {
        case ENOENT:
            return DOS_FILE_NOT_FOUND;
        case ENOTDIR:
        case ENAMETOOLONG:
            return DOS_PATH_NOT_FOUND;
        case EMFILE:
        case ENFILE:
            return DOS_TOO_MANY_OPEN_FILES;
        default:
            return DOS_ACCESS_DENIED;
    }
}

int freeHandle(Machine& m) {
    for (int h = 0; h < DOS_HANDLES; ++h) {
        if (m.dos.files[std::size_t(h)] < 0) {
            return h;
        }
    }
    return -1;
}

bool openHandle(Machine& m, uint16_t handle) {
    return handle < DOS_HANDLES && m.dos.files[handle] >= 0;
}

// The ASCIZ name at segment:offset; false (and error 3 set) when it is
// empty, too long or runs off conventional memory.
bool nameAt(Machine& m, uint16_t segment, uint16_t offset, std::string& name) {
    uint32_t at = linear(segment, offset);
    name.clear();
    while (at < RAM_SIZE && m.ram[at] != 0 && name.size() <= DOS_PATH_MAX) {
        name.push_back(char(m.ram[at++]));
    }
    if (at >= RAM_SIZE || name.size() > DOS_PATH_MAX || name.empty()) {
        fail(m, DOS_PATH_NOT_FOUND);
        return false;
    }
    return true;
}

// AH=3Dh: DS:DX an ASCIZ name, AL the access mode (only 0, read, is given).
void openFile(Machine& m) {
    uint8_t mode = uint8_t(reg16(m, UC_X86_REG_AX));
    std::string name;
    if (!nameAt(m, reg16(m, UC_X86_REG_DS), reg16(m, UC_X86_REG_DX), name)) {
        return;
    }
    if ((mode & 7) != 0) {
        fail(m, DOS_INVALID_ACCESS_CODE);
        return;
    }
    int handle = freeHandle(m);
    if (handle < 0) {
        fail(m, DOS_TOO_MANY_OPEN_FILES);
        return;
    }
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        fail(m, uint16_t(dosErrorOf(errno)));
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);  // a folder or a device: DOS opens neither as a file
        fail(m, DOS_ACCESS_DENIED);
        return;
    }
    ::fcntl(fd, F_SETFL, 0);
    m.dos.files[std::size_t(handle)] = fd;
    succeed(m, uint16_t(handle));
}

// AH=5Bh: creates the new file named at DS:DX (CX the attributes, which
// the host has none of), open for reading and writing; error 50h when the
// name exists.
void createNewFile(Machine& m) {
    std::string name;
    if (!nameAt(m, reg16(m, UC_X86_REG_DS), reg16(m, UC_X86_REG_DX), name)) {
        return;
    }
    int handle = freeHandle(m);
    if (handle < 0) {
        fail(m, DOS_TOO_MANY_OPEN_FILES);
        return;
    }
    int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        fail(m, errno == EEXIST   ? DOS_FILE_EXISTS
                : errno == ENOENT ? uint16_t(DOS_PATH_NOT_FOUND)
                                  : uint16_t(dosErrorOf(errno)));
        return;
    }
    m.dos.files[std::size_t(handle)] = fd;
    succeed(m, uint16_t(handle));
}

// AH=68h: handle BX's data on the disk.
void commitFile(Machine& m) {
    uint16_t handle = reg16(m, UC_X86_REG_BX);
    if (!openHandle(m, handle)) {
        fail(m, DOS_INVALID_HANDLE);
        return;
    }
    if (handle > 2 && ::fsync(m.dos.files[handle]) != 0) {
        fail(m, DOS_ACCESS_DENIED);
        return;
    }
    succeed(m, reg16(m, UC_X86_REG_AX));
}

// AH=56h: renames DS:DX to ES:DI; error 5 when the new name exists, which
// is never replaced.
void renameFile(Machine& m) {
    std::string from;
    std::string to;
    if (!nameAt(m, reg16(m, UC_X86_REG_DS), reg16(m, UC_X86_REG_DX), from) ||
        !nameAt(m, reg16(m, UC_X86_REG_ES), reg16(m, UC_X86_REG_DI), to)) {
        return;
    }
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        bool linked = (errno == EINVAL || errno == ENOSYS) && ::link(from.c_str(), to.c_str()) == 0;
        if (!linked) {
            fail(m, uint16_t(dosErrorOf(errno)));
            return;
        }
        ::unlink(from.c_str());
    }
    succeed(m, reg16(m, UC_X86_REG_AX));
}

// AH=41h: deletes the file named at DS:DX.
void deleteFile(Machine& m) {
    std::string name;
    if (!nameAt(m, reg16(m, UC_X86_REG_DS), reg16(m, UC_X86_REG_DX), name)) {
        return;
    }
    if (::unlink(name.c_str()) != 0) {
        fail(m, uint16_t(dosErrorOf(errno)));
        return;
    }
    succeed(m, reg16(m, UC_X86_REG_AX));
}

void closeFile(Machine& m) {
    uint16_t handle = reg16(m, UC_X86_REG_BX);
    if (!openHandle(m, handle)) {
        fail(m, DOS_INVALID_HANDLE);
        return;
    }
    if (handle > 2) {
        ::close(m.dos.files[handle]);
    }
    m.dos.files[handle] = -1;
    succeed(m, reg16(m, UC_X86_REG_AX));
}

// A read's or write's arguments: handle BX, CX bytes at DS:DX.
struct Transfer {
    uint16_t handle;
    uint16_t count;
    uint32_t at;  // linear
};

Transfer transferOf(Machine& m) {
    return Transfer{reg16(m, UC_X86_REG_BX), reg16(m, UC_X86_REG_CX),
                    linear(reg16(m, UC_X86_REG_DS), reg16(m, UC_X86_REG_DX))};
}

// AH=3Fh: CX bytes from handle BX to DS:DX; AX the bytes read, 0 at the end.
// A console read that a break interrupts takes the break when interrupts
// are on (the INT 23h handler runs, and its IRET repeats the read).
void readFile(Machine& m) {
    auto [handle, count, at] = transferOf(m);
    if (!openHandle(m, handle)) {
        fail(m, DOS_INVALID_HANDLE);
        return;
    }
    if (!inRam(at, count)) {
        cannotRun(m, "INT 21h function 3Fh reads into " + std::to_string(count) +
                         " bytes outside conventional memory, at " + where(m, Pc::AfterInt));
        return;
    }
    for (;;) {
        ssize_t n = ::read(m.dos.files[handle], m.ram + at, count);
        if (n >= 0) {
            dropCode(m, at, uint32_t(n));  // code read over code that ran runs anew
            succeed(m, uint16_t(n));
            return;
        }
        if (errno != EINTR) {
            fail(m, DOS_ACCESS_DENIED);
            return;
        }
        if (breakEndsRun()) {
            endProgram(m, EXIT_BREAK);
            return;
        }
        if (session::hostBreakPending && (reg16(m, UC_X86_REG_FLAGS) & 0x0200) != 0) {
            m.stop = StopReason::Break;
            uc_emu_stop(m.uc);
            return;
        }
    }
}

// A file's write: as much as fits, a full disk (the host's, or its file-size
// limit) giving a short count without an error; a file opened for reading
// only refuses with 5.
void writeToFile(Machine& m, int fd, const uint8_t* p, uint16_t count) {
    uint16_t done = 0;
    while (done < count) {
        ssize_t n = ::write(fd, p + done, count - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            if (errno == ENOSPC || errno == EFBIG || errno == EDQUOT) {
                break;
            }
            fail(m, DOS_ACCESS_DENIED);
            return;
        }
        done = uint16_t(done + n);
    }
    succeed(m, done);
}

// AH=40h: CX bytes from DS:DX to handle BX; AX the bytes written. A full disk
// writes fewer bytes without an error, as DOS reports it.
void writeFile(Machine& m) {
    auto [handle, count, at] = transferOf(m);
    if (!openHandle(m, handle)) {
        fail(m, DOS_INVALID_HANDLE);
        return;
    }
    if (!inRam(at, count)) {
        cannotRun(m, "INT 21h function 40h writes " + std::to_string(count) +
                         " bytes from outside conventional memory, at " + where(m, Pc::AfterInt));
        return;
    }
    if (handle > 2) {
        writeToFile(m, m.dos.files[handle], m.ram + at, count);
        return;
    }
    if (handle == 0 || writeConsole(m, handle, m.ram + at, count) == 0) {
        succeed(m, count);
        return;
    }
    if (errno == ENOSPC || errno == EFBIG) {
        succeed(m, 0);
        return;
    }
    fail(m, DOS_ACCESS_DENIED);
}

// AH=42h: moves handle BX's position by CX:DX from AL (0 start, 1 current,
// 2 end); DX:AX the new position. The end is the file's size as DOS has it,
// clamped to 32 bits, as the host build's size query gives it.
void seekFile(Machine& m) {
    uint16_t handle = reg16(m, UC_X86_REG_BX);
    uint8_t origin = uint8_t(reg16(m, UC_X86_REG_AX));
    uint32_t distance = uint32_t(reg16(m, UC_X86_REG_CX)) << 16 | reg16(m, UC_X86_REG_DX);
    if (origin > 2) {
        fail(m, DOS_INVALID_FUNCTION);
        return;
    }
    if (!openHandle(m, handle)) {
        fail(m, DOS_INVALID_HANDLE);
        return;
    }
    static constexpr session::SeekFrom FROM[3] = {session::SeekFrom::Start, session::SeekFrom::Here,
                                                  session::SeekFrom::End};
    uint64_t position = 0;
    if (session::dosSeek(m.dos.files[handle], FROM[origin], distance, position) != 0) {
        if (errno == ESPIPE) {
            position = 0;  // a device: DOS leaves it where it is
        } else {
            fail(m, DOS_SEEK_ERROR);
            return;
        }
    }
    setReg16(m, UC_X86_REG_DX, uint16_t(uint32_t(position) >> 16));
    succeed(m, uint16_t(position));
}

// The memory blocks. DOS gives out paragraphs from the program's PSP up to
// memoryEnd; blocks never overlap and stay sorted by segment. A block of no
// paragraphs still takes one in the layout, as DOS's control block before it
// does: each block has a segment of its own, below memoryEnd.
uint32_t footprint(const MemoryBlock& b) {
    return std::max<uint32_t>(b.paragraphs, 1);
}

uint32_t roomAfter(const Machine& m, std::size_t i) {
    const auto& blocks = m.dos.blocks;
    uint32_t end = i + 1 < blocks.size() ? blocks[i + 1].segment : m.dos.memoryEnd;
    return end - (blocks[i].segment + footprint(blocks[i]));
}

// The paragraphs that count against dos.memory, the block `except` left out.
uint32_t budgetUsed(const Machine& m, std::size_t except) {
    const auto& blocks = m.dos.blocks;
    uint32_t used = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (i == except) {
            continue;
        }
        uint32_t size = blocks[i].paragraphs;
        used += i == 0 ? (size > m.dos.loadParagraphs ? size - m.dos.loadParagraphs : 0) : size;
    }
    return used;
}

// The most that block `i` may hold (`i` past the end: a new block), by the
// room after it and by dos.memory.
uint32_t mostFor(const Machine& m, std::size_t i, uint32_t room) {
    uint32_t used = budgetUsed(m, i);
    uint32_t left = used < m.dos.budget ? m.dos.budget - used : 0;
    if (i == 0) {
        left += m.dos.loadParagraphs;
    }
    return std::min(room, left);
}

int findBlock(const Machine& m, uint16_t segment) {
    for (std::size_t i = 0; i < m.dos.blocks.size(); ++i) {
        if (m.dos.blocks[i].segment == segment) {
            return int(i);
        }
    }
    return -1;
}

// AH=48h: BX paragraphs; AX the block's segment, or error 8 with BX the
// largest block DOS has.
void allocate(Machine& m) {
    uint16_t wanted = reg16(m, UC_X86_REG_BX);
    uint32_t largest = 0;
    for (std::size_t i = 0; i < m.dos.blocks.size(); ++i) {
        uint32_t after = roomAfter(m, i);
        uint32_t room = mostFor(m, m.dos.blocks.size(), after);
        if (room >= wanted && after > 0) {
            const MemoryBlock& b = m.dos.blocks[i];
            uint16_t segment = uint16_t(b.segment + footprint(b));
            m.dos.blocks.insert(m.dos.blocks.begin() + std::ptrdiff_t(i) + 1,
                                MemoryBlock{segment, wanted});
            succeed(m, segment);
            return;
        }
        largest = std::max(largest, room);
    }
    setReg16(m, UC_X86_REG_BX, uint16_t(std::min<uint32_t>(largest, 0xFFFF)));
    fail(m, DOS_INSUFFICIENT_MEMORY);
}

// AH=49h: frees the block at ES.
void release(Machine& m) {
    int i = findBlock(m, reg16(m, UC_X86_REG_ES));
    if (i <= 0) {  // not a block, or the program's own
        fail(m, DOS_INVALID_BLOCK);
        return;
    }
    m.dos.blocks.erase(m.dos.blocks.begin() + i);
    succeed(m, reg16(m, UC_X86_REG_AX));
}

// AH=4Ah: the block at ES to BX paragraphs; error 8 with BX the most it can
// have.
void resize(Machine& m) {
    int i = findBlock(m, reg16(m, UC_X86_REG_ES));
    if (i < 0) {
        fail(m, DOS_INVALID_BLOCK);
        return;
    }
    MemoryBlock& b = m.dos.blocks[std::size_t(i)];
    uint16_t wanted = reg16(m, UC_X86_REG_BX);
    uint32_t most = mostFor(m, std::size_t(i), footprint(b) + roomAfter(m, std::size_t(i)));
    if (wanted > most) {
        setReg16(m, UC_X86_REG_BX, uint16_t(std::min<uint32_t>(most, 0xFFFF)));
        fail(m, DOS_INSUFFICIENT_MEMORY);
        return;
    }
    b.paragraphs = wanted;
    if (i == 0) {
        // The PSP's word at 2 names the first paragraph beyond the program.
        uint32_t top = uint32_t(b.segment) + wanted;
        m.ram[uint32_t(b.segment) * 16 + 2] = uint8_t(top);
        m.ram[uint32_t(b.segment) * 16 + 3] = uint8_t(top >> 8);
        dropCode(m, uint32_t(b.segment) * 16 + 2, 2);
    }
    succeed(m, reg16(m, UC_X86_REG_AX));
}

void setVector(Machine& m) {
    uint8_t number = uint8_t(reg16(m, UC_X86_REG_AX));
    uint16_t offset = reg16(m, UC_X86_REG_DX);
    uint16_t segment = reg16(m, UC_X86_REG_DS);
    uint8_t* v = m.ram + number * 4;
    v[0] = uint8_t(offset);
    v[1] = uint8_t(offset >> 8);
    v[2] = uint8_t(segment);
    v[3] = uint8_t(segment >> 8);
    dropCode(m, uint32_t(number) * 4, 4);
}

void getVector(Machine& m) {
    uint8_t number = uint8_t(reg16(m, UC_X86_REG_AX));
    const uint8_t* v = m.ram + number * 4;
    setReg16(m, UC_X86_REG_BX, rom::getWord(v));
    setReg16(m, UC_X86_REG_ES, rom::getWord(v + 2));
}

}  // namespace

void dosService(Machine& m) {
    uint8_t function = uint8_t(reg16(m, UC_X86_REG_AX) >> 8);
    switch (function) {
        case 0x25:
            setVector(m);
            return;
        case 0x35:
            getVector(m);
            return;
        case 0x3D:
            openFile(m);
            return;
        case 0x3E:
            closeFile(m);
            return;
        case 0x3F:
            readFile(m);
            return;
        case 0x40:
            writeFile(m);
            return;
        case 0x41:
            deleteFile(m);
            return;
        case 0x42:
            seekFile(m);
            return;
        case 0x48:
            allocate(m);
            return;
        case 0x49:
            release(m);
            return;
        case 0x4A:
            resize(m);
            return;
        case 0x56:
            renameFile(m);
            return;
        case 0x5B:
            createNewFile(m);
            return;
        case 0x68:
            commitFile(m);
            return;
        case 0x4C:
            endProgram(m, uint8_t(reg16(m, UC_X86_REG_AX)));
            return;
        default:
            cannotRun(m, "INT 21h function " + card::hexNumber(function, 2) +
                             "h is not provided, at " + where(m, Pc::AfterInt));
    }
}

void flushConsole(Machine& m) {
    for (int handle = 1; handle <= 2; ++handle) {
        if (m.dos.pendingCr[std::size_t(handle)] && m.dos.files[std::size_t(handle)] >= 0) {
            m.dos.pendingCr[std::size_t(handle)] = false;
            static const uint8_t CR = '\r';
            session::writeAll(m.dos.files[std::size_t(handle)], &CR, 1);
        }
    }
}

}  // namespace cardrun
