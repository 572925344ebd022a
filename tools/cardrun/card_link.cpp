#include "tools/cardrun/card_link.h"

#include <cstdlib>

namespace cardrun {

void CardLink::open(std::string_view program, card::ProgramMemory& memory,
                    std::function<void()> beforeReset) {
    platform::CardSessionHooks hooks;
    hooks.reset = [this, beforeReset] {
        beforeReset();
        end(0, true);
    };
    // A break is taken at the program's next DOS call, not at STI.
    if (int code = platform::openCardSession(session_, program, memory, std::move(hooks))) {
        std::_Exit(code);
    }
}

void CardLink::end(int code, bool reset) {
    std::_Exit(platform::closeCardSession(session_, code, reset));
}

}  // namespace cardrun
