// DOS MZ executables: the header's fields, the checks that decide whether a
// file can be loaded at all, and the load itself into conventional memory
// (the load module copied to its segment, its relocations applied).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cardrun {

struct MzHeader {
    uint16_t lastPageBytes = 0;  // bytes used in the last 512-byte page, 0 = all
    uint16_t pages = 0;          // 512-byte pages of the file, header included
    uint16_t relocations = 0;
    uint16_t headerParagraphs = 0;
    uint16_t minAlloc = 0;  // paragraphs needed beyond the load module
    uint16_t maxAlloc = 0;  // paragraphs wanted beyond the load module
    uint16_t ss = 0;        // relative to the load segment
    uint16_t sp = 0;
    uint16_t ip = 0;
    uint16_t cs = 0;  // relative to the load segment
    uint16_t relocationTable = 0;
};

struct MzImage {
    MzHeader header;
    std::vector<uint8_t>
        module;  // the load module: the file after its header, as long as the header says
    // Each relocation as (segment, offset) relative to the load segment.
    std::vector<std::pair<uint16_t, uint16_t>> fixups;

    uint32_t moduleParagraphs() const { return uint32_t((module.size() + 15) / 16); }
};

// Takes a whole file's bytes. Returns 0, or -1 with `problem` saying why the
// file is no executable that can be loaded.
int parseMz(const std::vector<uint8_t>& file, MzImage& image, std::string& problem);

// Copies the load module to `memory` at `loadSegment` and adds the load
// segment to every relocated word. `memory` covers physical 0 up to its size,
// which the caller has checked holds the module.
void loadMz(const MzImage& image, uint16_t loadSegment, uint8_t* memory);

}  // namespace cardrun
