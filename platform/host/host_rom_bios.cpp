// The ROM BIOS on the host: ROM bytes come over the simulated bus, the far
// call to the setup service runs the simulated service, and the program's
// blocks get real-mode addresses from the block registry.
#include <cstdint>

#include "platform/host/host_adapters.h"
#include "rom/setup_abi.h"

namespace platform {

uint8_t HostRomBios::readByte(rom::RealAddress address) {
    // Real mode with the A20 gate off: addresses wrap at 1 MB.
    return bus_.readMemory(address.physical().value & 0xFFFFF);
}

void HostRomBios::callRom(rom::RealAddress entry, uint16_t cx, uint16_t bx) {
    if (entry.physical() == rom::SETUP_SERVICE_ENTRY.physical()) {
        card::callServiceAt(service_, resolveAddress(blocks_, rom::RealAddress{cx, bx}));
    }
}

void HostRomBios::callRomTraced(rom::RealAddress entry, uint16_t cx, uint16_t bx) {
    bus_.noteFarCall(entry.segment, entry.offset);
    callRom(entry, cx, bx);
}

// BRENDAX makes a far call per statement: with the trace off the call goes
// straight on to the service, with nothing to come back for.
void HostRomBios::farCall(rom::RealAddress entry, uint16_t cx, uint16_t bx) {
    if (bus_.tracing()) [[unlikely]] {
        callRomTraced(entry, cx, bx);
        return;
    }
    callRom(entry, cx, bx);
}

rom::RealAddress HostRomBios::addressOf(const void* block, std::size_t size) {
    return registerBlock(blocks_, block, size);
}

}  // namespace platform
