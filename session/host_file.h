// A host file's size and position as DOS gives them, for both host-side
// runners (the host build of the programs, and cardrun's INT 21h): DOS keeps
// a file's size and position in 32 bits, so a host file of 4 GB or more is
// one of FFFFFFFFh bytes, and a special file that tells no size (such as
// /proc/version) is empty.
#pragma once

#include <cstdint>

namespace session {

// The size of the open file `fd`: what fstat gives, clamped to FFFFFFFFh.
// Returns 0, or -1 with errno set.
int dosFileSize(int fd, uint32_t& bytes);

enum class SeekFrom { Start, Here, End };

// Moves `fd` by `distance` from `from` as DOS's function 42h does: from the
// start the distance is unsigned, from here or the end signed; the end is the
// clamped size above, never the host's own end of file. `position` is the
// new position. Returns 0, or -1 with errno set (a position before the start
// is EINVAL; a device, which has no position, is ESPIPE).
int dosSeek(int fd, SeekFrom from, uint32_t distance, uint64_t& position);

}  // namespace session
