// The ROM signature check and the loading of the image file into the image
// store, with its size, range and checksum.
#pragma once

#include <cstdint>

#include "flash/writer.h"

namespace flash {

// Warns when the ROM is not the card's, then allocates the image store.
void checkRomSignature(FlashWriter& run);
// Four blocks from the DOS heap; exit code 203 when the heap can't give them.
void allocateImageStore(FlashWriter& run);
// Opens and checks the image file, loads it and prints the summary.
void loadImage(FlashWriter& run);
// Reads the open file into the store, at most `maxRecords` records (the
// size that was checked); returns the number of records read.
uint32_t readImageBlocks(FlashWriter& run, int handle, uint32_t maxRecords);

// The store's bytes from image offset `offset` to the end of its block.
uint8_t* imageBytes(ImageStore& image, uint32_t offset);

}  // namespace flash
