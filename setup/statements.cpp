#include "setup/statements.h"

#include <cstring>

#include "setup/brendax.h"
#include "setup/messages.h"
#include "setup/rom_service.h"
#include "setup/statement_reports.h"

namespace setup {

using rom::ItemWidth;
using rom::SETUP_ITEMS;

namespace {

int failRequest(Brendax& b, const StatementRow& row) {
    return failStatement(b, row.unableToSet);
}

// The number checks of the statements that take one. 0 with `value` set, or
// -1 after the check's message.
int checkNumber(Brendax& b, const StatementRow& row, uint32_t number, uint16_t& value) {
    switch (row.encoding) {
        case rom::ItemEncoding::BaudDivisor:
            if (const rom::BaudRate* rate = rom::findBaudRate(number)) {
                value = rate->divisor;
                return 0;
            }
            return failStatement(b, text::INVALID_BAUD_RATE);
        case rom::ItemEncoding::LptSelector:
            if (const rom::LptAddress* lpt = rom::findLptAddress(number)) {
                value = lpt->selector;
                return 0;
            }
            return failStatement(b, text::INVALID_LPT_ADDRESS, static_cast<unsigned long>(number));
        case rom::ItemEncoding::VideoKilobytes:
            // The size test comes first: above 4096 always gets the size message.
            if (number > rom::VIDEO_MEMORY_MAX_KB) {
                return failStatement(b, text::VIDEO_MEMORY_TOO_LARGE);
            }
            if (number % rom::VIDEO_MEMORY_STEP_KB != 0) {
                return failStatement(b, text::VIDEO_MEMORY_NOT_MULTIPLE);
            }
            value = uint16_t(number);
            return 0;
        case rom::ItemEncoding::Words:
        case rom::ItemEncoding::UserBytes:
            break;
    }
    return failStatement(b, row.missingValue);
}

}  // namespace

int sendSetItem(Brendax& b, uint8_t item, uint16_t value, rom::RealAddress data) {
    rom::SetupRequest& request = b.setItemRequest;
    rom::setRequestFunction(request, rom::SETUP_FN_SET_ITEM);
    rom::setRequestItem(request, item);
    switch (SETUP_ITEMS[item].width) {
        case ItemWidth::Byte:
            rom::setRequestValue8(request, uint8_t(value));
            break;
        case ItemWidth::Word:
            rom::setRequestValue16(request, value);
            break;
        case ItemWidth::FarPointer:
            rom::setRequestData(request, data);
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
    } else if (const rom::SetupWord* word = valueWordFor(row, token)) {
        value = word->code;
    }
    if (sendSetItem(b, row.item, value) < 0) {
        // Only the baud rate tells a value the ROM can't run apart.
        if (row.encoding == rom::ItemEncoding::BaudDivisor &&
            rom::requestStatus(b.setItemRequest) == rom::SETUP_STATUS_UNSUPPORTED) {
            return failStatement(b, text::UNSUPPORTED_BAUD_RATE);
        }
        return failRequest(b, row);
    }
    return 0;
}

namespace {

const StatementRow& userInformationRow() {
    return STATEMENTS[rom::USER_INFO_ITEM];
}

// The sending step of either form.
int sendUserInformation(Brendax& b, rom::RealAddress bytes) {
    if (b.userInfoSupported == 0) {
        return warn(b, text::USER_INFO_NOT_SUPPORTED);
    }
    if (sendSetItem(b, rom::USER_INFO_ITEM, 0, bytes) < 0) {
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
