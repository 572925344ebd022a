// The tests' one way to run a child process: a real program (or a piece of
// program code, for the platform's tests) in a test's own folder, with the
// console as a pipe the test types into and can leave open, variables added
// to its environment, standard output and error captured, signals at chosen
// moments or at named stopping points of its system calls (traced), a
// file-size limit (a full disk), and a run as an unprivileged user so that
// file permissions hold even when the tests run as root. The outcome holds
// both streams, the exit code and the signal that ended the child.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "support/temp_folder.h"

namespace testing_support {

// The user a child drops to when the tests run as root.
constexpr uid_t NOBODY = 65534;

struct Launch {
    std::string program;
    std::vector<std::string> args;
    std::string input;           // typed at the console, then the console ends
    bool keepInputOpen = false;  // the console stays open after `input`
    bool asNobody = false;
    rlim_t fileSizeLimit = RLIM_INFINITY;
    // Standard output is a pipe of the smallest size that the test does not
    // read until the child has ended: the child blocks once it is full.
    bool holdOutput = false;
    // The child stops before its program starts, for traceReads.
    bool traced = false;
    // A standard stream (1 or 2) that the program starts without, as with
    // the shell's `>&-`; -1 for none.
    int closedStream = -1;
    // Names the files that catch standard output and error, so that
    // several children can run in one folder at once.
    std::string tag = "child";
    // The folder of those files when it is not the child's own (so that the
    // child's folder holds only what it makes).
    std::filesystem::path outputFolder;
    // A file that standard output goes to in place of the catching one
    // (/dev/full: a console that cannot be written).
    std::filesystem::path stdoutFile;
    // NAME=VALUE pairs added to the child's environment.
    std::vector<std::pair<std::string, std::string>> environment;
    // Program code run in the child in place of `program`; it should end the
    // run itself, and returning ends the child with 250.
    std::function<void()> body;
};

// A launch of `program` with `args`, its output caught under `tag`.
inline Launch launchOf(const std::string& program, const std::vector<std::string>& args,
                       const std::string& tag = "child") {
    Launch launch;
    launch.program = program;
    launch.args = args;
    launch.tag = tag;
    return launch;
}

// A launch of `command` in sh.
inline Launch shellLaunch(const std::string& command) {
    return launchOf("/bin/sh", {"-c", command});
}

// One system call of a traced child, at its entry or at its return.
struct SystemCall {
    pid_t pid = -1;
    bool entry = true;
    long number = -1;
    uint64_t args[6] = {};
    int64_t result = 0;  // at the return
};

// What a stopping point does with the child it stopped.
enum class AtStop { Go, Kill };

// Where a child dropped to `nobody` finds the programs: a program (or a file
// it is given by absolute path, such as cardrun's executable) that nobody
// cannot reach, because a folder above it is closed to others (a checkout
// in root's home folder, mode 700), is copied once per test process into a
// folder of /tmp open to everyone, removed when the process ends.
class NobodysCopies {
  public:
    static NobodysCopies& instance() {
        static NobodysCopies copies;
        return copies;
    }

    // `path`, or its copy where nobody cannot reach it. A path that names
    // no regular file stays as it is.
    std::string reachable(const std::string& path, bool run) {
        struct stat st {};
        if (path.empty() || path[0] != '/' || ::stat(path.c_str(), &st) != 0 ||
            !S_ISREG(st.st_mode) || othersReach(path, run)) {
            return path;
        }
        for (const auto& [from, to] : copies_) {
            if (from == path) {
                return to;
            }
        }
        if (folder_.empty()) {
            char pattern[] = "/tmp/q24-programs-XXXXXX";
            if (::mkdtemp(pattern) == nullptr) {
                return path;
            }
            folder_ = pattern;
            ::chmod(folder_.c_str(), 0755);
        }
        // A folder of its own for each copy keeps the program's own name.
        std::filesystem::path to = std::filesystem::path(folder_) / std::to_string(copies_.size()) /
                                   std::filesystem::path(path).filename();
        std::error_code failed;
        std::filesystem::create_directory(to.parent_path(), failed);
        ::chmod(to.parent_path().c_str(), 0755);
        std::filesystem::copy_file(path, to, std::filesystem::copy_options::overwrite_existing,
                                   failed);
        ::chmod(to.c_str(), 0755);
        copies_.emplace_back(path, to.string());
        return to.string();
    }

    ~NobodysCopies() {
        if (!folder_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }

  private:
    NobodysCopies() = default;

    // Every folder above `path` searchable by others, the file readable by
    // them (and, to be run, executable).
    static bool othersReach(const std::filesystem::path& path, bool run) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || (st.st_mode & S_IROTH) == 0 ||
            (run && (st.st_mode & S_IXOTH) == 0)) {
            return false;
        }
        for (std::filesystem::path p = path.parent_path(); !p.empty(); p = p.parent_path()) {
            if (::stat(p.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) {
                return false;
            }
            if (p == p.root_path()) {
                break;
            }
        }
        return true;
    }

