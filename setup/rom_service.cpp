/*
 * Passes setup requests to the ROM by far call and reads the outcome from the same record, where
 * the ROM leaves its status and any value asked for. The capability query has to run before user
 * information is parsed, since those statements rely on the two fields it fills.
 */
#include "setup/rom_service.h"

#include "rom/setup_items.h"
#include "setup/brendax.h"

namespace setup {

using rom::SetupRequest;

// `requestAddress` must be the real-mode address of `request` itself, or the status read
// afterwards belongs to another record.
int callSetupService(platform::RomBios& bios, rom::RealAddress requestAddress,
                     const SetupRequest& request) {
    bios.farCall(rom::SETUP_SERVICE_ENTRY, requestAddress.segment, requestAddress.offset);
    return rom::requestStatus(request) == rom::SETUP_STATUS_OK ? 0 : -1;
}

int sendSetupRequest(platform::RomBios& bios, SetupRequest& request, std::size_t size) {
    return callSetupService(bios, bios.addressOf(request.bytes.data(), size), request);
}

int queryUserInformationSupport(Brendax& b) {
    SetupRequest query{};
    rom::setRequestFunction(query, rom::SETUP_FN_QUERY_ITEM);
    rom::setRequestItem(query, rom::USER_INFO_ITEM);
    rom::setRequestData(query, rom::RealAddress{0, 0});
    int result = sendSetupRequest(b.rom, query, rom::SETUP_REQUEST_SIZE);
    // Any failure status counts as no support.
    b.userInfoSupported = result == 0 ? 1 : 0;
    // Meaningful only with support; the statement looks at it only then.
    b.userInfoCapacity = rom::requestValue16(query);
    return 0;
}

uint8_t readRomIdByte(platform::RomBios& bios, uint16_t offset) {
    // The sum is cut to 16 bits: from FF00, offset 0xFF reaches FFFF and 0x100 wraps to 0000 in
    // the same segment.
    return bios.readByte(
        rom::RealAddress{rom::ROM_ID_BLOCK.segment, uint16_t(rom::ROM_ID_BLOCK.offset + offset)});
}

}  // namespace setup
