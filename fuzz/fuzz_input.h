// Cutting a fuzz input into the parts a program run takes: the argument
// words, the console lines and a file's bytes, separated by 00h bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fuzzing {

// The text up to the next 00h byte (or the end), which is then consumed.
inline std::string_view takePart(std::string_view& rest) {
    std::size_t end = rest.find('\0');
    std::string_view part = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    return part;
}

// One entry per line feed-separated line; a last line without its line feed counts.
inline std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        lines.emplace_back(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

inline bool endsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace fuzzing
