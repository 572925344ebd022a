// The README's walk-throughs, run as a user types them: each in a fresh
// folder that holds a copy of examples/, with the installed programs first
// on PATH and the card's DOS executables at $Q24_DOS. A README that drifts
// from the programs fails here. A section that gains a command becomes a
// walk-through of its own, and a test, without a change here.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <set>

#include "walkthrough.h"

namespace {

using readme::WalkThrough;
using testing_support::TempFolder;

const std::filesystem::path SOURCE = SOURCE_DIR;
const std::filesystem::path INSTALLED = INSTALLED_PROGRAMS;
const std::filesystem::path DOS = DOS_PROGRAMS;

std::vector<WalkThrough> readmeWalkThroughs() {
    return readme::findWalkThroughs(testing_support::readFile(SOURCE / "README.md"));
}

// The commands see the installed programs first, the DOS executables at
// $Q24_DOS, and the card of their own folder.
void setCommandEnvironment() {
    static const bool set = [] {
        const char* path = ::getenv("PATH");
        const std::string programs = INSTALLED.string() + ":" + (path != nullptr ? path : "");
        ::setenv("PATH", programs.c_str(), 1);
        ::setenv("Q24_DOS", DOS.c_str(), 1);
        ::unsetenv("Q24_CARD");
        return true;
    }();
    (void)set;
}

std::string runInFreshFolder(const WalkThrough& w) {
    setCommandEnvironment();
    TempFolder folder;
    TempFolder scratch;
    std::filesystem::copy(SOURCE / "examples", folder / "examples",
                          std::filesystem::copy_options::recursive);
    return readme::runWalkThrough(w, folder.path, scratch.path);
}

bool programsInstalled() {
    return std::filesystem::exists(INSTALLED / "brendax");
}
constexpr const char* NOT_INSTALLED =
    "the programs are not installed for the walk-throughs: ctest installs them first "
    "(the test readme_install)";

// ---- the rules, over small READMEs whose commands are the shell's own

std::string runReadme(std::string_view text) {
    std::vector<WalkThrough> found = readme::findWalkThroughs(text);
    std::string result;
    for (const WalkThrough& w : found) {
        result += runInFreshFolder(w);
    }
    return found.empty() ? "no walk-through" : result;
}

TEST(WalkThroughRules, WhatCountsAndHowOutputCompares) {
    struct Case {
        const char* name;
        std::string_view readme;
        std::string_view fault;  // a piece of what runWalkThrough tells; empty: it runs clean
    } const cases[] = {
        {"lines, an elision, the last state of a rewritten line, trailing blanks",
         "# A\n```sh\n"
         "$ printf 'a\\nb\\nc\\n'\na\n...\nc\n"
         "$ printf 'x\\rabc\\rY\\n'; printf '\\aerr  \\n' >&2\nYbc\nerr   \n"
         "$ printf 'no line end'\nno line end\n"
         "$ true\n...\n"
         "```\n",
         ""},
        {"one folder for the blocks of a section, holding examples/",
         "## B\n```\n$ echo hi > note\n```\nprose\n```sh\n$ cat note; ls examples | head -1\nhi\n"
         "full.setup\n```\n",
         ""},
        {"a text block is not run, a section without a command is none",
         "# C\n```text\n$ false\n```\n# D\n```sh\nsome code\n```\n# E\n```sh\n$ true\n```\n", ""},
        {"a changed line", "# A\n```sh\n$ printf 'a\\nb\\n'\na\nB\n```\n",
         "README.md:3: $ printf 'a\\nb\\n'\n  printed:\n    | a\n    | b\n"},
        {"a line more", "# A\n```sh\n$ printf 'a\\nb\\n'\na\n```\n", "printed:"},
        {"an elision covers lines, not a line that is missing",
         "# A\n```sh\n$ printf 'a\\nb\\n'\na\n...\nb\nc\n```\n", "printed:"},
        {"standard error after standard output",
         "# A\n```sh\n$ echo err >&2; echo out\nerr\nout\n```\n", "printed:"},
        {"a command that fails", "# A\n```sh\n$ exit 3\n```\n", "ended with 3"},
        {"output before a command", "# A\n```sh\n$ true\n```\n```\nstray\n```\n",
         "README.md:6: output before any command"},
        {"an indented command", "# A\n\n    $ true\n", "README.md:3: a command in an indented"},
        {"the commands of later sections do not run after a fault",
         "# A\n```sh\n$ exit 1\n```\n# B\n```sh\n$ true\n```\n", "ended with 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string result = runReadme(c.readme);
        if (c.fault.empty()) {
            EXPECT_EQ(result, "");
        } else {
            EXPECT_NE(result.find(c.fault), std::string::npos) << result;
        }
    }
}

// The test of the test: the README itself with one output line changed.
TEST(WalkThroughRules, TheReadmeWithOneChangedOutputLineFails) {
    if (!programsInstalled()) {
        FAIL() << NOT_INSTALLED;
    }
    std::vector<WalkThrough> found = readmeWalkThroughs();
    ASSERT_FALSE(found.empty());
    for (WalkThrough& w : found) {
        for (readme::Step& s : w.steps) {
            for (std::string& line : s.expected) {
                if (line != "...") {
                    line += " (changed)";
                    std::string result = runInFreshFolder(w);
                    EXPECT_NE(result.find("README.md:" + std::to_string(s.line) + ": "),
                              std::string::npos)
                        << result;
                    return;
                }
            }
        }
    }
    FAIL() << "no walk-through of the README shows any output";
}

// ---- the README's own walk-throughs, one test each

class Readme : public testing::TestWithParam<WalkThrough> {};

TEST_P(Readme, WalkThroughRunsAsWritten) {
    const WalkThrough& w = GetParam();
    if (!programsInstalled()) {
        FAIL() << NOT_INSTALLED;
    }
    bool needsDos = false;
    for (const readme::Step& s : w.steps) {
        needsDos = needsDos || s.command.find("$Q24_DOS") != std::string::npos;
    }
    if (needsDos && !std::filesystem::exists(DOS / "BRENDAX.EXE")) {
        GTEST_SKIP() << "the card's build is not in " << DOS.string()
                     << ": make it first with cmake --preset dos && cmake --build --preset dos";
    }
    EXPECT_EQ(runInFreshFolder(w), "")
        << "in the walk-through \"" << w.title << "\" (README.md:" << w.line << ")";
}

// Test names from the section titles: "ZIRL, the flash BIOS writer / Walk-through
// on the simulated card" -> ZIRL_the_flash_BIOS_writer_Walk_through_on_the_...
std::vector<std::string> testNames(const std::vector<WalkThrough>& found) {
    std::vector<std::string> names;
    std::set<std::string> taken;
    for (const WalkThrough& w : found) {
        std::string name;
        for (char c : w.title) {
            if (std::isalnum(static_cast<unsigned char>(c))) {
                name += c;
            } else if (!name.empty() && name.back() != '_') {
                name += '_';
            }
        }
        while (!name.empty() && name.back() == '_') {
            name.pop_back();
        }
        std::string unique = name.empty() ? "section" : name;
        for (int n = 2; !taken.insert(unique).second; ++n) {
            unique = name + "_" + std::to_string(n);
        }
        names.push_back(unique);
    }
    return names;
}

INSTANTIATE_TEST_SUITE_P(Sections, Readme, testing::ValuesIn(readmeWalkThroughs()),
                         [](const testing::TestParamInfo<WalkThrough>& param) {
                             return testNames(readmeWalkThroughs())[param.index];
                         });

// The walk-throughs that the README has had, each found as one: a section
// that loses its commands (an indented block, a missing fence) would
// otherwise drop out of the test without a word.
TEST(ReadmeWalkThroughs, EachProgramHasOne) {
    std::vector<WalkThrough> found = readmeWalkThroughs();
    for (std::string_view program : {"BRENDAX", "ZIRL", "Q24ROM", "cardsim", "cardrun"}) {
        bool has = false;
        for (const WalkThrough& w : found) {
            has = has || w.title.find(program) != std::string::npos;
        }
        EXPECT_TRUE(has) << "no walk-through in the section of " << program;
    }
}

}  // namespace
