// DOS's text rules that every implementation of the DOS interface shares:
// the text filter against a plain model of it at every length and place of
// its marks, the text reader over reads of every size, and the line reader
// over input that comes in parts of every size.
#include "platform/dos_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using platform::LineInput;
using platform::LineStep;

// The rule itself: carriage returns dropped, the text cut at a Ctrl-Z.
std::string modelText(const std::string& raw, bool& ended) {
    std::string text;
    for (char c : raw) {
        if (c == '\x1a') {
            ended = true;
            break;
        }
        if (c != '\r') {
            text.push_back(c);
        }
    }
    return text;
}

std::string filtered(std::string raw, bool& ended) {
    std::size_t kept = platform::filterDosText(raw.data(), raw.size(), ended);
    return raw.substr(0, kept);
}

// Texts of every length past the filter's run of four 16-byte blocks, with
// CRs (alone, in runs, before an LF) and a Ctrl-Z at every place, behind
// leaders of several lengths.
TEST(DosText, FilterMatchesTheRuleAtEveryPlaceOfItsMarks) {
    const std::string marks[] = {"\r", "\r\n", "\r\r\r", "\x1a", "\r\x1a", "\x1a\r"};
    for (std::size_t length = 0; length <= 72; ++length) {
        std::string base;
        for (std::size_t i = 0; i < length; ++i) {
            base.push_back(char('a' + i % 26));
        }
        for (const std::string& mark : marks) {
            for (std::size_t at = 0; at <= length; ++at) {
                for (std::size_t second : {std::size_t(0), length / 2, length}) {
                    std::string raw = base.substr(0, second) + "\r" + base.substr(second);
                    raw = raw.substr(0, at) + mark + raw.substr(at);
                    for (std::size_t start : {0, 1, 3, 7}) {
                        bool modelEnded = false;
                        bool ended = false;
                        std::string text = filtered(std::string(start, '.') + raw, ended);
                        std::string want = modelText(std::string(start, '.') + raw, modelEnded);
                        ASSERT_EQ(text, want) << testing::PrintToString(raw) << " start " << start;
                        ASSERT_EQ(ended, modelEnded) << testing::PrintToString(raw);
                    }
                }
            }
        }
    }
}

// After every count of carriage returns dropped (the distance that the
// characters move down), text of every length with a mark at every place.
TEST(DosText, FilterMovesTextDownByEveryDistance) {
    for (std::size_t dropped = 0; dropped <= 40; ++dropped) {
        std::string leader;
        for (std::size_t i = 0; i < dropped; ++i) {
            leader += i % 2 == 0 ? "\r" : "x\r";
        }
        for (std::size_t length = 0; length <= 40; ++length) {
            const std::string base = std::string(length, 'b');
            for (const char* mark : {"\r", "\x1a", "\r\n"}) {
                for (std::size_t at = 0; at <= length; ++at) {
                    const std::string raw = leader + base.substr(0, at) + mark + base.substr(at);
                    bool modelEnded = false;
                    bool ended = false;
                    ASSERT_EQ(filtered(raw, ended), modelText(raw, modelEnded))
                        << testing::PrintToString(raw);
                    ASSERT_EQ(ended, modelEnded) << testing::PrintToString(raw);
                }
            }
        }
    }
}

// Long CR LF text, where the characters move down by more than a block, and
// bytes of every value: only 0Dh and 1Ah are marks.
TEST(DosText, FilterKeepsEveryOtherByteOfLongText) {
    std::string raw;
    uint32_t seed = 7;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 1103515245u + 12345u;
        char c = char(seed >> 16);
        raw.push_back(c == '\x1a' ? 'z' : c);
        if (seed % 23 == 0) {
            raw += "\r\n";
        }
    }
    raw += "\x1a tail \r\n";
    bool modelEnded = false;
    bool ended = false;
    EXPECT_EQ(filtered(raw, ended), modelText(raw, modelEnded));
    EXPECT_TRUE(ended);
}

struct RawFile {
    std::string bytes;
    std::size_t position = 0;
    std::size_t part;  // the most one read gives
    int readsAfterEnd = 0;
};

std::size_t readPart(void* file, char* to, std::size_t room) {
    RawFile& f = *static_cast<RawFile*>(file);
    if (f.position == f.bytes.size()) {
        ++f.readsAfterEnd;
    }
    std::size_t n = std::min({room, f.part, f.bytes.size() - f.position});
    std::copy_n(f.bytes.data() + f.position, n, to);
    f.position += n;
    return n;
}

