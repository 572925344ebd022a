// The ROM signature check and the loading of the image file into the image
// store, with its size, range and checksum.
#pragma once

#include <cstdint>

#include "flash/writer.h"

namespace flash {

// Ends the run (exit code 2) when the processor is in protected or
// virtual-8086 mode (image_store.h's check).
void checkRealMode(FlashWriter& run);
// Warns when the ROM is not the card's, then allocates the image store.
void checkRomSignature(FlashWriter& run);
// Four DOS memory blocks; exit code 203 when DOS can't give them.
void allocateImageStore(FlashWriter& run);
// Opens and checks the image file, loads it and prints the summary.
void loadImage(FlashWriter& run);
// Reads the open file into the store, at most `maxRecords` records (the
// size that was checked); returns the number of records read.
uint32_t readImageBlocks(FlashWriter& run, int handle, uint32_t maxRecords);

}  // namespace flash
