#include "setup/statements.h"

#include <cstring>

#include "setup/brendax.h"
#include "setup/messages.h"
#include "setup/rom_service.h"
#include "setup/statement_reports.h"

namespace setup {

using platform::ItemWidth;
using platform::SETUP_ITEMS;

namespace {

int failRequest(Brendax& b, const StatementRow& row) {
    return failStatement(b, row.unableToSet);
}

// The number checks of the statements that take one. 0 with `value` set, or
// -1 after the check's message.
int checkNumber(Brendax& b, const StatementRow& row, uint32_t number, uint16_t& value) {
    switch (row.encoding) {
        case platform::ItemEncoding::BaudDivisor:
            if (const platform::BaudRate* rate = platform::findBaudRate(number)) {
                value = rate->divisor;
                return 0;
            }
            return failStatement(b, text::INVALID_BAUD_RATE);
        case platform::ItemEncoding::LptSelector:
            if (const platform::LptAddress* lpt = platform::findLptAddress(number)) {
                value = lpt->selector;
                return 0;
            }
            return failStatement(b, text::INVALID_LPT_ADDRESS, static_cast<unsigned long>(number));
        case platform::ItemEncoding::VideoKilobytes:
            // The size test comes first: above 4096 always gets the size message.
            if (number > platform::VIDEO_MEMORY_MAX_KB) {
                return failStatement(b, text::VIDEO_MEMORY_TOO_LARGE);
            }
            if (number % platform::VIDEO_MEMORY_STEP_KB != 0) {
                return failStatement(b, text::VIDEO_MEMORY_NOT_MULTIPLE);
            }
            value = uint16_t(number);
            return 0;
        case platform::ItemEncoding::Words:
        case platform::ItemEncoding::UserBytes:
            break;
    }
    return failStatement(b, row.missingValue);
}

}  // namespace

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
    } else if (const platform::SetupWord* word = valueWordFor(row, token)) {
        value = word->code;
    }
    if (sendSetItem(b, row.item, value) < 0) {
        // Only the baud rate tells a value the ROM can't run apart.
        if (row.encoding == platform::ItemEncoding::BaudDivisor &&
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
    return warn(b, text::USER_INFO_TRUNCATED, unsigned(b.userInfoCapacity));
}

// The block of `userInfoCapacity` bytes that the ROM is handed, taken at the
// first need and cleared for each statement. 0 when it is ready (a capacity
// of 0 has none), -1 after "Out of memory.".
int clearUserInfoBuffer(Brendax& b) {
    if (b.userInfoBuffer == nullptr && b.userInfoCapacity > 0) {
        b.userInfoBuffer = static_cast<uint8_t*>(b.dos.heapAlloc(b.userInfoCapacity));
        if (b.userInfoBuffer == nullptr) {
            return failStatement(b, text::USER_INFO_OUT_OF_MEMORY);
        }
        b.userInfoBufferAddress = b.rom.addressOf(b.userInfoBuffer, b.userInfoCapacity);
    }
    if (b.userInfoBuffer != nullptr) {
        std::memset(b.userInfoBuffer, 0, b.userInfoCapacity);
    }
    return 0;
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
    char* text = b.lexer.stringBuffer;
    std::size_t length = strnlen(text, sizeof b.lexer.stringBuffer);
    if (b.userInfoSupported == 1 && length > b.userInfoCapacity) {
        warnTruncated(b);
    }
    // The ROM reads all `userInfoCapacity` bytes at the address it is
    // handed. The string buffer holds that many only up to its own size;
    // beyond it the text goes into the byte list's block.
    if (b.userInfoSupported == 1 && b.userInfoCapacity > sizeof b.lexer.stringBuffer) {
        if (clearUserInfoBuffer(b) < 0) {
            return -1;
        }
        std::memcpy(b.userInfoBuffer, text, length);
        return sendUserInformation(b, b.userInfoBufferAddress);
    }
    // What an earlier, longer string left behind its text is not handed on.
    std::memset(text + length, 0, sizeof b.lexer.stringBuffer - length);
    return sendUserInformation(b, b.stringBufferAddress);
}

int takeFirstUserByte(Brendax& b, uint32_t number) {
    b.userInfoCount = 0;
    if (b.userInfoSupported == 0) {
        return 0;
    }
    // A capacity of 0 keeps no byte: there is no block to take, and every
    // byte of the list is dropped with the truncation warning.
    if (clearUserInfoBuffer(b) < 0) {
        return -1;
    }
    return takeFurtherUserByte(b, number);
}

int takeFurtherUserByte(Brendax& b, uint32_t number) {
    if (b.userInfoSupported == 0) {
        return 0;
    }
    if (number > 255) {
        return failStatement(b, text::USER_BYTE_TOO_LARGE, static_cast<unsigned long>(number));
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
