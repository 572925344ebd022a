// make_setup_file N FILE: writes a realistic setup file of N setting
// statements to FILE, for the whole-process benchmarks.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/setup_text.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: make_setup_file STATEMENTS FILE\n", stderr);
        return 2;
    }
    char* end = nullptr;
    unsigned long statements = std::strtoul(argv[1], &end, 10);
    // No digits at all leaves end at argv[1], and trailing characters as in 12x leave it before
    // the terminator. A number too large for strtoul comes back as ULONG_MAX, so the limit rejects
    // it too, and keeps the cast to uint32_t below lossless.
    if (end == argv[1] || *end != '\0' || statements > 100000000ul) {
        std::fputs("make_setup_file: STATEMENTS must be a number up to 100000000\n", stderr);
        return 2;
    }
    std::string text = bench::makeSetupText(uint32_t(statements));
    std::FILE* file = std::fopen(argv[2], "wb");
    if (file == nullptr) {
        std::perror(argv[2]);
        return 1;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose stands first so that the file is closed even after a short write; its result also
    // counts because buffered bytes may fail only then.
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
