// The card's side of a run without the host DOS, as cardrun drives it: the
// card opened and recorded, the bus and the setup service over a program
// memory of the caller's, the save after a store and at the end.
#include "session/card_session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/host_child.h"
#include "rom/setup_abi.h"

namespace {

using namespace host_test;

// Its own program memory, its own output, the same record on the card.
struct OneBlockMemory final : card::ProgramMemory {
    rom::SetupRequest request;
    card::MemoryWindow resolve(rom::RealAddress address) override {
        if (address.segment != 0x2000 || address.offset != 0) {
            return {};
        }
        return {request.bytes.data(), request.bytes.size()};
    }
};

TEST(CardSession, RecordsTheRunOfAnotherProgramsMemory) {
    TempFolder dir;
    card::CardState before = card::factoryCard();
    before.trace = true;
    saveCard(dir, before);
    for (bool saveFails : {false, true}) {
        Outcome r = runChild(dir, [saveFails] {
            OneBlockMemory memory;
            session::CardSession session;
            session::CardSessionHooks hooks;
            hooks.beforeMessage = [] { (void)!::write(1, "[out]", 5); };
            if (session::openCardSession(session, "ZIRL", memory, std::move(hooks)) != 0) {
                std::_Exit(1);
            }
            session.bus->outPort(0x22, 0x27);
            session.bus->noteFarCall(0xF000, 0xFFE6);
            rom::setRequestFunction(memory.request, rom::SETUP_FN_IDENTIFY);
            card::callService(*session.service, {0x2000, 0});
            rom::setRequestFunction(memory.request, rom::SETUP_FN_STORE);
            if (saveFails) {
                noRoomForTheCard();
            }
            card::callService(*session.service, {0x2000, 0});
            std::_Exit(session::closeCardSession(session, 0, false));
        });
        card::CardState after = loadCard(dir);
        if (saveFails) {
            EXPECT_EQ(r.exitCode, session::CARD_EXIT_SAVE_FAILED);
            EXPECT_EQ(r.out, "[out][out]");
            EXPECT_EQ(r.err,
                      "7q24.card: cannot save the card: File too large\n"
                      "7q24.card: cannot save the card: File too large\n");
            EXPECT_EQ(after.last.program, "ZIRL");  // the first run's record stays
            EXPECT_EQ(after.last.exitCode, 0);
            continue;
        }
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(after.last.program, "ZIRL");
        EXPECT_EQ(after.last.busAccesses, 1u);
        EXPECT_EQ(after.last.serviceLog, (std::vector<std::string>{"identify -> 0", "store -> 0"}));
        EXPECT_EQ(cardTrace(dir), "out 022 27\ncall F000:FFE6\n");
    }
}

}  // namespace
