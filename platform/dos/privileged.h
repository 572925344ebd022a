// The privileged instructions, each in a function of its own in the section
// .text.q24priv, which holds nothing else. The executable carries a
// descriptor of that section (the bytes "Q24PRIV1", then its start and end
// as 16-bit offsets in the code segment), so that a CPU emulator can watch
// just these few bytes for them. Under a memory manager (virtual-8086 mode)
// all but SMSW trap.
#pragma once

#include <cstdint>

namespace platform::privileged {

extern "C" {
void q24Cli();
void q24Sti();
uint32_t q24ReadCr0();
// Its argument on the stack whatever -mregparm the build uses.
[[gnu::regparm(0)]] void q24WriteCr0(uint32_t value);
uint16_t q24Smsw();
void q24Wbinvd();
}

inline void clearInterrupts() {
    q24Cli();
}
inline void setInterrupts() {
    q24Sti();
}
inline uint32_t readCr0() {
    return q24ReadCr0();
}
inline void writeCr0(uint32_t value) {
    q24WriteCr0(value);
}
inline uint16_t machineStatusWord() {
    return q24Smsw();
}
inline void writeBackInvalidate() {
    q24Wbinvd();
}

}  // namespace platform::privileged
