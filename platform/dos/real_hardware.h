// The card's hardware from real mode: ports, physical memory through FS,
// the processor's privileged instructions and INT 13h.
#pragma once

#include "platform/hardware.h"

namespace platform {

class RealHardware final : public Hardware {
  public:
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
};

}  // namespace platform
