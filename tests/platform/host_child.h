// Runs a piece of program code in a child process, in a fresh temporary
// folder, over the host session: the child's standard input comes from a
// text, its standard output and error are captured, and the exit code and
// the card it leaves behind are there to check.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "card/card_file.h"
#include "support/temp_folder.h"

namespace host_test {

struct ChildResult {
    int exitCode = -1;  // -1: ended by a signal
    int signal = 0;
    std::string out;
    std::string err;
};

using testing_support::readFile;
using testing_support::writeFile;

// A test's folder, and the card in it.
struct TempFolder : testing_support::TempFolder {
    void saveCard(const card::CardState& state) const {
        std::string problem;
        card::saveCardFile((path / card::CARD_FILE_NAME).string(), state, problem);
    }
    card::CardState loadCard() const {
        card::CardState state;
        std::string problem;
        card::loadCardFile((path / card::CARD_FILE_NAME).string(), state, problem);
        return state;
    }
};

// `body` runs in the child inside `folder`; it should end the run itself
// (Dos::exit); returning ends the child with 250.
inline ChildResult runChild(const TempFolder& folder, const std::function<void()>& body,
                            const std::string& input = "", const char* stdoutPath = nullptr) {
    writeFile(folder / "child.in", input);
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(folder.path.c_str()) != 0) {
            std::_Exit(251);
        }
        int in = ::open("child.in", O_RDONLY);
        int out = ::open(stdoutPath ? stdoutPath : "child.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open("child.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::unsetenv(
            card::CARD_PATH_VARIABLE);  // the folder's own card, whatever the tests' environment
        body();
        std::_Exit(250);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ChildResult r;
    if (WIFEXITED(status)) {
        r.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        r.signal = WTERMSIG(status);
    }
    r.out = readFile(folder / "child.out");
    r.err = readFile(folder / "child.err");
    return r;
}

}  // namespace host_test
