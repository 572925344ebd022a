// Runs a program in a folder with the given words, and captures what it
// writes and its exit code.
#pragma once

#include <string>
#include <vector>

#include "support/child_program.h"
#include "support/program_build.h"
#include "support/temp_folder.h"

namespace tools_test {

using Ran = testing_support::Outcome;
using testing_support::Child;
using testing_support::Launch;
using testing_support::readFile;
using testing_support::TempFolder;
using testing_support::writeFile;

inline Launch launchOf(const std::string& program, const std::vector<std::string>& words,
                       const std::string& tag = "run") {
    Launch launch;
    launch.program = program;
    launch.args = words;
    launch.tag = tag;
    return launch;
}

inline Ran run(const std::string& program, const std::vector<std::string>& words,
               const TempFolder& folder) {
    return testing_support::run(folder, launchOf(program, words));
}

}  // namespace tools_test
