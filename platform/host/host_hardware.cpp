// The card's hardware on the host: every operation goes to the simulated bus.
#include "platform/host/host_adapters.h"

namespace platform {

uint8_t HostHardware::inPort(uint16_t port) {
    return bus_.inPort(port);
}
void HostHardware::outPort(uint16_t port, uint8_t value) {
    bus_.outPort(port, value);
}
// The loops run on the bus itself: one virtual call for the whole delay or
// poll, every read still a bus access of its own.
void HostHardware::readPortTimes(uint16_t port, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        (void)bus_.inPort(port);
    }
}
uint8_t HostHardware::pollMemory(rom::PhysAddress address, uint8_t expected, uint32_t limit) {
    uint8_t last = uint8_t(expected ^ 0xFF);
    for (uint32_t count = 0; count < limit && last != expected; ++count) {
        last = bus_.readMemory(address.value);
    }
    return last;
}
uint8_t HostHardware::readMemory(rom::PhysAddress address) {
    return bus_.readMemory(address.value);
}
void HostHardware::writeMemory(rom::PhysAddress address, uint8_t value) {
    bus_.writeMemory(address.value, value);
}
void HostHardware::clearInterruptFlag() {
    bus_.clearInterruptFlag();
}
void HostHardware::setInterruptFlag() {
    bus_.setInterruptFlag();
}
uint32_t HostHardware::readCr0() {
    return bus_.readCr0();
}
uint16_t HostHardware::readMachineStatusWord() {
    return uint16_t(bus_.readMachineStatus());
}
void HostHardware::writeCr0(uint32_t value) {
    bus_.writeCr0(value);
}
void HostHardware::writeBackInvalidate() {
    bus_.writeBackInvalidate();
}
void HostHardware::diskService(uint8_t function) {
    bus_.diskService(function);
}

}  // namespace platform
