// Runs the real programs for end-to-end tests: each test gets a fresh
// temporary folder (the card file lives in the current directory), and each
// run gets its standard input from a text and hands back its standard
// output, standard error and exit code.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace flash_test {

struct ProgramResult {
    std::string out;
    std::string err;
    int exit = -1;
};

class TempCardDir {
  public:
    TempCardDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zirl-e2e-XXXXXX").string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) != nullptr) {
            path_ = name.data();
        }
    }
    ~TempCardDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempCardDir(const TempCardDir&) = delete;
    TempCardDir& operator=(const TempCardDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

    void writeFile(const std::string& name, const std::string& bytes) const {
        std::ofstream(path_ / name, std::ios::binary) << bytes;
    }
    std::string readFile(const std::string& name) const {
        std::ifstream in(path_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Runs `program` with `args` in this folder; standard input is `input`.
    // With breakAtPrompt, a SIGINT is sent once standard output holds
    // `prompt`, as a user's Ctrl-C at the console would be.
    ProgramResult run(const std::string& program, const std::vector<std::string>& args,
                      const std::string& input = "", const std::string& breakAtPrompt = "") const {
        const std::filesystem::path in = path_ / ".stdin", out = path_ / ".stdout",
                                    err = path_ / ".stderr";
        writeFile(".stdin", input);
        int inPipe[2] = {-1, -1};
        if (!breakAtPrompt.empty() && pipe(inPipe) != 0) {
            return {};
        }
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir(path_.c_str()) != 0) {
                _exit(127);
            }
            int inFd = breakAtPrompt.empty() ? open(in.c_str(), O_RDONLY) : inPipe[0];
            int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(inFd, 0);
            dup2(outFd, 1);
            dup2(errFd, 2);
            if (inPipe[1] >= 0) {
                close(inPipe[1]);
            }
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const std::string& a : args) {
                argv.push_back(const_cast<char*>(a.c_str()));
            }
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        if (!breakAtPrompt.empty()) {
            close(inPipe[0]);
            // Wait for the prompt, then break; bounded so a hang fails the test.
            for (int i = 0;
                 i < 3000 && readFile(".stdout").find(breakAtPrompt) == std::string::npos; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            kill(pid, SIGINT);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (inPipe[1] >= 0) {
            close(inPipe[1]);
        }
        ProgramResult result;
        result.out = readFile(".stdout");
        result.err = readFile(".stderr");
        result.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return result;
    }

  private:
    std::filesystem::path path_;
};

}  // namespace flash_test
