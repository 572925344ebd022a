#include "tools/cardrun/decode.h"

namespace cardrun {

namespace {

constexpr uint32_t MAX_LENGTH = 15;

// What follows an opcode: a ModRM byte, and an immediate of one byte, two
// bytes, the operand size ("z": 2, or 4 with 66h), or a far pointer.
enum Shape : uint8_t {
    NONE = 0,
    MODRM = 1,
    IMM8 = 2,
    IMM16 = 4,
    IMMZ = 8,
    MOFFS = 16,   // an offset of the address size
    GROUP3 = 32,  // F6/F7: an immediate only with /0 and /1
    PREFIX = 64,
};

constexpr uint8_t M = MODRM;
constexpr uint8_t I = IMM8;
constexpr uint8_t W = IMM16;
constexpr uint8_t Z = IMMZ;
constexpr uint8_t P = PREFIX;

// The one-byte opcodes, row by row (00h-0Fh, 10h-1Fh, ...).
constexpr uint8_t ONE_BYTE[256] = {
    M,     M,     M,     M,     I, Z, 0,          0,
    M,     M,     M,     M,     I, Z, 0,          0,  // 00
    M,     M,     M,     M,     I, Z, 0,          0,
    M,     M,     M,     M,     I, Z, 0,          0,  // 10
    M,     M,     M,     M,     I, Z, P,          0,
    M,     M,     M,     M,     I, Z, P,          0,  // 20
    M,     M,     M,     M,     I, Z, P,          0,
    M,     M,     M,     M,     I, Z, P,          0,  // 30
    0,     0,     0,     0,     0, 0, 0,          0,
    0,     0,     0,     0,     0, 0, 0,          0,  // 40
    0,     0,     0,     0,     0, 0, 0,          0,
    0,     0,     0,     0,     0, 0, 0,          0,  // 50
    0,     0,     M,     M,     P, P, P,          P,
    Z,     M | Z, I,     M | I, 0, 0, 0,          0,  // 60
    I,     I,     I,     I,     I, I, I,          I,
    I,     I,     I,     I,     I, I, I,          I,  // 70
    M | I, M | Z, M | I, M | I, M, M, M,          M,
    M,     M,     M,     M,     M, M, M,          M,  // 80
    0,     0,     0,     0,     0, 0, 0,          0,
    0,     0,     W | Z, 0,     0, 0, 0,          0,  // 90
    MOFFS, MOFFS, MOFFS, MOFFS, 0, 0, 0,          0,
    I,     Z,     0,     0,     0, 0, 0,          0,  // A0
    I,     I,     I,     I,     I, I, I,          I,
    Z,     Z,     Z,     Z,     Z, Z, Z,          Z,  // B0
    M | I, M | I, W,     0,     M, M, M | I,      M | Z,
    W | I, 0,     W,     0,     0, I, 0,          0,  // C0
    M,     M,     M,     M,     I, I, 0,          0,
    M,     M,     M,     M,     M, M, M,          M,  // D0
    I,     I,     I,     I,     I, I, I,          I,
    Z,     Z,     W | Z, I,     0, 0, 0,          0,  // E0
    P,     0,     P,     P,     0, 0, M | GROUP3, M | GROUP3,
    0,     0,     0,     0,     0, 0, M,          M,  // F0
};

// The two-byte opcodes after 0Fh.
uint8_t twoByteShape(uint8_t op) {
    if (op >= 0x80 && op <= 0x8F) {
        return Z;  // Jcc rel16/32
    }
    switch (op) {
        case 0x05:
        case 0x06:
        case 0x07:
        case 0x08:
        case 0x09:
        case 0x0B:
        case 0x0E:
        case 0x30:
        case 0x31:
        case 0x32:
        case 0x33:
        case 0x34:
        case 0x35:
        case 0x37:
        case 0x77:
        case 0xA0:
        case 0xA1:
        case 0xA2:
        case 0xA8:
        case 0xA9:
        case 0xAA:
        case 0xC8:
        case 0xC9:
        case 0xCA:
        case 0xCB:
        case 0xCC:
        case 0xCD:
        case 0xCE:
        case 0xCF:
            return 0;
        case 0x70:
        case 0x71:
        case 0x72:
        case 0x73:
        case 0xA4:
        case 0xAC:
        case 0xBA:
        case 0xC2:
        case 0xC4:
        case 0xC5:
        case 0xC6:
        case 0x3A:
            return M | I;
        default:
            return M;
    }
}

bool oneByteBranches(uint8_t op) {
    return (op >= 0x70 && op <= 0x7F) || (op >= 0xE0 && op <= 0xE3) || (op >= 0xE8 && op <= 0xEB) ||
           op == 0x9A || op == 0xC2 || op == 0xC3 || op == 0xCA || op == 0xCB || op == 0xCC ||
           op == 0xCD || op == 0xCE || op == 0xCF || op == 0xF4;
}

}  // namespace

bool decodeInstruction(const uint8_t* memory, uint32_t size, uint32_t address, Instruction& out) {
    out = Instruction{};
    uint32_t at = address;
    bool address32 = false;
    // Reads the next byte of the instruction; false past the end of memory
    // or of what a CPU takes for one instruction.
    auto next = [&](uint8_t& byte) {
        if (at >= size || at - address >= MAX_LENGTH) {
            return false;
        }
        byte = memory[at++];
        return true;
    };
    uint8_t op = 0;
    for (;;) {
        if (!next(op)) {
            return false;
        }
        if (ONE_BYTE[op] != PREFIX) {
            break;
        }
        out.operand32 = out.operand32 || op == 0x66;
        address32 = address32 || op == 0x67;
        ++out.prefixes;
    }
    uint8_t shape = ONE_BYTE[op];
    if (op == 0x0F) {
        out.twoByte = true;
        if (!next(op)) {
            return false;
        }
        shape = twoByteShape(op);
        out.branches = op >= 0x80 && op <= 0x8F;
    } else {
        out.branches = oneByteBranches(op);
    }
    out.opcode = op;
    if (shape & MODRM) {
        out.hasModrm = true;
        if (!next(out.modrm)) {
            return false;
        }
        int mod = out.modrm >> 6;
        int rm = out.modrm & 7;
        uint32_t displacement = 0;
        if (mod != 3) {
            if (address32) {
                uint8_t sib = 0;
                if (rm == 4 && !next(sib)) {
                    return false;
                }
                bool noBase = (rm == 5 || (rm == 4 && (sib & 7) == 5)) && mod == 0;
                displacement = mod == 1 ? 1 : mod == 2 || noBase ? 4 : 0;
            } else {
                displacement = mod == 1 ? 1 : mod == 2 || (mod == 0 && rm == 6) ? 2 : 0;
            }
        }
        if (!out.twoByte && (op == 0xF6 || op == 0xF7) && out.regField() <= 1) {
            shape |= op == 0xF6 ? I : Z;
        }
        if (!out.twoByte && op == 0xFF && out.regField() >= 2 && out.regField() <= 5) {
            out.branches = true;
        }
        at += displacement;
    }
    uint32_t immediate = 0;
    immediate += (shape & I) ? 1 : 0;
    immediate += (shape & W) ? 2 : 0;
    immediate += (shape & Z) ? (out.operand32 ? 4 : 2) : 0;
    immediate += (shape & MOFFS) ? (address32 ? 4 : 2) : 0;
    at += immediate;
    if (at > size || at - address > MAX_LENGTH) {
        return false;
    }
    out.length = at - address;
    return true;
}

const char* unrunnable(const Instruction& insn) {
    if (!insn.twoByte && insn.opcode == 0xFF && insn.registerForm()) {
        if (insn.regField() == 3) {
            return "FF /3 (far call) with a register operand";
        }
        if (insn.regField() == 5) {
            return "FF /5 (far jump) with a register operand";
        }
    }
    if (insn.twoByte && insn.opcode == 0x23 && insn.regField() == 7) {
        return "MOV to DR7 (a debug-register breakpoint)";
    }
    return nullptr;
}

}  // namespace cardrun
