// The card file on the disk: `7q24.card` in the current directory, or the
// file that the environment variable Q24_CARD names; loaded and checked,
// saved atomically, and locked for a run. Whatever path reaches a card, a
// symbolic link or several, its lock, the save's temporary files and the
// trace files lie beside the card file itself and are named after it, so
// every way of reaching one card shares them, and cards side by side in one
// folder keep theirs apart.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "card/card_codec.h"
#include "card/card_state.h"

namespace card {

constexpr char CARD_FILE_NAME[] = "7q24.card";
// The environment variable that names the card for the host side (the
// programs' own logic never sees it): a path, "" or unset for CARD_FILE_NAME.
constexpr char CARD_PATH_VARIABLE[] = "Q24_CARD";
// Beside the card file: its name and this.
constexpr char CARD_LOCK_SUFFIX[] = ".lock";
constexpr char CARD_LOCK_NAME[] = "7q24.card.lock";  // CARD_FILE_NAME's
// The save's temporary files: the card file's name, this, and a name of the
// saving process's own.
constexpr char CARD_TEMP_SUFFIX[] = ".tmp";
// The hardware trace's files, beside the card file (in the folder it really
// lies in, when it is reached through a link): the card file's name and
// these. A traced run writes the one the card does not name, made afresh,
// and the card names it from the run's first save on; the other is then
// removed.
constexpr const char* CARD_TRACE_SUFFIXES[2] = {".trace.1", ".trace.2"};
// The trace files that cards name which were saved before the traces were
// named after their card file: each folder had the one card CARD_FILE_NAME.
constexpr const char* OLD_CARD_TRACE_NAMES[2] = {"7q24.trace.1", "7q24.trace.2"};
// How long a program waits for a card that another one holds.
constexpr int CARD_LOCK_WAIT_MS = 10000;
constexpr char CARD_IN_USE[] = "the card is in use by another program";
// Exit code for a card that is missing, in use or damaged.
constexpr int CARD_EXIT_UNAVAILABLE = 69;

enum class LoadResult { Loaded, Missing, Damaged };
// Reads the card file at `path`. Missing: no such file. Damaged: unreadable
// or failing a check, with `problem` set.
LoadResult loadCardFile(const std::string& path, CardState& state, std::string& problem,
                        CardLoad what = CardLoad::Whole);

// A card file that no one may write: no run may change it. False when there
// is no card file.
bool cardFileIsReadOnly(const std::string& path);

// Why the card at `path` could not be saved by this process although the
// file itself may be written: its folder takes no new file, or it is
// another user's file in a sticky folder, which no rename may replace.
// "" when a save can be made.
std::string cardFolderProblem(const std::string& path);

// The card file that `cardPath` reaches once symbolic links are followed
// (also a dangling one: where the card will be made): the path that the
// atomic save's rename replaces.
std::string cardFilePath(const std::string& cardPath);

// The folder that holds the card file at `cardPath`: where the atomic save
// puts it (beside the file a symbolic link names), and where its lock and
// trace files are. No trailing slash.
std::string cardFolder(const std::string& cardPath);

// The path that names the card: Q24_CARD, or CARD_FILE_NAME when it is
// unset or empty.
std::string cardPathFromEnvironment();

// A message about the card at `cardPath` as the user named it: the path
// (escapedText), ": ", `text` and a line end.
std::string cardMessage(const std::string& cardPath, std::string_view text);

// The names of the trace files of the card file at `cardFile` (a path once
// links are followed, see cardFilePath): its own name and each of
// CARD_TRACE_SUFFIXES, without the folder.
struct CardTraceNames {
    std::string names[2];
};
CardTraceNames cardTraceNames(const std::string& cardFile);

// Whether the card file at `cardFile` may name the trace file `name`: one
// of its cardTraceNames, or one of OLD_CARD_TRACE_NAMES.
bool isCardTraceName(const std::string& cardFile, std::string_view name);

// Where a save can be made to fail, so tests can show the old file survives.
// ReadBack: the new file's first byte is not the one given, as on a disk
// that does not give back what it was given.
enum class SaveFault { None, Write, Sync, ReadBack, Rename };

// What the last save of a run wrote: a run saves at a store and again at its
// end, and when the second save would write the same bytes, they are on the
// disk already.
struct SavedCard {
    bool valid = false;
    uint32_t length = 0;
    uint32_t crc = 0;
};

// Saves atomically: a temporary file beside `path` (beside the file it names
// when it is a symbolic link), made afresh under a name no other save has
// used and never through a link, flushed to disk, renamed over it; the new file
// keeps the old one's permissions, and a read-only card file is not replaced.
// On failure the old file is intact, the temporary removed, and `problem`
// says why; returns -1. With `saved`: a save of exactly the bytes that the
// save recorded there wrote is skipped when the file still holds them, and a
// save that writes records what it wrote.
int saveCardFile(const std::string& path, const CardState& state, std::string& problem,
                 SaveFault fault = SaveFault::None, SavedCard* saved = nullptr);

// The exclusive lock of a card, held from the start of a run to its end. It
// is an flock on a separate lock file, so it survives the atomic rename of
// the card file.
struct CardLock {
    int fd = -1;
};
// Waits at most `waitMs` for the lock. 0 on success; -1 when the card stays
// in use (`problem` empty) or the lock file can't be opened (`problem` set).
int lockCard(const std::string& lockPath, CardLock& lock, int waitMs, std::string& problem);
// Locks the card that `cardPath` reaches: the lock beside the card file (see
// cardFilePath), as lockCard takes it. A path that can be no card file (a
// folder, a device, a path ending in "/", one whose folder can't be
// reached) is refused first, with `problem` set, and no lock file is made
// for it. Once the lock is held, the temporary files of saves that a killed
// run left beside the card are removed: no one else can be saving it.
int lockCardAt(const std::string& cardPath, CardLock& lock, int waitMs, std::string& problem);
void unlockCard(CardLock& lock);

}  // namespace card
