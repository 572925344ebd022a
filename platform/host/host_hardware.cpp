// The card's hardware on the host: every operation goes to the simulated bus.
#include "platform/host/host_run.h"

namespace platform {

uint8_t HostHardware::inPort(uint16_t port) {
    return run_.bus->inPort(port);
}
void HostHardware::outPort(uint16_t port, uint8_t value) {
    run_.bus->outPort(port, value);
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
