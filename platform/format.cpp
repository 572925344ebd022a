// The programs' formatter. It calls nothing outside this file, so the same
// source builds for the card (freestanding, -m16) and for the host.
#include "platform/format.h"

namespace platform {

namespace {

// Where the text goes: at most size - 1 characters are kept, every one is
// counted.
struct Output {
    char* out;
    std::size_t size;
    std::size_t length;
};

void putChar(Output& o, char c) {
    if (o.length + 1 < o.size) {
        o.out[o.length] = c;
    }
    ++o.length;
}

void putRun(Output& o, const char* text, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        putChar(o, text[i]);
    }
}

void putPadding(Output& o, char fill, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        putChar(o, fill);
    }
}

// `text` of `count` characters, right-aligned in `width`.
void putField(Output& o, const char* text, std::size_t count, std::size_t width, char fill) {
    if (width > count) {
        putPadding(o, fill, width - count);
    }
    putRun(o, text, count);
}

// The digits of `value` in `base` (10 or 16, upper case).
void putNumber(Output& o, unsigned long value, unsigned base, std::size_t width, char fill) {
    static const char DIGITS[] = "0123456789ABCDEF";
    char digits[3 * sizeof value];  // enough for every digit of an unsigned long
    std::size_t count = 0;
    do {
        digits[sizeof digits - 1 - count] = DIGITS[value % base];
        value /= base;
        ++count;
    } while (value != 0);
    putField(o, digits + sizeof digits - count, count, width, fill);
}

}  // namespace

int formatTextV(char* out, std::size_t size, const char* format, va_list args) {
    Output o{out, size, 0};
    const char* p = format;
    while (*p != '\0') {
        if (*p != '%') {
            putChar(o, *p++);
            continue;
        }
        const char* start = p++;
        char fill = ' ';
        if (*p == '0') {
            fill = '0';
            ++p;
        }
        std::size_t width = 0;
        while (*p >= '0' && *p <= '9') {
            width = width * 10 + std::size_t(*p - '0');
            ++p;
        }
        bool isLong = false;
        if (*p == 'l') {
            isLong = true;
            ++p;
        }
        switch (*p) {
            case 's': {
                const char* text = va_arg(args, const char*);
                if (text == nullptr) {
                    text = "(null)";
                }
                std::size_t count = 0;
                while (text[count] != '\0') {
                    ++count;
                }
                putField(o, text, count, width, ' ');
                break;
            }
            case 'c': {
                char c = char(va_arg(args, int));
                putField(o, &c, 1, width, ' ');
                break;
            }
            case 'u':
            case 'X': {
                unsigned long value = isLong ? va_arg(args, unsigned long) : va_arg(args, unsigned);
                putNumber(o, value, *p == 'u' ? 10u : 16u, width, fill);
                break;
            }
            case '%':
                putChar(o, '%');
                break;
            default:
                // A conversion this formatter does not know is written as it
                // stands, up to the end of the text if it is cut off there.
                if (*p == '\0') {
                    putRun(o, start, std::size_t(p - start));
                    continue;
                }
                putRun(o, start, std::size_t(p - start) + 1);
                break;
        }
        ++p;
    }
    if (o.size > 0) {
        o.out[o.length < o.size ? o.length : o.size - 1] = '\0';
    }
    return int(o.length);
}

int formatText(char* out, std::size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int length = formatTextV(out, size, format, args);
    va_end(args);
    return length;
}

}  // namespace platform
