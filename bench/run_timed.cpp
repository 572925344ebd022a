// run_timed [--repeat N] [--stdin FILE] [--] PROGRAM [ARGS...]
//
// Runs PROGRAM N times (default 1), each with standard input from FILE (or
// /dev/null) and its output thrown away, and prints one line:
//   seconds=S maxrss_kb=K exit=E
// S is the fastest run's wall time: the other runs differ only by noise from
// the rest of the machine. K is the peak resident memory of the largest run
// (getrusage of the children; this runner starts nothing else). E is the
// exit code of the first run that did not end with 0 (128 + the signal when a
// signal ended it), or 0.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// -1 when the program could not be started.
int runOnce(char** command, const char* stdinPath, double& seconds) {
    double start = now();
    pid_t child = fork();
    if (child < 0) {
        std::perror("run_timed: fork");
        return -1;
    }
    if (child == 0) {
        int in = open(stdinPath, O_RDONLY);
        int out = open("/dev/null", O_WRONLY);
        if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) {
            _exit(126);
        }
        close(in);
        close(out);
        execvp(command[0], command);
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            std::perror("run_timed: waitpid");
            return -1;
        }
    }
    seconds = now() - start;
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return WEXITSTATUS(status);
}

int usage() {
    std::fputs("usage: run_timed [--repeat N] [--stdin FILE] [--] PROGRAM [ARGS...]\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    long repeat = 1;
    const char* stdinPath = "/dev/null";
    int first = 1;
    while (first < argc && argv[first][0] == '-') {
        if (std::strcmp(argv[first], "--") == 0) {
            ++first;
            break;
        }
        if (first + 1 >= argc) {
            return usage();
        }
        if (std::strcmp(argv[first], "--repeat") == 0) {
            char* end = nullptr;
            repeat = std::strtol(argv[first + 1], &end, 10);
            if (*end != '\0' || repeat < 1 || repeat > 1000) {
                return usage();
            }
        } else if (std::strcmp(argv[first], "--stdin") == 0) {
            stdinPath = argv[first + 1];
        } else {
            return usage();
        }
        first += 2;
    }
    if (first >= argc) {
        return usage();
    }

    double best = 0;
    int exitCode = 0;
    for (long i = 0; i < repeat; ++i) {
        double seconds = 0;
        int code = runOnce(&argv[first], stdinPath, seconds);
        if (code < 0) {
            return 1;
        }
        if (i == 0 || seconds < best) {
            best = seconds;
        }
        if (exitCode == 0) {
            exitCode = code;
        }
    }
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    std::printf("seconds=%.6f maxrss_kb=%ld exit=%d\n", best, usage.ru_maxrss, exitCode);
    return 0;
}
