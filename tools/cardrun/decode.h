// The length and shape of one x86 instruction as a real-mode CPU reads it
// (16-bit code; 66h and 67h switch the operand and address size), from
// bytes that may end anywhere: every byte is checked against the end of
// memory before it is read.
#pragma once

#include <cstdint>

namespace cardrun {

struct Instruction {
    uint32_t length = 0;    // prefixes, opcode, ModRM, SIB, displacement, immediate
    uint32_t prefixes = 0;  // bytes of prefixes before the opcode
    bool twoByte = false;   // 0Fh, then `opcode`
    uint8_t opcode = 0;
    bool hasModrm = false;
    uint8_t modrm = 0;
    bool operand32 = false;  // a 66h prefix
    bool branches = false;   // may go elsewhere than the next instruction

    int regField() const { return (modrm >> 3) & 7; }
    int rm() const { return modrm & 7; }
    bool registerForm() const { return hasModrm && (modrm >> 6) == 3; }
};

// Decodes the instruction at `address` of `memory` (`size` bytes from
// physical 0). Returns false when its bytes run past the end of memory, or
// past the 15 bytes that a CPU reads of one instruction.
bool decodeInstruction(const uint8_t* memory, uint32_t size, uint32_t address, Instruction& out);

// What the emulator cannot run although a CPU can decode it, named for the
// message ("FF /3 with a register operand"); nullptr for anything else.
const char* unrunnable(const Instruction& insn);

}  // namespace cardrun
