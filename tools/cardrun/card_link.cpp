#include "tools/cardrun/card_link.h"

namespace cardrun {

int CardLink::open(std::string_view program, card::ProgramMemory& memory,
                   std::function<void()> onReset) {
    session::CardSessionHooks hooks;
    hooks.reset = std::move(onReset);
    // A break is taken at the program's next DOS call, not at STI.
    return session::openCardSession(session_, program, memory, std::move(hooks));
}

int CardLink::end(int code, bool reset) {
    return session::closeCardSession(session_, code, reset);
}

}  // namespace cardrun
