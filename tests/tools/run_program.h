// Runs a program in a folder with the given words, and captures what it
// writes and its exit code.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace tools_test {

struct Ran {
    int exitCode = -1;
    std::string out;
    std::string err;
};

using testing_support::readFile;
using testing_support::TempFolder;
using testing_support::writeFile;

// Starts `program` with `words` in `folder`; returns its pid. Output goes to
// files named after `tag` in the folder.
inline pid_t start(const std::string& program, const std::vector<std::string>& words,
                   const TempFolder& folder, const std::string& tag = "run") {
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(folder.path.c_str()) != 0) {
            _exit(126);
        }
        int out = ::open((tag + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open((tag + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& w : words) {
            argv.push_back(const_cast<char*>(w.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

inline Ran finish(pid_t pid, const TempFolder& folder, const std::string& tag = "run") {
    int status = 0;
    ::waitpid(pid, &status, 0);
    Ran r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readFile(folder / (tag + ".out"));
    r.err = readFile(folder / (tag + ".err"));
    std::filesystem::remove(folder / (tag + ".out"));
    std::filesystem::remove(folder / (tag + ".err"));
    return r;
}

inline Ran run(const std::string& program, const std::vector<std::string>& words,
               const TempFolder& folder) {
    return finish(start(program, words, folder), folder);
}

}  // namespace tools_test
