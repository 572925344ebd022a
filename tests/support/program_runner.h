// Plain runs of the real programs for end-to-end tests: each test gets a
// fresh temporary folder (the card file lives in the current directory), and
// each run gets its standard input from a text and hands back its standard
// output, standard error and exit code.
#pragma once

#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/child_program.h"
#include "support/program_build.h"
#include "support/temp_folder.h"

namespace testing_support {

struct ProgramResult {
    std::string out;
    std::string err;
    int exit = -1;  // 128 + the signal's number when a signal ended the program
};

class TempCardDir {
  public:
    TempCardDir() = default;
    // BRENDAX and ZIRL run here as `build` runs them.
    explicit TempCardDir(const ProgramBuild& build) : build_(&build) {}

    const std::filesystem::path& path() const { return folder_.path; }

    void writeFile(const std::string& name, const std::string& bytes) const {
        testing_support::writeFile(folder_ / name, bytes);
    }
    std::string readFile(const std::string& name) const {
        return testing_support::readFile(folder_ / name);
    }

    // Runs `program` with `args` in this folder; standard input is `input`.
    // With breakAtPrompt, a SIGINT is sent once standard output holds
    // `prompt`, as a user's Ctrl-C at the console would be.
    ProgramResult run(const std::string& program, const std::vector<std::string>& args,
                      const std::string& input = "", const std::string& breakAtPrompt = "") const {
        Launch launch;
        launch.program = program;
        launch.args = args;
        launch.input = input;
        launch.keepInputOpen = !breakAtPrompt.empty();
        Child child(folder_, onBuild(*build_, launch));
        if (!breakAtPrompt.empty()) {
            child.waitForOutput(breakAtPrompt);
            child.signal(SIGINT);
        }
        Outcome outcome = child.wait();
        return ProgramResult{outcome.out, outcome.err,
                             outcome.signal != 0 ? 128 + outcome.signal : outcome.exitCode};
    }

  private:
    const ProgramBuild* build_ = &HOST_BUILD;
    TempFolder folder_;
};

}  // namespace testing_support
