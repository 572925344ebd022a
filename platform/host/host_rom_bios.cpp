// The ROM BIOS on the host: ROM bytes come over the simulated bus, the far
// call to the setup service runs the simulated service, and the program's
// blocks get real-mode addresses from the block registry.
#include <cstdint>

#include "platform/host/host_run.h"
#include "rom/setup_abi.h"

namespace platform {

uint8_t HostRomBios::readByte(rom::RealAddress address) {
    // Real mode with the A20 gate off: addresses wrap at 1 MB.
    return run_.bus->readMemory(address.physical().value & 0xFFFFF);
}

namespace {

void callRom(HostRun& run, rom::RealAddress entry, uint16_t cx, uint16_t bx) {
    if (entry.physical() == rom::SETUP_SERVICE_ENTRY.physical()) {
        card::callServiceAt(*run.service, resolveAddress(run.blocks, rom::RealAddress{cx, bx}));
    }
}

[[gnu::noinline]] void callRomTraced(HostRun& run, rom::RealAddress entry, uint16_t cx,
                                     uint16_t bx) {
    run.bus->noteFarCall(entry.segment, entry.offset);
    callRom(run, entry, cx, bx);
}

}  // namespace

// BRENDAX makes a far call per statement: with the trace off the call goes
// straight on to the service, with nothing to come back for.
void HostRomBios::farCall(rom::RealAddress entry, uint16_t cx, uint16_t bx) {
    if (run_.bus->tracing()) [[unlikely]] {
        callRomTraced(run_, entry, cx, bx);
        return;
    }
    callRom(run_, entry, cx, bx);
}

rom::RealAddress HostRomBios::addressOf(const void* block, std::size_t size) {
    return registerBlock(run_.blocks, block, size);
}

}  // namespace platform
