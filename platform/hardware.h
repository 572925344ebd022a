// The card's hardware as ZIRL drives it: I/O ports, physical memory below
// 1 MB, and the processor's interrupt flag, CR0, WBINVD and INT 13h.
#pragma once

#include <cstdint>

#include "rom/addresses.h"

namespace platform {

class Hardware {
  public:
    virtual ~Hardware() = default;

    virtual uint8_t inPort(uint16_t port) = 0;
    virtual void outPort(uint16_t port, uint8_t value) = 0;
    // `count` reads of `port` whose values are not needed (a delay counted
    // in bus cycles). Each platform has its one loop: the card's build keeps
    // it in registers, the host's runs on the simulated bus.
    virtual void readPortTimes(uint16_t port, uint32_t count) = 0;

    // Exactly one byte access to the bus each: never merged, repeated,
    // reordered or served from a cache.
    virtual uint8_t readMemory(rom::PhysAddress address) = 0;
    virtual void writeMemory(rom::PhysAddress address, uint8_t value) = 0;
    // Reads `address` until it gives `expected`, at most `limit` times;
    // returns the last byte read (expected ^ FFh when `limit` is 0). Every
    // read is a bus access of its own, as readMemory's; the card's build
    // keeps the loop in registers, as a polling loop on the card must.
    virtual uint8_t pollMemory(rom::PhysAddress address, uint8_t expected, uint32_t limit) = 0;

    virtual void clearInterruptFlag() = 0;  // CLI
    virtual void setInterruptFlag() = 0;    // STI
    virtual uint32_t readCr0() = 0;
    // SMSW: the low word of CR0, readable in every mode; bit 0 (PE) set means
    // protected or virtual-8086 mode, where CLI, CR0 and WBINVD trap.
    virtual uint16_t readMachineStatusWord() = 0;
    virtual void writeCr0(uint32_t value) = 0;
    virtual void writeBackInvalidate() = 0;          // WBINVD
    virtual void diskService(uint8_t function) = 0;  // INT 13h with AH = function
};

}  // namespace platform
