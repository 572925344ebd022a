/*
 * Works out each seek's target as an absolute offset, then moves the descriptor once; seeks from
 * the end take their size from dosFileSize, so both share its clamp.
 */
#include "session/host_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace session {

int dosFileSize(int fd, uint32_t& bytes) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return -1;
    }
    bytes = st.st_size > off_t(UINT32_MAX) ? UINT32_MAX : uint32_t(st.st_size);
    return 0;
}

int dosSeek(int fd, SeekFrom from, uint32_t distance, uint64_t& position) {
    off_t target = 0;
    if (from == SeekFrom::Start) {
        target = off_t(distance);
    } else if (from == SeekFrom::End) {
        uint32_t size = 0;
        if (dosFileSize(fd, size) != 0) {
            return -1;
        }
        // The cast makes the distance signed: with size 100, FFFFFFFEh is -2 and the target is 98.
        target = off_t(size) + off_t(int32_t(distance));
    } else {
        off_t here = ::lseek(fd, 0, SEEK_CUR);
        if (here < 0) {
            return -1;
        }
        target = here + off_t(int32_t(distance));
    }
    // Tested before the descriptor moves, so a refused seek leaves the file where it was.
    if (target < 0) {
        errno = EINVAL;
        return -1;
    }
    off_t reached = ::lseek(fd, target, SEEK_SET);
    if (reached < 0) {
        return -1;
    }
    position = uint64_t(reached);
    return 0;
}

}  // namespace session
