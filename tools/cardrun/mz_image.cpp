/*
 * Turns the bytes of a DOS executable into a load module with its list of fixups, then puts that
 * module into emulated memory. parseMz returns 0, or -1 with the reason in `problem`, and may then
 * leave `image` partly filled. It checks the fixups against the module's size, which lets loadMz
 * patch without looking again; room in memory is the caller's to check first.
 */
#include "tools/cardrun/mz_image.h"

#include <cstring>

#include "rom/little_endian.h"

namespace cardrun {

namespace {

constexpr std::size_t HEADER_FIELDS = 28;  // the fixed part of the header
constexpr uint32_t PAGE = 512;

// No bounds check here: the caller must know that both bytes at `at` exist.
uint16_t word(const std::vector<uint8_t>& bytes, std::size_t at) {
    return rom::getWord(&bytes[at]);
}

}  // namespace

int parseMz(const std::vector<uint8_t>& file, MzImage& image, std::string& problem) {
    if (file.size() < HEADER_FIELDS) {
        problem = "too short for a DOS executable";
        return -1;
    }
    if (!((file[0] == 'M' && file[1] == 'Z') || (file[0] == 'Z' && file[1] == 'M'))) {
        problem = "not a DOS executable (no MZ header)";
        return -1;
    }
    MzHeader& h = image.header;
    h.lastPageBytes = word(file, 2);
    h.pages = word(file, 4);
    h.relocations = word(file, 6);
    h.headerParagraphs = word(file, 8);
    h.minAlloc = word(file, 10);
    h.maxAlloc = word(file, 12);
    h.ss = word(file, 14);
    h.sp = word(file, 16);
    h.ip = word(file, 20);
    h.cs = word(file, 22);
    h.relocationTable = word(file, 24);

    if (h.pages == 0 || h.lastPageBytes >= PAGE) {
        problem = "the MZ header's file length does not hold";
        return -1;
    }
    // A last-page count of 0 means a full page. With 3 pages and a count of 100, the length is
    // 1536 - 412 = 1124.
    uint32_t fileLength = uint32_t(h.pages) * PAGE;
    if (h.lastPageBytes != 0) {
        fileLength -= PAGE - h.lastPageBytes;
    }
    uint32_t headerLength = uint32_t(h.headerParagraphs) * 16;
    if (headerLength < HEADER_FIELDS || headerLength > fileLength) {
        problem = "the MZ header's header length does not hold";
        return -1;
    }
    // A longer file passes; what follows fileLength is not loaded.
    if (file.size() < fileLength) {
        problem = "shorter than its MZ header says (" + std::to_string(file.size()) + " of " +
                  std::to_string(fileLength) + " bytes)";
        return -1;
    }
    uint32_t tableEnd = uint32_t(h.relocationTable) + uint32_t(h.relocations) * 4;
    if (h.relocations != 0 && (h.relocationTable < HEADER_FIELDS || tableEnd > headerLength)) {
        problem = "the MZ header's relocation table lies outside the header";
        return -1;
    }
    // Without the header, the entry point and the fixups count from the module's first byte. An
    // empty module fails the entry check below.
    image.module.assign(file.begin() + headerLength, file.begin() + fileLength);
    uint32_t moduleSize = uint32_t(image.module.size());
    uint32_t entry = uint32_t(h.cs) * 16 + h.ip;
    if (entry >= moduleSize) {
        problem = "the MZ header's entry point lies outside the program";
        return -1;
    }
    image.fixups.clear();
    for (uint32_t i = 0; i < h.relocations; ++i) {
        std::size_t at = h.relocationTable + i * 4;
        uint16_t offset = word(file, at);
        uint16_t segment = word(file, at + 2);
        // The 2 covers the whole word to patch: in a module of 100 bytes, 98 is the last offset
        // accepted.
        if (uint32_t(segment) * 16 + offset + 2 > moduleSize) {
            problem = "a relocation of the MZ header lies outside the program";
            return -1;
        }
        image.fixups.emplace_back(segment, offset);
    }
    return 0;
}

void loadMz(const MzImage& image, uint16_t loadSegment, uint8_t* memory) {
    uint8_t* base = memory + uint32_t(loadSegment) * 16;
    std::memcpy(base, image.module.data(), image.module.size());
    // Patches the copy in memory, so the copy comes first. Loaded at 0110h, a stored segment of
    // 0012h becomes 0122h.
    for (auto [segment, offset] : image.fixups) {
        uint8_t* p = base + uint32_t(segment) * 16 + offset;
        rom::putWord(p, uint16_t(rom::getWord(p) + loadSegment));
    }
}

}  // namespace cardrun
