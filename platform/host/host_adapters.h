// The ROM BIOS and the hardware of the simulated card as the programs see
// them on the host: the ROM over the card's bus, its setup service and the
// registry of the program's blocks, the hardware over the bus alone. The
// host run makes one of each over its card session; a harness that runs a
// program against the simulated card without the host run (the fuzz
// targets) makes its own over a bus and service of its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "card/bus.h"
#include "card/setup_service.h"
#include "platform/hardware.h"
#include "platform/host/block_registry.h"
#include "platform/rom_bios.h"

namespace platform {

// ROM bytes come over the bus, the far call to the setup service runs the
// simulated service, and the program's blocks get real-mode addresses from
// the block registry.
class HostRomBios final : public RomBios {
  public:
    HostRomBios(card::Bus& bus, card::SetupService& service, BlockRegistry& blocks)
        : bus_(bus), service_(service), blocks_(blocks) {}
    uint8_t readByte(rom::RealAddress address) override;
    void farCall(rom::RealAddress entry, uint16_t cx, uint16_t bx) override;
    rom::RealAddress addressOf(const void* block, std::size_t size) override;

  private:
    void callRom(rom::RealAddress entry, uint16_t cx, uint16_t bx);
    [[gnu::noinline]] void callRomTraced(rom::RealAddress entry, uint16_t cx, uint16_t bx);

    card::Bus& bus_;
    card::SetupService& service_;
    BlockRegistry& blocks_;
};

// Every operation goes to the bus.
class HostHardware final : public Hardware {
  public:
    explicit HostHardware(card::Bus& bus) : bus_(bus) {}
    uint8_t inPort(uint16_t port) override;
    void outPort(uint16_t port, uint8_t value) override;
    void readPortTimes(uint16_t port, uint32_t count) override;
    uint8_t readMemory(rom::PhysAddress address) override;
    void writeMemory(rom::PhysAddress address, uint8_t value) override;
    uint8_t pollMemory(rom::PhysAddress address, uint8_t expected, uint32_t limit) override;
    void clearInterruptFlag() override;
    void setInterruptFlag() override;
    uint32_t readCr0() override;
    uint16_t readMachineStatusWord() override;
    void writeCr0(uint32_t value) override;
    void writeBackInvalidate() override;
    void diskService(uint8_t function) override;

  private:
    card::Bus& bus_;
};

}  // namespace platform
