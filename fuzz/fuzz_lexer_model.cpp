// The lexer against the reference model of its rules over arbitrary bytes:
// the same tokens, values, line numbers, standard output, standard error and
// exit. The first byte chooses the size of the file reads.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "setup/lexer_model.h"
#include "setup/lexer_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    static constexpr std::array<std::size_t, 4> CHUNKS{{1, 3, 64, 32 * 1024}};
    const std::size_t chunk = CHUNKS[data[0] % CHUNKS.size()];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (!(lexer_run::lex(text, chunk) == lexer_model::lex(text))) {
        std::abort();
    }
    return 0;
}
