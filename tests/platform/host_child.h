// Runs a piece of program code over the host session in a child process, in
// a fresh temporary folder (the tests' one child-run API, with the code as
// the launch's body), and the card that a test puts in the folder or finds
// there afterwards.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <functional>
#include <string>

#include "support/card_folder.h"
#include "support/child_program.h"
#include "support/temp_folder.h"

namespace host_test {

using testing_support::loadCard;
using testing_support::Outcome;
using testing_support::readFile;
using testing_support::saveCard;
using testing_support::TempFolder;
using testing_support::writeFile;

// `body` runs in the child inside `folder` with `input` at its console; it
// should end the run itself (Dos::exit); returning ends the child with 250.
// Standard output goes to `stdoutFile` when one is named.
inline Outcome runChild(const TempFolder& folder, const std::function<void()>& body,
                        const std::string& input = "", const char* stdoutFile = nullptr) {
    testing_support::Launch launch;
    launch.body = body;
    launch.input = input;
    if (stdoutFile != nullptr) {
        launch.stdoutFile = stdoutFile;
    }
    return testing_support::run(folder, launch);
}

// The card's trace of its last run, as cardsim shows it: what the card names
// of the trace file, and the line it kept.
inline std::string cardTrace(const TempFolder& dir) {
    card::TraceRecord record = loadCard(dir).last.trace;
    EXPECT_EQ(record.problem, "");
    if (record.file.empty()) {
        return "";
    }
    return readFile(dir / record.file).substr(0, record.bytes) + record.tail;
}

// From here on no file of the process may grow past 64 KB, as on a disk
// that is full: no card file fits.
inline void noRoomForTheCard() {
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {
        65536, 65536
    };
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

}  // namespace host_test
