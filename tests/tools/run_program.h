// The tools' tests over the tests' child-run API: a program run in a folder
// with the given words.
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
using testing_support::launchOf;
using testing_support::readFile;
using testing_support::TempFolder;
using testing_support::writeFile;

inline Ran run(const std::string& program, const std::vector<std::string>& words,
               const TempFolder& folder) {
    return testing_support::run(folder, launchOf(program, words, "run"));
}

}  // namespace tools_test
