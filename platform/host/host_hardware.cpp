// The card's hardware on the host: every operation goes to the simulated bus.
#include "platform/host/host_run.h"

namespace platform {

uint8_t HostHardware::inPort(uint16_t port) {
    return run_.bus->inPort(port);
}
void HostHardware::outPort(uint16_t port, uint8_t value) {
    run_.bus->outPort(port, value);
}
// The loops run on the bus itself: one virtual call for the whole delay or
// poll, every read still a bus access of its own.
void HostHardware::readPortTimes(uint16_t port, uint32_t count) {
    card::Bus& bus = *run_.bus;
    for (uint32_t i = 0; i < count; ++i) {
        (void)bus.inPort(port);
    }
}
uint8_t HostHardware::pollMemory(PhysAddress address, uint8_t expected, uint32_t limit) {
    card::Bus& bus = *run_.bus;
    uint8_t last = uint8_t(expected ^ 0xFF);
    for (uint32_t count = 0; count < limit && last != expected; ++count) {
        last = bus.readMemory(address.value);
    }
    return last;
}
uint8_t HostHardware::readMemory(PhysAddress address) {
    return run_.bus->readMemory(address.value);
}
void HostHardware::writeMemory(PhysAddress address, uint8_t value) {
    run_.bus->writeMemory(address.value, value);
}
void HostHardware::clearInterruptFlag() {
    run_.bus->clearInterruptFlag();
}
void HostHardware::setInterruptFlag() {
    run_.bus->setInterruptFlag();
}
uint32_t HostHardware::readCr0() {
    return run_.bus->readCr0();
}
uint16_t HostHardware::readMachineStatusWord() {
    return uint16_t(run_.bus->readMachineStatus());
}
void HostHardware::writeCr0(uint32_t value) {
    run_.bus->writeCr0(value);
}
void HostHardware::writeBackInvalidate() {
    run_.bus->writeBackInvalidate();
}
void HostHardware::diskService(uint8_t function) {
    run_.bus->diskService(function);
}

}  // namespace platform
