#include "tools/cardrun/launch.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "rom/little_endian.h"
#include "tools/cardrun/statistics.h"

namespace cardrun {

namespace {

constexpr uint32_t MEMORY_TOP_PARAGRAPH = RAM_SIZE / 16;
constexpr uint16_t LOAD_SEGMENT = PSP_SEGMENT + 0x10;
// The marked descriptor of the program's privileged section.
constexpr char PRIVILEGED_MARK[] = "Q24PRIV1";

void putWord(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// The privileged section of the load module, as offsets from the initial CS;
// false when the program carries no descriptor. Only this section is watched
// instruction by instruction (the code hook of buildMachine), and a register
// that a privileged instruction loads from the card (MOV from CR0, SMSW) gets
// its value at the next watched instruction, before that one runs. That
// holds only because each privileged helper's `ret` lies inside the section:
// the section must end after the last helper's `ret`, or the register would
// be left as the emulator set it.
bool findPrivilegedSection(const MzImage& image, uint16_t& start, uint16_t& end) {
    const auto& bytes = image.module;
    std::string_view mark(PRIVILEGED_MARK);
    for (std::size_t i = 0; i + mark.size() + 4 <= bytes.size(); ++i) {
        if (std::memcmp(bytes.data() + i, mark.data(), mark.size()) == 0) {
            const uint8_t* p = bytes.data() + i + mark.size();
            start = rom::getWord(p);
            end = rom::getWord(p + 2);
            return start <= end;
        }
    }
    return false;
}

// DOS's part of memory: the interrupt vectors, the default Ctrl-C handler
// (which ends the program as a break ends it, with 255), the environment and
// the PSP with the command tail.
void layOutDos(Machine& m, const std::string& tail, uint16_t programTop) {
    static const uint8_t BREAK_STUB[] = {0xB8, 0xFF, 0x4C, 0xCD, 0x21};  // mov ax,4CFFh; int 21h
    std::memcpy(m.ram + BREAK_STUB_SEGMENT * 16, BREAK_STUB, sizeof BREAK_STUB);
    putWord(m.ram + 0x23 * 4, 0);
    putWord(m.ram + 0x23 * 4 + 2, BREAK_STUB_SEGMENT);

    // No variables (Q24_CARD is the card session's, never the program's); the
    // program's name.
    uint8_t* env = m.ram + ENVIRONMENT_SEGMENT * 16;
    env[0] = 0;
    env[1] = 0;
    putWord(env + 2, 1);
    std::string path = "C:\\" + m.program + ".EXE";
    std::memcpy(env + 4, path.c_str(), path.size() + 1);

    uint8_t* psp = m.ram + PSP_SEGMENT * 16;
    psp[0] = 0xCD;  // INT 20h
    psp[1] = 0x20;
    putWord(psp + 2, programTop);
    putWord(psp + 0x2C, ENVIRONMENT_SEGMENT);
    std::memset(psp + 0x5C, ' ', 12);  // the two FCBs, empty
    psp[0x5C] = 0;
    std::memset(psp + 0x6C, ' ', 12);
    psp[0x6C] = 0;
    psp[0x80] = uint8_t(tail.size());
    std::memcpy(psp + 0x81, tail.data(), tail.size());
    psp[0x81 + tail.size()] = '\r';
}

uint32_t neededParagraphs(const MzImage& image) {
    return 0x10 + image.moduleParagraphs() + image.header.minAlloc;
}

}  // namespace

std::string programName(const std::string& path) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    name = name.substr(0, name.find('.'));
    for (char& c : name) {
        if (c >= 'a' && c <= 'z') {
            c = char(c - 'a' + 'A');
        }
    }
    return name;
}

int checkFits(const MzImage& image, std::string& problem) {
    uint32_t needed = neededParagraphs(image);
    uint32_t available = MEMORY_TOP_PARAGRAPH - PSP_SEGMENT;
    if (needed > available) {
        problem = "too large for the memory (" + std::to_string(needed * 16) + " bytes of " +
                  std::to_string(available * 16) + ")";
        return -1;
    }
    return 0;
}

int runProgram(Machine& m, const MzImage& image, const std::string& tail) {
    m.ram = static_cast<uint8_t*>(std::aligned_alloc(4096, RAM_SIZE));
    std::memset(m.ram, 0, RAM_SIZE);
    // When the card resets, the program is gone: what its console still
    // holds goes out, and the run ends.
    if (int code = m.card.open(m.program, m, [&m] { endProgram(m, 0, true); })) {
        return code;
    }
    if (m.options.consoleBreak) {
        session::installConsoleBreak();
    }
    const card::CardState& card = m.card.state();
    m.v86 = card.cpuV86;

    // What DOS has free once the program is loaded is bounded by dos.memory:
    // all that the program's block grows beyond its load size and DOS's
    // blocks take together, whatever the program gives back of its load.
    uint32_t needed = neededParagraphs(image);
    uint32_t available = MEMORY_TOP_PARAGRAPH - PSP_SEGMENT;
    m.dos.memoryEnd = uint16_t(MEMORY_TOP_PARAGRAPH);
    m.dos.loadParagraphs = needed;
    m.dos.budget = card.dosMemory / 16;
    uint32_t free = std::min<uint32_t>(m.dos.budget, available - needed);
    uint32_t wanted = 0x10 + image.moduleParagraphs() + uint32_t(image.header.maxAlloc);
    uint32_t given = std::clamp<uint32_t>(wanted, needed, needed + free);
    m.dos.blocks.push_back(MemoryBlock{PSP_SEGMENT, given});
    m.dos.files.fill(-1);
    for (std::size_t h = 0; h <= 2; ++h) {
        m.dos.files[h] = m.options.console[h];
    }

    loadMz(image, LOAD_SEGMENT, m.ram);
    layOutDos(m, tail, uint16_t(PSP_SEGMENT + given));

    uint16_t codeSegment = uint16_t(LOAD_SEGMENT + image.header.cs);
    uint32_t codeBase = uint32_t(codeSegment) * 16;
    uint16_t start = 0;
    uint16_t end = 0;
    uint32_t privStart = codeBase;
    uint32_t privEnd = uint32_t(LOAD_SEGMENT) * 16 + uint32_t(image.module.size());
    if (findPrivilegedSection(image, start, end)) {
        privStart = codeBase + start;
        privEnd = codeBase + end;
    }
    buildMachine(m, privStart, privEnd);
    if (m.options.statistics) {
        startStatistics(m);
    }

    setReg16(m, UC_X86_REG_DS, PSP_SEGMENT);
    setReg16(m, UC_X86_REG_ES, PSP_SEGMENT);
    setReg16(m, UC_X86_REG_SS, uint16_t(LOAD_SEGMENT + image.header.ss));
    uint32_t sp = image.header.sp;
    uc_reg_write(m.uc, UC_X86_REG_ESP, &sp);
    setReg16(m, UC_X86_REG_CS, codeSegment);
    uint32_t ip = image.header.ip;
    uc_reg_write(m.uc, UC_X86_REG_EIP, &ip);
    return runMachine(m);
}

}  // namespace cardrun
