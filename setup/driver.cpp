#include "setup/driver.h"

#include <string_view>

#include "platform/format.h"
#include "rom/setup_abi.h"
#include "setup/brendax.h"
#include "setup/messages.h"
#include "setup/parser.h"
#include "setup/rom_service.h"

namespace setup {

namespace {

constexpr int EXIT_STORED = 0;
constexpr int EXIT_NOT_DONE = 10;
constexpr int EXIT_NOT_COMPILED = 12;
constexpr int EXIT_OUT_OF_MEMORY = 13;
constexpr int EXIT_NO_SETUP_SERVICE = 15;
constexpr int EXIT_STORE_FAILED = 16;

// 255 characters and a terminator.
constexpr std::size_t REPLY_BUFFER_SIZE = 256;

enum class Stream { OUT, ERR };

void put(Brendax& b, Stream stream, std::string_view text) {
    if (stream == Stream::OUT) {
        b.dos.writeOut(text);
    } else {
        b.dos.writeErr(text);
    }
}

// Writes one of the program's texts with every "%s" filled by `arg`. The
// argument is written as it is: a file name or a switch as typed is never
// a format.
void putWithText(Brendax& b, Stream stream, std::string_view format, std::string_view arg) {
    for (;;) {
        std::size_t at = format.find("%s");
        if (at == std::string_view::npos) {
            put(b, stream, format);
            return;
        }
        put(b, stream, std::string_view(format.data(), at));
        put(b, stream, arg);
        format.remove_prefix(at + 2);
    }
}

void failRun(Brendax& b, std::string_view message, int code) {
    b.dos.writeErr(message);
    b.dos.exit(code);
}

void notTheCard(Brendax& b) {
    b.dos.writeErr(text::NOT_THE_CARD);
    failRun(b, text::NOT_THE_CARD_2, EXIT_NOT_DONE);
}

void printUsage(Brendax& b) {
    for (std::string_view line : text::USAGE) {
        putWithText(b, Stream::OUT, line, text::PROGRAM_NAME);
    }
    b.dos.exit(EXIT_NOT_DONE);
}

void flip(uint16_t& flag) {
    flag = flag == 0 ? 1 : 0;
}

// As "%1s" reads: blank, tab, line feed, vertical tab, form feed, carriage return.
bool isBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

char firstNonBlank(std::string_view text) {
    for (char c : text) {
        if (!isBlank(c)) {
            return c;
        }
    }
    return '\0';
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

}  // namespace

void printBanner(Brendax& b) {
    b.dos.writeOut(text::BANNER);
    b.dos.writeOut(text::BANNER_PURPOSE);
}

uint16_t checkBoardSignature(Brendax& b) {
    // Only the signature's 8 characters are compared, not its terminator.
    for (uint16_t i = 0; rom::CARD_SIGNATURE[i] != '\0'; ++i) {
        if (readRomIdByte(b.rom, i) != uint8_t(rom::CARD_SIGNATURE[i])) {
            return 0;
        }
    }
    return 1;
}

void checkRomRevision(Brendax& b) {
    rom::SetupRequest identify{};
    rom::setRequestFunction(identify, rom::SETUP_FN_IDENTIFY);
    rom::setRequestItem(identify, rom::SETUP_PROBE);
    int result = sendSetupRequest(b.rom, identify, rom::IDENTIFY_REQUEST_SIZE);
    if (result == 0 && rom::requestItem(identify) == rom::SETUP_PROBE_REPLY) {
        return;
    }
    unsigned major = readRomIdByte(b.rom, rom::ROM_ID_REV_MAJOR);
    unsigned minor = readRomIdByte(b.rom, rom::ROM_ID_REV_MINOR);
    int letter = 'a' + readRomIdByte(b.rom, rom::ROM_ID_REV_LETTER);
    char message[96];
    platform::formatText(message, sizeof message, text::NO_SETUP_SUPPORT, major, minor, letter);
    failRun(b, message, EXIT_NO_SETUP_SERVICE);
}

void parseCommandLine(Brendax& b) {
    int count = b.dos.argCount();
    if (count < 2) {
        printUsage(b);
    }
    uint16_t isTheCard = checkBoardSignature(b);
    for (int i = 1; i < count; ++i) {
        std::string_view arg = b.dos.arg(i);
        if (!arg.empty() && (arg[0] == '/' || arg[0] == '-')) {
            char letter = arg.size() > 1 ? arg[1] : '\0';
            // The build stamp is shown on any machine.
            if (letter == '.') {
                putWithText(b, Stream::OUT, text::BUILD_STAMP_LINE, text::BUILD_STAMP);
                b.dos.exit(EXIT_NOT_DONE);
            }
            if (isTheCard == 0) {
                notTheCard(b);
            }
            switch (upper(letter)) {
                case 'D':
                    flip(b.useDefaults);
                    break;
                case 'N':
                    flip(b.modifyExisting);
                    break;
                case 'Q':
                    flip(b.queryUser);
                    break;
                default:
                    putWithText(b, Stream::ERR, text::INVALID_SWITCH, arg);
                    b.dos.exit(EXIT_NOT_DONE);
            }
            continue;
        }
        if (isTheCard == 0) {
            notTheCard(b);
        }
        if (b.haveSetupFileName) {
            failRun(b, text::ONE_FILE_NAME, EXIT_NOT_DONE);
        }
        b.setupFileName = arg;
        b.haveSetupFileName = true;
    }
    checkRomRevision(b);
    if (!b.haveSetupFileName && b.useDefaults == 0) {
        failRun(b, text::FILE_NAME_REQUIRED, EXIT_NOT_DONE);
    }
}

void loadDefaultSetup(Brendax& b) {
    rom::SetupRequest request{};
    rom::setRequestFunction(request, rom::SETUP_FN_LOAD_DEFAULTS);
    if (sendSetupRequest(b.rom, request, rom::SHORT_REQUEST_SIZE) < 0) {
        // Not fatal: the run goes on with the setup the card has.
        b.dos.writeErr(text::DEFAULTS_NOT_LOADED);
    }
}

void compileSetupFile(Brendax& b) {
    if (b.useDefaults != 0) {
        loadDefaultSetup(b);
        b.dos.writeOut(text::USING_DEFAULTS);
        return;
    }
    // Before the file is opened, so that an unopenable file leaves the
    // defaults in the working setup but nothing recorded.
    if (b.modifyExisting == 0) {
        loadDefaultSetup(b);
    }
    int file = b.dos.openText(b.setupFileName);
    if (file < 0) {
        putWithText(b, Stream::ERR, text::CANNOT_OPEN_FILE, b.setupFileName);
        b.dos.exit(EXIT_NOT_COMPILED);
    }
    setLexerInput(b.lexer, file);
    queryUserInformationSupport(b);
    b.dos.writeOut(text::LOADING);
    if (parseSetupFile(b) != 0) {
        putWithText(b, Stream::ERR, text::NOT_RECORDED_LINE, text::NOT_RECORDED);
        b.dos.exit(EXIT_NOT_COMPILED);
    }
    if (b.validParametersFound == 0) {
        failRun(b, text::NO_VALID_PARAMETERS, EXIT_NOT_COMPILED);
    }
    b.dos.writeOut("\n");
    b.dos.close(file);
}

void* allocOrDie(Brendax& b, std::size_t bytes) {
    void* block = b.dos.heapAlloc(bytes);
    if (block == nullptr) {
        failRun(b, text::OUT_OF_MEMORY, EXIT_OUT_OF_MEMORY);
    }
    return block;
}

namespace {

// Reads one reply line into `reply` (REPLY_BUFFER_SIZE bytes), which keeps
// its first 255 characters, terminated. The rest of a longer line is read
// and dropped, but a first non-blank character beyond the 255th still
// decides. Returns the line's status (Line, or EndOfInput when none came)
// with its first non-blank character in `first` ('\0' for none); a break
// ends the run.
platform::LineStatus readReply(Brendax& b, char* reply, char& first) {
    std::size_t length = 0;
    platform::LineStatus status = b.dos.readLine(reply, REPLY_BUFFER_SIZE - 1, length);
    reply[length] = '\0';
    first = firstNonBlank(std::string_view(reply, length));
    bool pieces = false;
    while (status == platform::LineStatus::Piece) {
        pieces = true;
        char rest[64];
        status = b.dos.readLine(rest, sizeof rest, length);
        if (first == '\0') {
            first = firstNonBlank(std::string_view(rest, length));
        }
    }
    if (status == platform::LineStatus::Break) {
        b.dos.exit(platform::EXIT_BREAK);
    }
    // Input that ends inside a line ends that line.
    return pieces ? platform::LineStatus::Line : status;
}

}  // namespace

char askYesNo(Brendax& b) {
    char* reply = static_cast<char*>(allocOrDie(b, REPLY_BUFFER_SIZE));
    char answer = 'N';
    for (;;) {
        b.dos.writeOut(text::YES_NO_PROMPT);
        char first = '\0';
        // No reply can ever come again: the default answer, at once.
        if (readReply(b, reply, first) == platform::LineStatus::EndOfInput) {
            break;
        }
        if (first == '\0') {
            break;
        }
        first = upper(first);
        if (first == 'Y' || first == 'N') {
            answer = first;
            break;
        }
        b.dos.writeOut(text::ENTER_Y_OR_N);
    }
    b.dos.heapFree(reply);
    return answer;
}

void confirmAndStore(Brendax& b) {
    if (b.queryUser != 0) {
        b.dos.writeOut(text::READY_TO_STORE);
        if (askYesNo(b) != 'Y') {
            b.dos.writeOut(text::ABORTED);
            b.dos.exit(EXIT_NOT_DONE);
        }
    }
    b.dos.writeOut(text::SAVING);
    rom::SetupRequest store{};
    rom::setRequestFunction(store, rom::SETUP_FN_STORE);
    if (sendSetupRequest(b.rom, store, rom::SHORT_REQUEST_SIZE) < 0) {
        failRun(b, text::STORE_FAILED, EXIT_STORE_FAILED);
    }
}

void runBrendax(Brendax& b) {
    printBanner(b);
    parseCommandLine(b);
    compileSetupFile(b);
    confirmAndStore(b);
    b.dos.writeOut(text::FUNCTION_COMPLETE);
    b.dos.writeOut(text::TAKES_EFFECT);
    b.dos.exit(EXIT_STORED);
}

}  // namespace setup
