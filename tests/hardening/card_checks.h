// The card a hardening test starts from and what it holds afterwards.
#pragma once

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "card/card_file.h"
#include "card/card_state.h"
#include "card/card_store.h"
#include "support/card_folder.h"
#include "support/child_program.h"
#include "support/program_build.h"

namespace hardening {

using namespace testing_support;

inline Outcome cardsim(const TempFolder& folder, const std::vector<std::string>& args,
                       bool asNobody = false) {
    Launch launch;
    launch.program = CARDSIM_PATH;
    launch.args = args;
    launch.asNobody = asNobody;
    return run(folder, launch);
}

inline std::string cardBytes(const TempFolder& folder) {
    return readFile(folder / card::CARD_FILE_NAME);
}

// A named moment of a run at which a test kills it: each save of the card
// writes a temporary file beside it and renames that into place, so a run
// stops before its n-th save writes, or once its n-th save is in place.
struct SaveStop {
    enum Kind { BeforeWrite, AfterRename } kind;
    int save;  // 1: the run's first save
};

inline std::string nameOf(const SaveStop& stop) {
    return (stop.kind == SaveStop::BeforeWrite ? "before save " : "after save ") +
           std::to_string(stop.save) +
           (stop.kind == SaveStop::BeforeWrite ? " writes" : " is in place");
}

// Every stop of a run that saves `saves` times, in the run's order.
inline std::vector<SaveStop> eachSaveStop(std::size_t saves) {
    std::vector<SaveStop> stops;
    for (int n = 1; n <= int(saves); ++n) {
        stops.push_back({SaveStop::BeforeWrite, n});
        stops.push_back({SaveStop::AfterRename, n});
    }
    return stops;
}

struct SavedRun {
    Outcome outcome;
    bool stopped = false;                // the stop came, and the run was killed there
    std::vector<card::CardState> saves;  // the card as each save left it
};

namespace detail {
inline std::string fdPath(pid_t pid, uint64_t fd) {
    char target[4096];
    const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
    ssize_t n = ::readlink(link.c_str(), target, sizeof target);
    return n > 0 ? std::string(target, std::size_t(n)) : std::string();
}
inline std::string pathAt(pid_t pid, uint64_t address) {
    char bytes[4096] = {};
    int mem = ::open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY);
    ssize_t n = mem < 0 ? -1 : ::pread(mem, bytes, sizeof bytes - 1, off_t(address));
    if (mem >= 0) {
        ::close(mem);
    }
    return n > 0 ? std::string(bytes) : std::string();
}
inline bool isCardFile(const std::string& path) {
    return std::filesystem::path(path).filename() == card::CARD_FILE_NAME;
}
}  // namespace detail

// Runs `launch` in `folder` under trace to its end, or to `stop` where it is
// killed; the card as each save left it is read while the run waits.
inline SavedRun runToSave(const TempFolder& folder, Launch launch,
                          std::optional<SaveStop> stop = std::nullopt) {
    launch.traced = true;
    Child child(folder, launch);
    SavedRun r;
    std::set<std::string> temps;
    int writes = 0;
    int renames = 0;
    const std::string temp = std::string(card::CARD_FILE_NAME) + card::CARD_TEMP_SUFFIX;
    r.outcome = child.trace([&](const SystemCall& call) {
        if (call.entry && call.number == SYS_write) {
            const std::string path = detail::fdPath(call.pid, call.args[0]);
            if (std::filesystem::path(path).filename().string().starts_with(temp) &&
                temps.insert(path).second) {
                ++writes;
                if (stop && stop->kind == SaveStop::BeforeWrite && stop->save == writes) {
                    r.stopped = true;
                    return AtStop::Kill;
                }
            }
        }
        const bool rename = call.number == SYS_rename || call.number == SYS_renameat ||
                            call.number == SYS_renameat2;
        if (!call.entry && rename && call.result == 0 &&
            detail::isCardFile(
                detail::pathAt(call.pid, call.args[call.number == SYS_rename ? 1 : 3]))) {
            ++renames;
            r.saves.push_back(cardState(folder).value_or(card::CardState{}));
            if (stop && stop->kind == SaveStop::AfterRename && stop->save == renames) {
                r.stopped = true;
                return AtStop::Kill;
            }
        }
        return AtStop::Go;
    });
    return r;
}

}  // namespace hardening
