#include "card/hex.h"

#include "rom/setup_values.h"

namespace card {

namespace {

constexpr char DIGITS[] = "0123456789ABCDEF";
// Eight digits fill 32 bits, so parseHexNumber can't overflow.
constexpr int MAX_NUMBER_DIGITS = 8;

// Digits come out lowest first, hence the reversed buffer. `digits` pads but never cuts: 0x1F
// gives 001F for 4 and 1F for 1.
void appendHex(std::string& text, uint64_t value, int digits) {
    char reversed[16];
    int n = 0;
    do {
        reversed[n++] = DIGITS[value & 15];
        value >>= 4;
    } while (value != 0);
    if (digits > n) {
        text.append(std::size_t(digits - n), '0');
    }
    while (n > 0) {
        text += reversed[--n];
    }
}

}  // namespace

std::string hexNumber(uint64_t value, int digits) {
    std::string text;
    appendHex(text, value, digits);
    return text;
}

std::string hexBytes(const uint8_t* bytes, std::size_t size) {
    std::string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        appendHex(text, bytes[i], 2);
    }
    return text;
}

int parseHexNumber(std::string_view text, uint32_t& value) {
    if (text.empty() || text.size() > MAX_NUMBER_DIGITS) {
        return -1;
    }
    uint32_t v = 0;
    for (char c : text) {
        int d = rom::hexDigitValue(c);
        if (d < 0) {
            return -1;
        }
        v = v * 16 + uint32_t(d);
    }
    value = v;
    return 0;
}

int parseHexBytes(std::string_view text, uint8_t* bytes, std::size_t capacity, std::size_t& size) {
    // An odd length must fail here: parseHexNumber would accept the single digit left over.
    if (text.size() % 2 != 0 || text.size() / 2 > capacity) {
        return -1;
    }
    for (std::size_t i = 0; i < text.size(); i += 2) {
        uint32_t pair = 0;
        if (parseHexNumber(text.substr(i, 2), pair) != 0) {
            return -1;
        }
        bytes[i / 2] = uint8_t(pair);
    }
    size = text.size() / 2;
    return 0;
}

std::string escapedText(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            shown += "\\x";
            appendHex(shown, byte, 2);
        } else if (c == '\\') {
            shown += "\\\\";
        } else {
            shown += c;
        }
    }
    return shown;
}

}  // namespace card
