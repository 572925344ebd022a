// The one gate to the ROM BIOS setup service, and the capability query of
// the user-information item.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/rom_bios.h"
#include "rom/setup_abi.h"

namespace setup {

struct Brendax;

// Far-calls the service with the request's real-mode address in CX:BX.
// Returns 0 when the service wrote status 0, otherwise -1.
int callSetupService(platform::RomBios& bios, rom::RealAddress requestAddress,
                     const rom::SetupRequest& request);

// Sends a request held in the caller's own record (`size` bytes of it are
// shown to the ROM): the identify, load-defaults and store requests.
int sendSetupRequest(platform::RomBios& bios, rom::SetupRequest& request, std::size_t size);

// Asks whether the ROM keeps user information and how many bytes of it;
// sets userInfoSupported and userInfoCapacity. Always returns 0.
int queryUserInformationSupport(Brendax& b);

// A byte of the ROM identification block at F000:FF00 + offset.
uint8_t readRomIdByte(platform::RomBios& bios, uint16_t offset);

}  // namespace setup
