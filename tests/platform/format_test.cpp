// The programs' formatter against the host's snprintf, for every conversion
// and value class the programs' texts use, and its bound on the output.
#include "platform/format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A buffer size that cuts most of the texts below; out of the compiler's
// sight, which would otherwise warn of the cut it is meant to make.
volatile std::size_t cutSize = 6;

// Both formatters on the same format and arguments: the same text and the
// same length, into a roomy buffer and into one that cuts the text.
#define EXPECT_LIKE_SNPRINTF(format, ...)                                        \
    do {                                                                         \
        char ours[128];                                                          \
        char theirs[128];                                                        \
        int n = platform::formatText(ours, sizeof ours, format, __VA_ARGS__);    \
        int m = std::snprintf(theirs, sizeof theirs, format, __VA_ARGS__);       \
        EXPECT_EQ(std::string(ours), std::string(theirs)) << format;             \
        EXPECT_EQ(n, m) << format;                                               \
        n = platform::formatText(ours, cutSize, format, __VA_ARGS__);            \
        m = std::snprintf(theirs, cutSize, format, __VA_ARGS__);                 \
        EXPECT_EQ(std::string(ours), std::string(theirs)) << format << " (cut)"; \
        EXPECT_EQ(n, m) << format << " (cut)";                                   \
    } while (0)

TEST(FormatText, UnsignedNumbersAsSnprintfWritesThem) {
    for (unsigned v : {0u, 1u, 9u, 10u, 255u, 4096u, 65535u, 65536u, UINT_MAX}) {
        SCOPED_TRACE(v);
        EXPECT_LIKE_SNPRINTF("%u", v);
        EXPECT_LIKE_SNPRINTF("%X", v);
        EXPECT_LIKE_SNPRINTF("%04X", v);
        EXPECT_LIKE_SNPRINTF("%8u", v);
        EXPECT_LIKE_SNPRINTF("Warning: truncated to %u bytes.", v);
    }
    for (unsigned long v :
         {0ul, 1ul, 255ul, 256ul, 0x3BCul, 0xFFFFul, 0x10000ul, 4294967295ul, ULONG_MAX}) {
        SCOPED_TRACE(v);
        EXPECT_LIKE_SNPRINTF("%lu", v);
        EXPECT_LIKE_SNPRINTF("%lX", v);
        EXPECT_LIKE_SNPRINTF("Invalid LPT port address: 0x%04lX.", v);
        EXPECT_LIKE_SNPRINTF("%010lu|", v);
    }
}

TEST(FormatText, TextCharactersAndPercent) {
    EXPECT_LIKE_SNPRINTF("\n\aThis ROMBIOS (revision %u.%u%c) doesn't support setup.\n", 1u, 2u,
                         'a' + 3);
    EXPECT_LIKE_SNPRINTF("[%s]", "");
    EXPECT_LIKE_SNPRINTF("[%s] and [%s]", "a file name", "%s %u %%");
    EXPECT_LIKE_SNPRINTF("[%12s]", "right");
    EXPECT_LIKE_SNPRINTF("[%3c]", 'x');
    EXPECT_LIKE_SNPRINTF("100%% of %u", 7u);
    EXPECT_LIKE_SNPRINTF("%c%c%c", 'a', '\t', 0x7F);
}

TEST(FormatText, NothingPastTheBuffer) {
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    // Size 0 writes nothing, not even the terminator.
    EXPECT_EQ(platform::formatText(buffer, 0, "%u", 12345u), 5);
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(platform::formatText(buffer, 1, "%s", "abc"), 3);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], '#');
    EXPECT_EQ(platform::formatText(buffer, 4, "%0100u", 1u), 100);
    EXPECT_EQ(std::string(buffer), "000");
    EXPECT_EQ(buffer[4], '#');
}

}  // namespace
