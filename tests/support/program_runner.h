// Plain runs of the real programs for end-to-end tests, over the tests'
// child-run API: each test gets a fresh temporary folder (the card file lives
// in the current directory), and each run gets its standard input from a
// text and hands back the outcome.
#pragma once

#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/child_program.h"
#include "support/program_build.h"
#include "support/temp_folder.h"

namespace testing_support {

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
    Outcome run(const std::string& program, const std::vector<std::string>& args,
                const std::string& input = "", const std::string& breakAtPrompt = "") const {
        Launch launch = launchOf(program, args);
        launch.input = input;
        launch.keepInputOpen = !breakAtPrompt.empty();
        Child child(folder_, onBuild(*build_, launch));
        if (!breakAtPrompt.empty()) {
            child.waitForOutput(breakAtPrompt);
            child.signal(SIGINT);
        }
        return child.wait();
    }

  private:
    const ProgramBuild* build_ = &HOST_BUILD;
    TempFolder folder_;
};

}  // namespace testing_support
