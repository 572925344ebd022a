/*
 * Binds a fresh run's lexer and ROM-visible blocks to its platform.
 */
#include "setup/brendax.h"

namespace setup {

Brendax::Brendax(platform::Dos& dos_, platform::RomBios& rom_) : dos(dos_), rom(rom_) {
    initLexer(lexer, dos);
    // Taking addresses once suffices: the record holding both blocks can't be copied or moved.
    setItemRequestAddress = rom.addressOf(setItemRequest.bytes.data(), setItemRequest.bytes.size());
    stringBufferAddress = rom.addressOf(lexer.stringBuffer, sizeof lexer.stringBuffer);
}

}  // namespace setup
