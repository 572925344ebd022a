// The simulated card as a fuzz target sees it, without the host session:
// the ROM (identification block and setup service) for BRENDAX and the bus
// for ZIRL, over a card record that the target can inspect afterwards.
#pragma once

#include <cstdint>
#include <utility>

#include "card/bus.h"
#include "card/card_state.h"
#include "card/setup_service.h"
#include "platform/hardware.h"
#include "platform/host/block_registry.h"
#include "platform/rom_bios.h"
#include "rom/setup_abi.h"

namespace fuzzing {

// The ROM of a card: bytes of the chip's top 64 KB and the setup service,
// with the program's blocks in the host's block registry. A store only
// counts; nothing is saved.
class SimulatedRom final : public platform::RomBios, card::ProgramMemory, card::StoreSink {
  public:
    explicit SimulatedRom(card::CardState state)
        : card(std::move(state)), service(card::makeSetupService(card, *this, *this)) {}
    SimulatedRom(const SimulatedRom&) = delete;
    SimulatedRom& operator=(const SimulatedRom&) = delete;

    uint8_t readByte(platform::RealAddress address) override {
        uint32_t physical = address.physical().value & 0xFFFFF;
        if (physical < card::CHIP_BASE) {
            return 0xFF;
        }
        return card.chip.contents[physical - card::CHIP_BASE];
    }
    void farCall(platform::RealAddress entry, uint16_t cx, uint16_t bx) override {
        if (entry.physical() == platform::SETUP_SERVICE_ENTRY.physical()) {
            card::callService(service, platform::RealAddress{cx, bx});
        }
    }
    platform::RealAddress addressOf(const void* block, std::size_t size) override {
        return platform::registerBlock(blocks, block, size);
    }

    card::CardState card;
    card::SetupService service;
    platform::BlockRegistry blocks;
    int stores = 0;

  private:
    card::MemoryWindow resolve(platform::RealAddress address) override {
        return platform::resolveAddress(blocks, address);
    }
    int saveAfterStore() override {
        ++stores;
        return 0;
    }
};

// Thrown by the bus's reset hook: the card reset ends the run, as on the host.
struct CardReset {};

// ZIRL's hardware over the card's bus.
class BusHardware final : public platform::Hardware {
  public:
    explicit BusHardware(card::CardState& state)
        : card(state), bus(state, card::BusHooks{[] { throw CardReset{}; }, [] {}}, nullptr) {}

    uint8_t inPort(uint16_t port) override { return bus.inPort(port); }
    void outPort(uint16_t port, uint8_t value) override { bus.outPort(port, value); }
    uint8_t readMemory(platform::PhysAddress address) override {
        return bus.readMemory(address.value);
    }
    void writeMemory(platform::PhysAddress address, uint8_t value) override {
        bus.writeMemory(address.value, value);
    }
    void clearInterruptFlag() override { bus.clearInterruptFlag(); }
    void setInterruptFlag() override { bus.setInterruptFlag(); }
    uint32_t readCr0() override { return bus.readCr0(); }
    uint16_t readMachineStatusWord() override { return uint16_t(bus.readMachineStatus()); }
    void writeCr0(uint32_t value) override { bus.writeCr0(value); }
    void writeBackInvalidate() override { bus.writeBackInvalidate(); }
    void diskService(uint8_t function) override { bus.diskService(function); }

    card::CardState& card;
    card::Bus bus;
};

}  // namespace fuzzing
