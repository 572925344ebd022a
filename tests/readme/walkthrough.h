// The README's walk-throughs as the tests run them. A walk-through is a
// section of the README (a heading and what follows it up to the next
// heading) with a fenced block that holds a command: a line that begins
// "$ ". Its blocks run in order in one folder; each command line is run by
// sh, and the lines after it, up to the next command, are what it prints:
// standard output, then standard error. A line "..." stands for any number of
// lines. A line rewritten by carriage returns is compared as it is left on a
// terminal (a bell shows nothing there), and trailing blanks are not compared. A block marked
// `text` is not run.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/child_program.h"
#include "support/temp_folder.h"

namespace readme {

struct Step {
    int line = 0;  // of the command in the README
    std::string command;
    std::vector<std::string> expected;
};

struct WalkThrough {
    std::string title;
    int line = 0;  // of the heading
    std::vector<Step> steps;
    // What makes the section no walk-through that runs as written: output
    // before any command, a command in an indented block (which cannot be
    // marked `text`). Empty when it is sound.
    std::string problem;
};

inline void PrintTo(const WalkThrough& w, std::ostream* os) {
    *os << w.title;
}

inline std::string withoutTrailingBlanks(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t')) {
        --end;
    }
    return std::string(text.substr(0, end));
}

inline std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

// Every section with a command, in the README's order, and every section
// with a command in an indented block (which would not run).
inline std::vector<WalkThrough> findWalkThroughs(std::string_view readme) {
    std::vector<WalkThrough> found;
    WalkThrough section;
    std::string blockProblem;  // of a section, told when it turns out to be a walk-through
    auto close = [&] {
        if (!section.steps.empty() && section.problem.empty()) {
            section.problem = blockProblem;
        }
        if (!section.steps.empty() || !section.problem.empty()) {
            found.push_back(std::move(section));
        }
        section = {};
        blockProblem.clear();
    };
    std::string chapter;
    bool inFence = false;
    bool runBlock = false;
    bool blockHasCommand = false;
    int number = 0;
    for (std::string_view line : splitLines(readme)) {
        ++number;
        const std::string where = "README.md:" + std::to_string(number) + ": ";
        if (line.starts_with("```")) {
            inFence = !inFence;
            runBlock = inFence && withoutTrailingBlanks(line.substr(3)) != "text";
            blockHasCommand = false;
            continue;
        }
        if (!inFence) {
            if (line.starts_with("#")) {
                close();
                const std::size_t level = line.find_first_not_of('#');
                const std::size_t start = line.find_first_not_of("# ");
                const std::string title =
                    start == std::string_view::npos ? "" : std::string(line.substr(start));
                // A section below a chapter is told with the chapter's title.
                if (level <= 2) {
                    chapter = title;
                }
                section.title = level <= 2 || chapter.empty() ? title : chapter + " / " + title;
                section.line = number;
            } else if (line.starts_with("    $ ") && section.problem.empty()) {
                section.problem = where +
                                  "a command in an indented block: fence it (```sh, or "
                                  "```text for a block that is not run)";
            }
            continue;
        }
        if (!runBlock) {
            continue;
        }
        if (line.starts_with("$ ")) {
            section.steps.push_back({number, std::string(line.substr(2)), {}});
            blockHasCommand = true;
        } else if (blockHasCommand) {
            section.steps.back().expected.push_back(withoutTrailingBlanks(line));
        } else if (blockProblem.empty()) {
            blockProblem = where +
                           "output before any command of its block (a block that is "
                           "not run is marked text)";
        }
    }
    close();
    return found;
}

// A line of output as a terminal leaves it: each carriage return takes the
// writing back to the line's start, over what stands there; the bell rings
// and shows nothing.
inline std::string lastState(std::string_view line) {
    std::string shown;
    std::size_t column = 0;
    for (char c : line) {
        if (c == '\r') {
            column = 0;
            continue;
        }
        if (c == '\a') {
            continue;
        }
        if (column < shown.size()) {
            shown[column] = c;
        } else {
            shown.push_back(c);
        }
        ++column;
    }
    return withoutTrailingBlanks(shown);
}

inline std::vector<std::string> outputLines(std::string_view out, std::string_view err) {
    std::vector<std::string> lines;
    for (std::string_view stream : {out, err}) {
        for (std::string_view line : splitLines(stream)) {
            lines.push_back(lastState(line));
        }
    }
    return lines;
}

// Whether `actual` is `expected`, each "..." of it standing for any number
// of lines.
inline bool matches(const std::vector<std::string>& expected,
                    const std::vector<std::string>& actual) {
    // can[j]: expected[0, i) matches actual[0, j).
    std::vector<bool> can(actual.size() + 1, false);
    can[0] = true;
    for (const std::string& e : expected) {
        std::vector<bool> next(actual.size() + 1, false);
        for (std::size_t j = 0; j <= actual.size(); ++j) {
            if (e == "...") {
                next[j] = can[j] || (j > 0 && next[j - 1]);
            } else {
                next[j] = j > 0 && can[j - 1] && actual[j - 1] == e;
            }
        }
        can = std::move(next);
    }
    return can[actual.size()];
}

// `command` run by sh in `folder`, with no input, its output caught in
// files of `scratch` (so that the folder holds only what the commands make).
inline testing_support::Outcome runCommand(const std::filesystem::path& folder,
                                           const std::filesystem::path& scratch,
                                           const std::string& command) {
    testing_support::Launch launch = testing_support::shellLaunch(command);
    launch.outputFolder = scratch;
    return testing_support::run(folder, launch);
}

inline std::string quoted(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += "    | " + line + "\n";
    }
    return text;
}

// Runs the walk-through's commands in order in `folder`: empty when each
// printed what the README says and ended with 0, else what went wrong first.
inline std::string runWalkThrough(const WalkThrough& w, const std::filesystem::path& folder,
                                  const std::filesystem::path& scratch) {
    if (!w.problem.empty()) {
        return w.problem;
    }
    for (const Step& s : w.steps) {
        const testing_support::Outcome r = runCommand(folder, scratch, s.command);
        std::vector<std::string> actual = outputLines(r.out, r.err);
        std::string where = "README.md:" + std::to_string(s.line) + ": $ " + s.command + "\n";
        if (!matches(s.expected, actual)) {
            return where + "  printed:\n" + quoted(actual) + "  where the README says:\n" +
                   quoted(s.expected);
        }
        if (r.exitCode != 0) {
            return where + "  ended with " +
                   (r.exitCode < 0 ? std::string("a signal") : std::to_string(r.exitCode)) +
                   " (a command that shows a failure ends with `; echo \"exit $?\"`)\n";
        }
    }
    return {};
}

}  // namespace readme