    std::string folder_;
    std::vector<std::pair<std::string, std::string>> copies_;
};

// `launch` as a child dropped to nobody can start it: its program and the
// files it names by absolute path where nobody reaches them.
inline Launch reachableByNobody(Launch launch) {
    if (!launch.asNobody || ::geteuid() != 0) {
        return launch;
    }
    NobodysCopies& copies = NobodysCopies::instance();
    launch.program = copies.reachable(launch.program, true);
    for (std::string& arg : launch.args) {
        arg = copies.reachable(arg, false);
    }
    return launch;
}

struct Outcome {
    int exitCode = -1;  // -1 when a signal ended the child
    int signal = 0;
    std::string out;
    std::string err;
};

class Child {
  public:
    Child(const TempFolder& folder, const Launch& launch) : Child(folder.path, launch) {}
    Child(const std::filesystem::path& folder, const Launch& asGiven)
        : folder_(folder),
          out_(!asGiven.stdoutFile.empty()
                   ? asGiven.stdoutFile
                   : (asGiven.outputFolder.empty() ? folder : asGiven.outputFolder) /
                         (asGiven.tag + ".out")),
          err_((asGiven.outputFolder.empty() ? folder : asGiven.outputFolder) /
               (asGiven.tag + ".err")) {
        const Launch launch = reachableByNobody(asGiven);
        ownOutput_ = launch.stdoutFile.empty();
        int console[2];
        if (::pipe(console) != 0) {
            return;
        }
        int held[2] = {-1, -1};
        if (launch.holdOutput && ::pipe(held) == 0) {
            ::fcntl(held[0], F_SETPIPE_SZ, 4096);
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(console[1]);
            if (held[0] >= 0) {
                ::close(held[0]);
            }
            startProgram(launch, console[0], held[1]);
        }
        ::close(console[0]);
        if (held[1] >= 0) {
            ::close(held[1]);
            heldOutput_ = held[0];
        }
        input_ = console[1];
        type(launch.input);
        if (!launch.keepInputOpen) {
            endInput();
        }
    }
    ~Child() {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            wait();
        }
        endInput();
        if (heldOutput_ >= 0) {
            ::close(heldOutput_);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }

    void type(std::string_view text) {
        while (!text.empty() && input_ >= 0) {
            ssize_t n = ::write(input_, text.data(), text.size());
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return;  // the child no longer reads its console
            }
            text.remove_prefix(std::size_t(n));
        }
    }

    void endInput() {
        if (input_ >= 0) {
            ::close(input_);
            input_ = -1;
        }
    }

