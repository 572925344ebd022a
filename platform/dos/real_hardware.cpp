#include "platform/dos/real_hardware.h"

#include "platform/dos/far_memory.h"
#include "platform/dos/privileged.h"

namespace platform {

namespace {

// A physical address below 1 MB as segment:offset, the offset below 16.
uint16_t segmentOf(rom::PhysAddress address) {
    return uint16_t(address.value >> 4);
}
uint16_t offsetOf(rom::PhysAddress address) {
    return uint16_t(address.value & 15);
}

}  // namespace

uint8_t RealHardware::inPort(uint16_t port) {
    uint8_t value;
    asm volatile("inb %w1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

void RealHardware::outPort(uint16_t port, uint8_t value) {
    asm volatile("outb %0, %w1" : : "a"(value), "Nd"(port));
}

// A loop in registers: nothing but the reads reaches the bus.
void RealHardware::readPortTimes(uint16_t port, uint32_t count) {
    if (count == 0) {
        return;
    }
    asm volatile(
        "1:\n\t"
        "inb %%dx, %%al\n\t"
        "decl %[count]\n\t"
        "jnz 1b"
        : [count] "+r"(count)
        : "d"(port)
        : "eax", "cc");
}

uint8_t RealHardware::readMemory(rom::PhysAddress address) {
    return far::readByte(segmentOf(address), offsetOf(address));
}

void RealHardware::writeMemory(rom::PhysAddress address, uint8_t value) {
    far::writeByte(segmentOf(address), offsetOf(address), value);
}

// A loop in registers, as a polling loop on the bus must be: one byte read
// and one compare for each try, no store.
uint8_t RealHardware::pollMemory(rom::PhysAddress address, uint8_t expected, uint32_t limit) {
    uint8_t last = uint8_t(expected ^ 0xFF);
    if (limit == 0) {
        return last;
    }
    asm volatile(
        "mov %w[segment], %%fs\n\t"
        "1:\n\t"
        "movb %%fs:(%[offset]), %[last]\n\t"
        "cmpb %[expected], %[last]\n\t"
        "je 2f\n\t"
        "decl %[limit]\n\t"
        "jnz 1b\n\t"
        "2:"
        : [last] "+q"(last), [limit] "+r"(limit)
        : [segment] "r"(segmentOf(address)), [offset] "r"(uint32_t{offsetOf(address)}),
          [expected] "q"(expected)
        : "cc", "memory");
    return last;
}

void RealHardware::clearInterruptFlag() {
    privileged::clearInterrupts();
}
void RealHardware::setInterruptFlag() {
    privileged::setInterrupts();
}
uint32_t RealHardware::readCr0() {
    return privileged::readCr0();
}
uint16_t RealHardware::readMachineStatusWord() {
    return privileged::machineStatusWord();
}
void RealHardware::writeCr0(uint32_t value) {
    privileged::writeCr0(value);
}
void RealHardware::writeBackInvalidate() {
    privileged::writeBackInvalidate();
}

// INT 13h on the first hard disk; the BIOS answers in AX and the flags.
void RealHardware::diskService(uint8_t function) {
    uint16_t ax = uint16_t(function) << 8;
    asm volatile("int $0x13" : "+a"(ax) : "d"(uint16_t(0x0080)) : "cc", "memory");
}

}  // namespace platform
