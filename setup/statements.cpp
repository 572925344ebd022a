#include "setup/statements.h"

#include <cstring>

#include "setup/brendax.h"
#include "setup/messages.h"
#include "setup/parser.h"
#include "setup/rom_service.h"

namespace setup {

using platform::ItemWidth;
using platform::SETUP_ITEMS;

namespace {

// Statement keywords and the rule-1 value words share the codes 257 to 276;
// this maps each of those codes to its row, -1 for the value words.
constexpr uint16_t FIRST_KEYWORD_CODE = SERIAL_CONSOLE_ENABLE;
constexpr uint16_t LAST_KEYWORD_CODE = IDE_BOOT_SWAP;

struct KeywordIndex {
    std::array<int8_t, LAST_KEYWORD_CODE - FIRST_KEYWORD_CODE + 1> row{};
};

constexpr KeywordIndex KEYWORD_INDEX = [] {
    KeywordIndex index;
    index.row.fill(-1);
    for (std::size_t i = 0; i < STATEMENTS.size(); ++i) {
        index.row[STATEMENTS[i].keyword - FIRST_KEYWORD_CODE] = int8_t(i);
    }
    return index;
}();

// Each row's value words by token: where in the row's words the token
// stands, -1 where it is none of them. Keywords and value words together
// cover the codes 257 to 282.
constexpr uint16_t FIRST_WORD_CODE = SERIAL_CONSOLE_ENABLE;
constexpr uint16_t LAST_WORD_CODE = SECONDARY;

struct ValueWordIndex {
    std::array<std::array<int8_t, LAST_WORD_CODE - FIRST_WORD_CODE + 1>, STATEMENTS.size()> word{};
};

constexpr ValueWordIndex VALUE_WORD_INDEX = [] {
    ValueWordIndex index;
    for (std::size_t r = 0; r < STATEMENTS.size(); ++r) {
        index.word[r].fill(-1);
        const std::span<const ValueWord> words = STATEMENTS[r].words;
        for (std::size_t w = 0; w < words.size(); ++w) {
            index.word[r][words[w].token - FIRST_WORD_CODE] = int8_t(w);
        }
    }
    return index;
}();

int failRequest(Brendax& b, const StatementRow& row) {
    return failStatement(b, row.unableToSet);
}

// The number checks of the statements that take one. 0 with `value` set, or
// -1 after the check's message.
int checkNumber(Brendax& b, const StatementRow& row, uint32_t number, uint16_t& value) {
    switch (row.number) {
        case NumberValue::BAUD_RATE:
            for (const platform::BaudRate& rate : platform::baudDivisorTable) {
                if (rate.rate == number) {
                    value = rate.divisor;
                    return 0;
                }
            }
            return failStatement(b, text::INVALID_BAUD_RATE);
        case NumberValue::LPT_ADDRESS:
            for (const platform::LptAddress& lpt : platform::lptAddressTable) {
                if (lpt.address == number) {
                    value = lpt.selector;
                    return 0;
                }
            }
            return failStatement(b, text::INVALID_LPT_ADDRESS.data(), (unsigned long)number);
        case NumberValue::VIDEO_KILOBYTES:
            // The size test comes first: above 4096 always gets the size message.
            if (number > platform::VIDEO_MEMORY_MAX_KB) {
                return failStatement(b, text::VIDEO_MEMORY_TOO_LARGE);
            }
            if (number % platform::VIDEO_MEMORY_STEP_KB != 0) {
                return failStatement(b, text::VIDEO_MEMORY_NOT_MULTIPLE);
            }
            value = uint16_t(number);
            return 0;
        case NumberValue::NOT_A_VALUE:
        case NumberValue::USER_BYTES:
            break;
    }
    return failStatement(b, row.missingValue);
}

}  // namespace

const StatementRow* statementFor(uint16_t token) {
    if (token < FIRST_KEYWORD_CODE || token > LAST_KEYWORD_CODE) {
        return nullptr;
    }
    int row = KEYWORD_INDEX.row[token - FIRST_KEYWORD_CODE];
    return row < 0 ? nullptr : &STATEMENTS[std::size_t(row)];
}

const ValueWord* valueWordFor(const StatementRow& row, uint16_t token) {
    if (token < FIRST_WORD_CODE || token > LAST_WORD_CODE) {
        return nullptr;
    }
    const int8_t word = VALUE_WORD_INDEX.word[row.item][token - FIRST_WORD_CODE];
    return word < 0 ? nullptr : &row.words[std::size_t(word)];
}

int sendSetItem(Brendax& b, uint8_t item, uint16_t value, platform::RealAddress data) {
    platform::SetupRequest& request = b.setItemRequest;
    platform::setRequestFunction(request, platform::SETUP_FN_SET_ITEM);
    platform::setRequestItem(request, item);
    switch (SETUP_ITEMS[item].width) {
        case ItemWidth::Byte:
            platform::setRequestValue8(request, uint8_t(value));
            break;
        case ItemWidth::Word:
            platform::setRequestValue16(request, value);
            break;
        case ItemWidth::FarPointer:
            platform::setRequestData(request, data);
            break;
    }
    return callSetupService(b.rom, b.setItemRequestAddress, request);
}

int carryOutSetting(Brendax& b, const StatementRow& row, uint16_t token, uint32_t number) {
    uint16_t value = 0;
    if (token == NUMBER) {
        if (checkNumber(b, row, number, value) < 0) {
            return -1;
        }
    } else if (const ValueWord* word = valueWordFor(row, token)) {
        value = word->code;
    }
    if (sendSetItem(b, row.item, value) < 0) {
        // Only the baud rate tells a value the ROM can't run apart.
        if (row.number == NumberValue::BAUD_RATE &&
            platform::requestStatus(b.setItemRequest) == platform::SETUP_STATUS_UNSUPPORTED) {
            return failStatement(b, text::UNSUPPORTED_BAUD_RATE);
        }
        return failRequest(b, row);
    }
    return 0;
}

namespace {

const StatementRow& userInformationRow() {
    return STATEMENTS[platform::USER_INFO_ITEM];
}

// The sending step of either form.
int sendUserInformation(Brendax& b, platform::RealAddress bytes) {
    if (b.userInfoSupported == 0) {
        return warn(b, text::USER_INFO_NOT_SUPPORTED);
    }
    if (sendSetItem(b, platform::USER_INFO_ITEM, 0, bytes) < 0) {
        return failRequest(b, userInformationRow());
    }
    return 0;
}

int warnTruncated(Brendax& b) {
    return warn(b, text::USER_INFO_TRUNCATED.data(), unsigned(b.userInfoCapacity));
}

}  // namespace

int carryOutUserString(Brendax& b, uint16_t token) {
    if (token == EOF_IN_STRING) {
        return failStatement(b, text::EOF_IN_USER_STRING);
    }
    if (token == UNTERMINATED_STRING) {
        warn(b, text::UNTERMINATED_USER_STRING);
    }
    // The whole text is handed on; the ROM keeps what fits.
    std::size_t length = strnlen(b.lexer.stringBuffer, sizeof b.lexer.stringBuffer);
    if (b.userInfoSupported == 1 && length > b.userInfoCapacity) {
        warnTruncated(b);
    }
    return sendUserInformation(b, b.stringBufferAddress);
}

int takeFirstUserByte(Brendax& b, uint32_t number) {
    b.userInfoCount = 0;
    if (b.userInfoSupported == 0) {
        return 0;
    }
    // A capacity of 0 keeps no byte: there is no block to take, and every
    // byte of the list is dropped with the truncation warning.
    if (!b.haveUserInfoBuffer && b.userInfoCapacity > 0) {
        b.userInfoBuffer = static_cast<uint8_t*>(b.dos.heapAlloc(b.userInfoCapacity));
        if (b.userInfoBuffer == nullptr) {
            return failStatement(b, text::USER_INFO_OUT_OF_MEMORY);
        }
        b.haveUserInfoBuffer = true;
        b.userInfoBufferAddress = b.rom.addressOf(b.userInfoBuffer, b.userInfoCapacity);
    }
    if (b.haveUserInfoBuffer) {
        std::memset(b.userInfoBuffer, 0, b.userInfoCapacity);
    }
    return takeFurtherUserByte(b, number);
}

int takeFurtherUserByte(Brendax& b, uint32_t number) {
    if (b.userInfoSupported == 0) {
        return 0;
    }
    if (number > 255) {
        return failStatement(b, text::USER_BYTE_TOO_LARGE.data(), (unsigned long)number);
    }
    if (b.userInfoCount < b.userInfoCapacity) {
        b.userInfoBuffer[b.userInfoCount++] = uint8_t(number);
        return 0;
    }
    return warnTruncated(b);
}

int sendUserByteList(Brendax& b) {
    return sendUserInformation(b, b.userInfoBufferAddress);
}

}  // namespace setup
