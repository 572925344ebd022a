/*
 * Requests reach the ROM setup service through one far call, and success is read back from the
 * request record itself.
 */
#include "setup/rom_service.h"

#include "rom/setup_items.h"
#include "setup/brendax.h"

namespace setup {

using platform::SetupRequest;

int callSetupService(platform::RomBios& rom, platform::RealAddress requestAddress,
                     const SetupRequest& request) {
    // requestAddress must name the same bytes as request: the status read next is what the ROM
    // left there.
    rom.farCall(platform::SETUP_SERVICE_ENTRY, requestAddress.segment, requestAddress.offset);
    return platform::requestStatus(request) == platform::SETUP_STATUS_OK ? 0 : -1;
}

int sendSetupRequest(platform::RomBios& rom, SetupRequest& request, std::size_t size) {
    return callSetupService(rom, rom.addressOf(request.bytes.data(), size), request);
}

int queryUserInformationSupport(Brendax& b) {
    SetupRequest query{};
    platform::setRequestFunction(query, platform::SETUP_FN_QUERY_ITEM);
    platform::setRequestItem(query, platform::USER_INFO_ITEM);
    platform::setRequestData(query, platform::RealAddress{0, 0});
    int result = sendSetupRequest(b.rom, query, platform::SETUP_REQUEST_SIZE);
    b.userInfoSupported = result == 0 ? 1 : 0;
    // Meaningful only with support; the statement looks at it only then.
    b.userInfoCapacity = platform::requestValue16(query);
    // A refusal only sets the flag to 0, so a user-information statement later warns instead of
    // ending the parse.
    return 0;
}

// The sum wraps at 16 bits: offset 0xFF reads F000:FFFF, 0x100 reads F000:0000.
uint8_t readRomIdByte(platform::RomBios& rom, uint16_t offset) {
    return rom.readByte(platform::RealAddress{platform::ROM_ID_BLOCK.segment,
                                              uint16_t(platform::ROM_ID_BLOCK.offset + offset)});
}

}  // namespace setup
