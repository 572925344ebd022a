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
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "card/card_file.h"

namespace host_test {

struct ChildResult {
    int exitCode = -1;  // -1: ended by a signal
    int signal = 0;
    std::string out;
    std::string err;
};

inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void writeFile(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream f(p, std::ios::binary);
    f << bytes;
}

// A fresh folder for one test, removed with everything in it afterwards.
struct TempFolder {
    std::filesystem::path path;
    TempFolder() {
        char pattern[] = "/tmp/q24-host-XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
    std::filesystem::path operator/(const std::string& name) const { return path / name; }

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
