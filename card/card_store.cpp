// The card file on the disk: loaded, saved atomically, locked.
#include "card/card_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "card/card_codec.h"
#include "card/hex.h"

namespace card {

namespace {

std::string hostError(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

LoadResult loadCardFile(const std::string& path, CardState& state, std::string& problem,
                        CardLoad what) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            return LoadResult::Missing;
        }
        problem = hostError("cannot be opened");
        return LoadResult::Damaged;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        problem = "not a regular file";
        return LoadResult::Damaged;
    }
    // A card file is some 140 KB with its last run; anything far larger is not one.
    constexpr off_t CARD_FILE_MAX = 64 << 20;
    if (st.st_size > CARD_FILE_MAX) {
        ::close(fd);
        problem = "wrong length (" + std::to_string(st.st_size) + " bytes)";
        return LoadResult::Damaged;
    }
    // Mapped rather than read onto the heap: the bytes are gone again once
    // decoded, and the heap of the run that follows is the same whatever the
    // card held (its old service log, most of all). The card is only ever
    // replaced by a rename, so the mapped file stays as it is meanwhile.
    if (st.st_size > 0) {
        void* mapped = ::mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped != MAP_FAILED) {
            ::close(fd);
            int rc = decodeCard(static_cast<const uint8_t*>(mapped), std::size_t(st.st_size), state,
                                problem, what);
            ::munmap(mapped, std::size_t(st.st_size));
            return rc == 0 ? LoadResult::Loaded : LoadResult::Damaged;
        }
    }
    // Read straight into place, one byte more than the size asked for: a file
    // that grew meanwhile shows up as a wrong length.
    std::vector<uint8_t> bytes(std::size_t(st.st_size) + 1);
    std::size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            problem = hostError("cannot be read");
            ::close(fd);
            return LoadResult::Damaged;
        }
        if (n == 0) {
            break;
        }
        got += std::size_t(n);
    }
    ::close(fd);
    bytes.resize(got);
    if (decodeCard(bytes.data(), bytes.size(), state, problem, what) != 0) {
        return LoadResult::Damaged;
    }
    return LoadResult::Loaded;
}

bool cardFileIsReadOnly(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return false;  // no card yet: one can be made
    }
    // The mode bits count for root too, who may write anything.
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0;
}

namespace {

std::string folderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether the file at `path` holds exactly `bytes`.
bool fileHolds(const std::string& path, const std::vector<uint8_t>& bytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && off_t(bytes.size()) == st.st_size;
    uint8_t block[65536];
    std::size_t at = 0;
    while (same && at < bytes.size()) {
        ssize_t n = ::read(fd, block, std::min(sizeof block, bytes.size() - at));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0 || std::memcmp(block, bytes.data() + at, std::size_t(n)) != 0) {
            same = false;
        }
        at += std::size_t(n > 0 ? n : 0);
    }
    ::close(fd);
    return same;
}

}  // namespace

// Link by link rather than through realpath: a link whose card is not made
// yet still leads to where it will be, and the result keeps the card file's
// own name, beside which its lock and temporaries are named.
std::string cardFilePath(const std::string& cardPath) {
    std::string path = cardPath;
    // As many links in a row as the kernel itself follows.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return path;
        }
        char target[PATH_MAX];
        ssize_t n = ::readlink(path.c_str(), target, sizeof target);
        if (n <= 0 || std::size_t(n) >= sizeof target) {
            return path;
        }
        std::string next(target, std::size_t(n));
        path = next[0] == '/' ? next : folderOf(path) + "/" + next;
    }
    return path;
}

std::string cardFolderProblem(const std::string& cardPath) {
    std::string path = cardFilePath(cardPath);
    std::string folder = folderOf(path);
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) != 0) {
        return hostError("the card's folder cannot be reached");
    }
    // The save makes its temporary file in the folder and renames it there.
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        return errno == EACCES || errno == EROFS ? std::string("the card's folder is read-only")
                                                 : hostError("the card's folder cannot be used");
    }
    // In a sticky folder only the file's owner, the folder's, or root may
    // replace the file, whatever its mode.
    struct stat file {};
    uid_t me = ::geteuid();
    if ((dir.st_mode & S_ISVTX) != 0 && ::stat(path.c_str(), &file) == 0 && me != 0 &&
        file.st_uid != me && dir.st_uid != me) {
        return "the card file is another user's, in a sticky folder";
    }
    return "";
}