// Whatever the reads give and the caller asks, the text comes whole and in
// order, a call returns 0 only at its end, and nothing is read after a
// Ctrl-Z or once the file has ended.
TEST(DosText, ReaderGivesTheTextWholeOverReadsOfEverySize) {
    const std::string raw = "a: on\r\n\r\r\rb: off\r\nlast\r\x1a after the end\r\n";
    bool ignored = false;
    const std::string want = modelText(raw, ignored);
    for (std::size_t part = 1; part <= raw.size(); ++part) {
        for (std::size_t ask : {std::size_t(1), std::size_t(3), std::size_t(64)}) {
            for (const std::string& bytes : {raw, raw.substr(0, raw.find('\x1a'))}) {
                RawFile file{bytes, 0, part};
                bool ended = false;
                std::string text;
                std::vector<char> buffer(ask);
                std::size_t n;
                while ((n = platform::readDosText(ended, buffer.data(), ask, readPart, &file)) >
                       0) {
                    text.append(buffer.data(), n);
                }
                ASSERT_EQ(text, want) << "part " << part << " ask " << ask;
                EXPECT_TRUE(ended);
                EXPECT_LE(file.readsAfterEnd, 1) << "part " << part;
                EXPECT_EQ(platform::readDosText(ended, buffer.data(), ask, readPart, &file), 0u);
                EXPECT_LE(file.readsAfterEnd, 1) << "part " << part;
            }
        }
    }
}

// The lines of `input` as a DOS implementation's readLine hands them out,
// with the input arriving `part` bytes a read into a small buffer: "[...]"
// around a line, "+" between its pieces, "<end>" at the end of the input.
std::string linesOf(const std::string& input, std::size_t part, std::size_t capacity) {
    char bytes[8];
    LineInput in{bytes, sizeof bytes, 0, 0, false};
    std::size_t arrived = 0;
    std::string seen;
    bool inLine = false;
    std::vector<char> buffer(capacity);
    for (int calls = 0; calls < 1000; ++calls) {
        std::size_t length = 0;
        LineStep step;
        while ((step = platform::takeLine(in, buffer.data(), capacity, length)) ==
               LineStep::NeedMore) {
            std::size_t room = 0;
            char* to = platform::readMoreInput(in, room);
            std::size_t n = std::min({room, part, input.size() - arrived});
            std::copy_n(input.data() + arrived, n, to);
            arrived += n;
            in.end += n;
            in.ended = n == 0;
        }
        if (step == LineStep::EndOfInput) {
            return seen + (inLine ? "]" : "") + "<end>";
        }
        seen += inLine ? "+" : "[";
        seen.append(buffer.data(), length);
        inLine = step == LineStep::Piece;
        seen += inLine ? "" : "]";
    }
    return seen + "<no end>";
}

TEST(DosText, LinesEndAtLfOrTheInputsEndWithACrBeforeEitherDropped) {
    const struct {
        const char* input;
        std::size_t capacity;
        const char* lines;
    } cases[] = {
        {"", 4, "<end>"},
        {"y\n", 4, "[y]<end>"},
        {"y\r\n", 4, "[y]<end>"},
        {"\r\n\n", 4, "[][]<end>"},
        {"no end", 8, "[no end]<end>"},
        {"cr at the end\r", 16, "[cr at the end]<end>"},
        {"\r", 4, "[]<end>"},
        {"a\rb\r\rc\n", 8, "[a\rb\r\rc]<end>"},
        {"abcd\r\nnext\n", 4, "[abcd][next]<end>"},
        {"abcde\r\n", 4, "[abcd+e]<end>"},
        {"abcdefgh\n", 4, "[abcd+efgh]<end>"},
        {"abcd\r", 4, "[abcd]<end>"},
        {"abc\rd\n", 4, "[abc\r+d]<end>"},
        {"xy", 1, "[x+y]<end>"},
    };
    for (const auto& c : cases) {
        for (std::size_t part = 1; part <= 8; ++part) {
            EXPECT_EQ(linesOf(c.input, part, c.capacity), c.lines)
                << testing::PrintToString(c.input) << " part " << part;
        }
    }
}

}  // namespace