    // True once standard output holds `text`; false when the child ends
    // first or nothing comes within a generous bound (a hang fails the test).
    bool waitForOutput(std::string_view text) {
        for (int i = 0; i < 6000; ++i) {
            if (readFile(out_).find(text) != std::string::npos) {
                return true;
            }
            if (hasEnded()) {
                return readFile(out_).find(text) != std::string::npos;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // True once the child has read everything typed so far.
    bool waitForInputTaken() {
        for (int i = 0; i < 6000; ++i) {
            int pending = 0;
            if (input_ < 0 || ::ioctl(input_, FIONREAD, &pending) != 0 || pending == 0) {
                return true;
            }
            if (hasEnded()) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // True once the child waits in one of the system calls `numbers` (as
    // /proc tells of it: a named stopping point that needs no trace); false
    // when it ends first or never gets there within a generous bound.
    bool waitInSystemCall(std::initializer_list<long> numbers) {
        const std::filesystem::path call =
            std::filesystem::path("/proc") / std::to_string(pid_) / "syscall";
        for (int i = 0; i < 6000; ++i) {
            const std::string now = readFile(call);
            char* end = nullptr;
            const long number = std::strtol(now.c_str(), &end, 10);
            if (end != now.c_str()) {
                for (long n : numbers) {
                    if (n == number) {
                        return true;
                    }
                }
            }
            if (hasEnded()) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    void signal(int sig) { ::kill(pid_, sig); }

    // Runs a child started with `traced` to its end, showing `atCall` every
    // system call at its entry and at its return; a stopping point that
    // answers Kill ends the child there with SIGKILL, before the call when
    // at its entry, after it when at its return.
    Outcome trace(const std::function<AtStop(const SystemCall&)>& atCall) {
        int status = 0;
        ::waitpid(pid_, &status, 0);  // stopped before its exec
        ::ptrace(PTRACE_SETOPTIONS, pid_, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
        int deliver = 0;
        for (;;) {
            ::ptrace(PTRACE_SYSCALL, pid_, nullptr, reinterpret_cast<void*>(intptr_t(deliver)));
            deliver = 0;
            if (::waitpid(pid_, &status, 0) < 0 || WIFEXITED(status) || WIFSIGNALED(status)) {
                break;
            }
            const int stop = WSTOPSIG(status);
            if (stop == (SIGTRAP | 0x80)) {
                struct __ptrace_syscall_info info {};
                ::ptrace(PTRACE_GET_SYSCALL_INFO, pid_, reinterpret_cast<void*>(sizeof info),
                         &info);
                SystemCall call;
                call.pid = pid_;
                if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
                    call.number = long(info.entry.nr);
                    for (int i = 0; i < 6; ++i) {
                        call.args[i] = info.entry.args[i];
                    }
                    lastCall_ = call;
                } else if (info.op == PTRACE_SYSCALL_INFO_EXIT) {
                    call = lastCall_;
                    call.entry = false;
                    call.result = info.exit.rval;
                } else {
                    continue;
                }
                if (atCall(call) == AtStop::Kill) {
                    ::kill(pid_, SIGKILL);
                    while (::waitpid(pid_, &status, 0) >= 0 && !WIFEXITED(status) &&
                           !WIFSIGNALED(status)) {
                    }
                    break;
                }
            } else if (stop != SIGTRAP) {
                deliver = stop;  // the exec's own SIGTRAP is the tracer's, the rest the child's
            }
        }
        status_ = status;
        ended_ = true;
        return wait();
    }

    // `trace`, calling `beforeRead` with the file descriptor of every
    // read(2) before the read happens.
    Outcome traceReads(const std::function<void(pid_t, int)>& beforeRead) {
        return trace([&](const SystemCall& call) {
            if (call.entry && call.number == SYS_read) {
                beforeRead(call.pid, int(call.args[0]));
            }
            return AtStop::Go;
        });
    }

    Outcome wait() {
        Outcome o;
        if (!ended_) {
            while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
            }
            ended_ = true;
        }
        if (WIFEXITED(status_)) {
            o.exitCode = WEXITSTATUS(status_);
        } else if (WIFSIGNALED(status_)) {
            o.signal = WTERMSIG(status_);
        }
        o.out = heldOutput_ >= 0 ? drainHeldOutput() : ownOutput_ ? readFile(out_) : "";
        o.err = readFile(err_);
        return o;
    }

  private:
    bool hasEnded() {
        if (!ended_ && ::waitpid(pid_, &status_, WNOHANG) == pid_) {
            ended_ = true;
        }
        return ended_;
    }

    std::string drainHeldOutput() {
        std::string out;
        char block[4096];
        ssize_t n;
        while ((n = ::read(heldOutput_, block, sizeof block)) > 0) {
            out.append(block, std::size_t(n));
        }
        return out;
    }

    [[noreturn]] void startProgram(const Launch& launch, int console, int heldOutput) {
        if (::chdir(folder_.c_str()) != 0) {
            ::_exit(126);
        }
        int out =
            heldOutput >= 0 ? heldOutput : ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        int err = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        ::dup2(console, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (launch.closedStream >= 0) {
            ::close(launch.closedStream);
        }
        if (launch.fileSizeLimit != RLIM_INFINITY) {
            // A write past the limit then fails with EFBIG, as on a full disk,
            // instead of ending the process with SIGXFSZ.
            ::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit {
                launch.fileSizeLimit, launch.fileSizeLimit
            };
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        // The folder's own card unless the launch names one (in `environment`),
        // whatever the tests' own environment holds.
        ::unsetenv("Q24_CARD");
        if (launch.traced) {
            ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
            ::raise(SIGSTOP);
        }
        if (launch.asNobody && ::geteuid() == 0) {
            if (::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0) {
                ::_exit(126);
            }
        }
        for (const auto& [name, value] : launch.environment) {
            ::setenv(name.c_str(), value.c_str(), 1);
        }
        if (launch.body) {
            launch.body();
            std::_Exit(250);
        }
        std::vector<char*> argv{const_cast<char*>(launch.program.c_str())};
        for (const std::string& a : launch.args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(launch.program.c_str(), argv.data());
        ::_exit(127);
    }

    std::filesystem::path folder_;
    std::filesystem::path out_;
    std::filesystem::path err_;
    SystemCall lastCall_;
    bool ownOutput_ = true;
    pid_t pid_ = -1;
    int input_ = -1;
    int heldOutput_ = -1;
    int status_ = 0;
    bool ended_ = false;
};

inline Outcome run(const std::filesystem::path& folder, const Launch& launch) {
    Child child(folder, launch);
    return child.wait();
}
inline Outcome run(const TempFolder& folder, const Launch& launch) {
    Child child(folder, launch);
    return child.wait();
}

// A folder that an unprivileged child can work in too.
inline void openToEveryone(const TempFolder& folder) {
    ::chmod(folder.path.c_str(), 0777);
}

}  // namespace testing_support