std::string cardFolder(const std::string& cardPath) {
    return folderOf(cardFilePath(cardPath));
}

std::string cardPathFromEnvironment() {
    const char* named = std::getenv(CARD_PATH_VARIABLE);
    return named != nullptr && named[0] != '\0' ? std::string(named) : std::string(CARD_FILE_NAME);
}

std::string cardMessage(const std::string& cardPath, std::string_view text) {
    return escapedText(cardPath) + ": " + std::string(text) + "\n";
}

CardTraceNames cardTraceNames(const std::string& cardFile) {
    const std::string name = nameOf(cardFile);
    return CardTraceNames{{name + CARD_TRACE_SUFFIXES[0], name + CARD_TRACE_SUFFIXES[1]}};
}

bool isCardTraceName(const std::string& cardFile, std::string_view name) {
    const CardTraceNames own = cardTraceNames(cardFile);
    return name == own.names[0] || name == own.names[1] || name == OLD_CARD_TRACE_NAMES[0] ||
           name == OLD_CARD_TRACE_NAMES[1];
}

int saveCardFile(const std::string& cardPath, const CardState& state, std::string& problem,
                 SaveFault fault, SavedCard* saved) {
    if (cardFileIsReadOnly(cardPath)) {
        problem = "the card file is read-only";
        return -1;
    }
    std::string path = cardFilePath(cardPath);
    struct stat st {};
    // The new file keeps the old one's permissions.
    mode_t mode = 0644;
    if (::stat(path.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    }
    std::vector<uint8_t> bytes = encodeCardUnsummed(state);
    // The run's last save wrote these very bytes, flushed and renamed into
    // place, and the run's lock kept everyone else from the file since: they
    // are on the disk already, as durable as a second save would make them.
    // The file holds them when it matches them with that save's checksum,
    // which was summed over the same bytes; so no second sum is needed.
    if (saved != nullptr && saved->valid && saved->length == bytes.size() &&
        fault == SaveFault::None) {
        setCardChecksum(bytes, saved->crc);
        if (fileHolds(path, bytes)) {
            return 0;
        }
    }
    if (saved != nullptr) {
        saved->valid = false;
    }
    setCardChecksum(bytes, 0);
    uint32_t crc = crc32(bytes.data(), bytes.size());
    setCardChecksum(bytes, crc);
    // A name of this save's own, made afresh: never a file or a link that
    // was there before, which the save would write through.
    static unsigned saves = 0;
    std::string temp;
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 100; ++tries) {
        temp = path + CARD_TEMP_SUFFIX + std::to_string(::getpid()) + "." + std::to_string(saves++);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd >= 0) {
        ::fchmod(fd, mode);
    }
    if (fd < 0) {
        problem = hostError("cannot save the card");
        return -1;
    }
    // A write fault stops halfway, as a full disk would; a read-back fault
    // writes a first byte other than the card's.
    bytes[0] ^= fault == SaveFault::ReadBack ? 0xFF : 0x00;
    std::size_t limit = fault == SaveFault::Write ? bytes.size() / 2 : bytes.size();
    std::size_t done = 0;
    while (done < limit) {
        ssize_t n = ::write(fd, bytes.data() + done, limit - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            break;
        }
        done += std::size_t(n);
    }
    bytes[0] ^= fault == SaveFault::ReadBack ? 0xFF : 0x00;
    if (done < bytes.size()) {
        if (fault == SaveFault::Write) {
            errno = ENOSPC;
        }
        problem = hostError("cannot save the card");
        ::close(fd);
        ::unlink(temp.c_str());
        return -1;
    }
    // fdatasync: the file is new, so its data and its size are all that the
    // rename needs on the disk; the folder's flush below commits the rest.
    if ((fault == SaveFault::Sync ? (errno = EIO, -1) : ::fdatasync(fd)) != 0) {
        problem = hostError("cannot save the card");
        ::close(fd);
        ::unlink(temp.c_str());
        return -1;
    }
    ::close(fd);
    // The new file replaces the card only when it reads back as written.
    if (!fileHolds(temp, bytes)) {
        problem = "cannot save the card: the new card file does not read back as written";
        ::unlink(temp.c_str());
        return -1;
    }
    if ((fault == SaveFault::Rename ? (errno = EXDEV, -1) : ::rename(temp.c_str(), path.c_str())) !=
        0) {
        problem = hostError("cannot save the card");
        ::unlink(temp.c_str());
        return -1;
    }
    // Make the rename itself durable.
    int dfd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    if (saved != nullptr) {
        *saved = SavedCard{true, uint32_t(bytes.size()), crc};
    }
    return 0;
}

