// The card's hardware as ZIRL drives it: I/O ports, physical memory below
// 1 MB, and the processor's interrupt flag, CR0, WBINVD and INT 13h.
#pragma once

#include <cstdint>

#include "platform/addresses.h"

namespace platform {

class Hardware {
  public:
    virtual ~Hardware() = default;

    virtual uint8_t inPort(uint16_t port) = 0;
    virtual void outPort(uint16_t port, uint8_t value) = 0;

    // Exactly one byte access to the bus each: never merged, repeated,
    // reordered or served from a cache.
    virtual uint8_t readMemory(PhysAddress address) = 0;
    virtual void writeMemory(PhysAddress address, uint8_t value) = 0;

    virtual void clearInterruptFlag() = 0;  // CLI
    virtual void setInterruptFlag() = 0;    // STI
    virtual uint32_t readCr0() = 0;
    virtual void writeCr0(uint32_t value) = 0;
    virtual void writeBackInvalidate() = 0;          // WBINVD
    virtual void diskService(uint8_t function) = 0;  // INT 13h with AH = function
};

}  // namespace platform