int lockCard(const std::string& lockPath, CardLock& lock, int waitMs, std::string& problem) {
    problem.clear();
    // An existing lock file is opened without O_CREAT: another user's lock
    // in a sticky folder then opens as any file that may be written.
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    }
    if (fd < 0) {
        problem = hostError("the lock file cannot be opened");
        return -1;
    }
    constexpr int stepMs = 20;
    for (int waited = 0;; waited += stepMs) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            lock.fd = fd;
            return 0;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            problem = hostError("the card cannot be locked");
            ::close(fd);
            return -1;
        }
        if (waited >= waitMs) {
            ::close(fd);
            return -1;
        }
        struct timespec pause {
            0, stepMs * 1000000L
        };
        ::nanosleep(&pause, nullptr);
    }
}

namespace {

// Whether `name` is a save's temporary name for the card file `cardName`:
// the card file's name, CARD_TEMP_SUFFIX, digits, and perhaps a dot and
// digits (the saving process and its save). Nothing else: another card's
// name may begin as "a.card.tmp" does.
bool isTemporaryName(std::string_view name, const std::string& cardName) {
    const std::string prefix = cardName + CARD_TEMP_SUFFIX;
    if (!name.starts_with(prefix)) {
        return false;
    }
    name.remove_prefix(prefix.size());
    bool digits = false;
    bool dot = false;
    for (char c : name) {
        if (c >= '0' && c <= '9') {
            digits = true;
        } else if (c == '.' && digits && !dot) {
            dot = true;
            digits = false;
        } else {
            return false;
        }
    }
    return digits;
}

// Only a save makes these names, and a save holds the lock: once this run
// holds it, every temporary file beside the card is one that a killed save
// left (whole or in part, never renamed into place).
void removeStaleTemporaries(const std::string& path) {
    DIR* folder = ::opendir(folderOf(path).c_str());
    if (folder == nullptr) {
        return;
    }
    const std::string cardName = nameOf(path);
    while (const dirent* entry = ::readdir(folder)) {
        if (isTemporaryName(entry->d_name, cardName)) {
            ::unlinkat(::dirfd(folder), entry->d_name, 0);
        }
    }
    ::closedir(folder);
}

// Why `path` (links followed) can be no card file; "" when it is one or one
// can be made there. Checked before the lock file beside it is made: a
// folder or a device named as the card would otherwise get a lock beside it.
std::string cardPathProblem(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        return S_ISREG(st.st_mode) ? "" : "not a regular file";
    }
    if (errno != ENOENT) {
        return hostError("cannot be opened");
    }
    // "card/" names a folder that is not there: no file can be made at it.
    if (nameOf(path).empty()) {
        return "not a regular file";
    }
    struct stat dir {};
    if (::stat(folderOf(path).c_str(), &dir) != 0) {
        return hostError("the card's folder cannot be reached");
    }
    return "";
}

}  // namespace

int lockCardAt(const std::string& cardPath, CardLock& lock, int waitMs, std::string& problem) {
    std::string path = cardFilePath(cardPath);
    problem = cardPathProblem(path);
    if (!problem.empty()) {
        return -1;
    }
    if (lockCard(path + CARD_LOCK_SUFFIX, lock, waitMs, problem) != 0) {
        return -1;
    }
    removeStaleTemporaries(path);
    return 0;
}

void unlockCard(CardLock& lock) {
    if (lock.fd >= 0) {
        ::close(lock.fd);
        lock.fd = -1;
    }
}

}  // namespace card
