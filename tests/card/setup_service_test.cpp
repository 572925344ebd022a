// The simulated setup service, case by case: what each request does to the
// record, the working and recorded setups, and the log line it leaves.
#include "card/setup_service.h"

#include <gtest/gtest.h>

#include <map>

#include "rom/setup_abi.h"

namespace {

using rom::RealAddress;

// The program's memory: blocks at fixed real-mode addresses.
struct Memory : card::ProgramMemory {
    // Windows handed out by resolve point straight into these vectors, so replacing or erasing a
    // block makes its earlier windows dangle.
    std::map<uint32_t, std::vector<uint8_t>> blocks;  // by physical start
    card::MemoryWindow resolve(RealAddress a) override {
        uint32_t p = a.physical().value;
        for (auto& [start, bytes] : blocks) {
            // The first comparison keeps the unsigned subtraction from wrapping. The window runs
            // from the address to the end of its block: 5 bytes into an 11-byte block leaves 6.
            if (p >= start && p - start < bytes.size()) {
                return {bytes.data() + (p - start), bytes.size() - (p - start)};
            }
        }
        // An address in no block gets an empty window, which is how the tests present memory that
        // is not there.
        return {};
    }
};

struct Store : card::StoreSink {
    int saves = 0;
    bool fail = false;
    // The attempt is counted even when it is made to fail.
    int saveAfterStore() override {
        ++saves;
        return fail ? -1 : 0;
    }
};

// Record and data sit in separate blocks, so a test can take the data away and keep the record.
constexpr RealAddress RECORD{0x1000, 0};
constexpr RealAddress DATA{0x2000, 0};

struct SetupService : ::testing::Test {
    // The member shares its name with the namespace. Names such as card::Setup still work inside
    // the fixture, because the lookup before :: considers only namespaces and types.
    card::CardState card = card::factoryCard();
    Memory memory;
    Store store;

    // Calls the service with `record` at RECORD; returns the record as the service left it.
    std::vector<uint8_t> call(std::vector<uint8_t> record) {
        // Each call builds a new service, whose working setup starts from the recorded one.
        // Changes to the working setup therefore do not carry over to the next call; a test that
        // needs that must keep its own service.
        memory.blocks[RECORD.physical().value] = std::move(record);
        card::SetupService service = card::makeSetupService(card, memory, store);
        card::callService(service, RECORD);
        // The service ends with this function, so its working setup is copied out for the test to
        // look at.
        working = service.working;
        return memory.blocks[RECORD.physical().value];
    }
    // Filled in by call() only; tests that build their own service look at service.working
    // instead.
    card::Setup working;
};

// function, status (FF FF: left by the caller), item, value, data
std::vector<uint8_t> request(uint16_t fn, uint8_t item = 0, uint16_t value = 0,
                             RealAddress data = {}) {
    // Eleven bytes, low byte first: function at 0-1, status at 2-3, item at 4, value at 5-6, data
    // offset at 7-8 and segment at 9-10. A value of 0x1234 is stored as 34 12.
    return {uint8_t(fn),
            uint8_t(fn >> 8),
            0xFF,
            0xFF,
            item,
            uint8_t(value),
            uint8_t(value >> 8),
            uint8_t(data.offset),
            uint8_t(data.offset >> 8),
            uint8_t(data.segment),
            uint8_t(data.segment >> 8)};
}

TEST_F(SetupService, IdentifyAnswersTheProbeAndStartsFromTheRecordedSetup) {
    card.recorded.values[rom::USB_ENABLE_ITEM] = 0;
    auto r = call(request(rom::SETUP_FN_IDENTIFY, rom::SETUP_PROBE));
    EXPECT_EQ(r, (std::vector<uint8_t>{0, 0, 0, 0, rom::SETUP_PROBE_REPLY, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(working, card.recorded);
    EXPECT_EQ(card.last.serviceLog, std::vector<std::string>{"identify -> 0"});
}

TEST_F(SetupService, ServiceOffLeavesTheRecordUntouched) {
    card.servicePresent = false;
    auto before = request(rom::SETUP_FN_IDENTIFY, rom::SETUP_PROBE);
    EXPECT_EQ(call(before), before);
    EXPECT_TRUE(card.last.serviceLog.empty());
}

TEST_F(SetupService, RefusedRequestsAnswerTheFaultAndChangeNothing) {
    card.faults.refuseIdentify = 7;
    card.faults.refuseLoadDefaults = 8;
    card.faults.refuseStore = 9;
    card.faults.refuseQuery = 10;
    card.faults.refuseSet[1] = 3;
    card::CardState before = card;
    struct Case {
        std::vector<uint8_t> request;
        std::string log;
    } cases[] = {
        {request(rom::SETUP_FN_IDENTIFY, rom::SETUP_PROBE), "identify -> 7"},
        {request(rom::SETUP_FN_LOAD_DEFAULTS), "load-defaults -> 8"},
        {request(rom::SETUP_FN_STORE), "store -> 9"},
        {request(rom::SETUP_FN_QUERY_ITEM, 11, 0x1234), "query 11 -> 10 -"},
        {request(rom::SETUP_FN_SET_ITEM, 1, 6), "set 1 6 -> 3"},
    };
    for (const Case& c : cases) {
        card.last = {};
        auto r = call(c.request);
        uint16_t fault = std::stoi(c.log.substr(c.log.find("-> ") + 3));
        auto expected = c.request;
        expected[2] = uint8_t(fault);
        expected[3] = 0;
        EXPECT_EQ(r, expected) << c.log;
        EXPECT_EQ(card.last.serviceLog, std::vector<std::string>{c.log});
        card.last = before.last;
        EXPECT_EQ(card, before) << c.log;
        EXPECT_EQ(working, before.recorded) << c.log;
    }
    EXPECT_EQ(store.saves, 0);
}

TEST_F(SetupService, LoadDefaultsAndStore) {
    card.recorded.values[rom::VIDEO_MEMORY_ITEM] = 0;
    card.inUse.values[rom::VIDEO_MEMORY_ITEM] = 256;
    memory.blocks[RECORD.physical().value] = request(rom::SETUP_FN_LOAD_DEFAULTS);
    card::SetupService service = card::makeSetupService(card, memory, store);
    card::callService(service, RECORD);
    EXPECT_EQ(service.working, card::asShippedSetup(32));
    EXPECT_EQ(card.recorded.values[rom::VIDEO_MEMORY_ITEM], 0);

    memory.blocks[RECORD.physical().value] = request(rom::SETUP_FN_STORE);
    card::callService(service, RECORD);
    EXPECT_EQ(card.recorded, card::asShippedSetup(32));
    EXPECT_EQ(card.inUse.values[rom::VIDEO_MEMORY_ITEM], 256);  // in use only after a reset
    EXPECT_EQ(store.saves, 1);
    EXPECT_EQ(card.last.serviceLog, (std::vector<std::string>{"load-defaults -> 0", "store -> 0"}));
}

TEST_F(SetupService, StoreThatCannotBeSavedFails) {
    store.fail = true;
    card::Setup before = card.recorded;
    memory.blocks[RECORD.physical().value] = request(rom::SETUP_FN_LOAD_DEFAULTS);
    card::SetupService service = card::makeSetupService(card, memory, store);
    service.working.values[rom::USB_ENABLE_ITEM] = 0;
    memory.blocks[RECORD.physical().value] = request(rom::SETUP_FN_STORE);
    card::callService(service, RECORD);
    EXPECT_EQ(rom::getWord(&memory.blocks[RECORD.physical().value][2]), 1);
    EXPECT_EQ(card.recorded, before);
    EXPECT_EQ(card.last.serviceLog, std::vector<std::string>{"store -> 1"});
}

TEST_F(SetupService, Query) {
    struct Case {
        bool supported;
        uint8_t item;
        uint16_t status;
        uint16_t value;  // in the record afterwards
        std::string log;
    } cases[] = {
        {true, 7, 0, 32, "query 7 -> 0 32"},       {false, 7, 1, 0xBEEF, "query 7 -> 1 -"},
        {true, 11, 0, 1024, "query 11 -> 0 1024"}, {true, 1, 0, 12, "query 1 -> 0 12"},
        {true, 15, 1, 0xBEEF, "query 15 -> 1 -"},
    };
    for (const Case& c : cases) {
        card.last = {};
        card.userInfoSupported = c.supported;
        auto r = call(request(rom::SETUP_FN_QUERY_ITEM, c.item, 0xBEEF));
        EXPECT_EQ(rom::getWord(&r[2]), c.status) << c.log;
        EXPECT_EQ(rom::getWord(&r[5]), c.value) << c.log;
        EXPECT_EQ(card.last.serviceLog, std::vector<std::string>{c.log});
    }
}

TEST_F(SetupService, SetChecksTheValueInTheItemsWidth) {
    struct Case {
        uint8_t item;
        uint16_t value;  // the 16 bits at offsets 5-6
        uint16_t status;
        uint16_t stored;  // the working value afterwards
        std::string log;
    } cases[] = {
        // 8-bit items read only offset 5: the high byte is what an earlier request left.
        {0, 0xAB01, 0, 1, "set 0 1 -> 0"},     {0, 0x0002, 1, 0, "set 0 2 -> 1"},
        {14, 0x0C01, 0, 1, "set 14 1 -> 0"},   {1, 1047, 0, 1047, "set 1 1047 -> 0"},
        {1, 13, 1, 12, "set 1 13 -> 1"},       {1, 0x010C, 1, 12, "set 1 268 -> 1"},
        {2, 2, 0, 2, "set 2 2 -> 0"},          {3, 3, 1, 2, "set 3 3 -> 1"},
        {4, 0, 0, 0, "set 4 0 -> 0"},          {4, 3, 0, 3, "set 4 3 -> 0"},
        {4, 4, 1, 2, "set 4 4 -> 1"},          {8, 2, 0, 2, "set 8 2 -> 0"},
        {10, 2, 0, 2, "set 10 2 -> 0"},        {11, 4096, 0, 4096, "set 11 4096 -> 0"},
        {11, 0, 0, 0, "set 11 0 -> 0"},        {11, 4224, 1, 1024, "set 11 4224 -> 1"},
        {11, 100, 1, 1024, "set 11 100 -> 1"},
    };
    for (const Case& c : cases) {
        card.last = {};
        auto r = call(request(rom::SETUP_FN_SET_ITEM, c.item, c.value));
        EXPECT_EQ(rom::getWord(&r[2]), c.status) << c.log;
        EXPECT_EQ(working.values[c.item], c.stored) << c.log;
        EXPECT_EQ(card.last.serviceLog, std::vector<std::string>{c.log});
    }
}

TEST_F(SetupService, UnknownItemAndFunctionFail) {
    auto r = call(request(rom::SETUP_FN_SET_ITEM, 15, 1));
    EXPECT_EQ(rom::getWord(&r[2]), 1);
    r = call(request(3));
    EXPECT_EQ(rom::getWord(&r[2]), 1);
    EXPECT_EQ(card.last.serviceLog, (std::vector<std::string>{"set 15 1 -> 1", "function 3 -> 1"}));
}

TEST_F(SetupService, UserInformationIsReadThroughTheAddressUpToTheBlocksEnd) {
    std::vector<uint8_t> forty(40);
    for (std::size_t i = 0; i < forty.size(); ++i) {
        forty[i] = uint8_t(i + 1);
    }
    std::string first32 = "0102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F20";
    struct Case {
        std::vector<uint8_t> block;  // at DATA; empty: no block there
        bool supported;
        uint16_t capacity;
        uint16_t refuse;
        uint16_t status;
        std::string log;
        std::vector<uint8_t> stored;  // the working item afterwards
    } cases[] = {
        {forty, true, 32, 0, 0, "set 7 " + first32 + " -> 0",
         std::vector<uint8_t>(forty.begin(), forty.begin() + 32)},
        {{'A', 'B', 'C'}, true, 8, 0, 0, "set 7 414243 -> 0", {'A', 'B', 'C', 0, 0, 0, 0, 0}},
        {{'A', 'B', 'C'}, true, 8, 5, 5, "set 7 414243 -> 5", std::vector<uint8_t>(8, 0)},
        {{'A'}, false, 8, 0, 1, "set 7 - -> 1", std::vector<uint8_t>(8, 0)},
        {{'A'}, true, 0, 0, 0, "set 7 - -> 0", {}},
        {{}, true, 2, 0, 0, "set 7 FFFF -> 0", {0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        card = card::factoryCard();
        card.userInfoSupported = c.supported;
        card.userInfoCapacity = c.capacity;
        card.recorded.userInfo.assign(c.capacity, 0);
        card.faults.refuseSet[7] = c.refuse;
        memory.blocks.erase(DATA.physical().value);
        if (!c.block.empty()) {
            memory.blocks[DATA.physical().value] = c.block;
        }
        // The value field holds leftovers; item 7 reads only `data`.
        auto r = call(request(rom::SETUP_FN_SET_ITEM, 7, 0x1234, DATA));
        EXPECT_EQ(rom::getWord(&r[2]), c.status) << c.log;
        EXPECT_EQ(working.userInfo, c.stored) << c.log;
        EXPECT_EQ(card.last.serviceLog, std::vector<std::string>{c.log});
    }
}

TEST_F(SetupService, ShortRecordBlockTakesTheStatusAndNothingBeyond) {
    auto r = call({rom::SETUP_FN_LOAD_DEFAULTS, 0, 0xFF, 0xFF});
    EXPECT_EQ(r, (std::vector<uint8_t>{1, 0, 0, 0}));
    // A record at an address of nothing: the service reads FFh bytes and answers into nothing.
    card::SetupService service = card::makeSetupService(card, memory, store);
    card::callService(service, RealAddress{0x3000, 0});
    EXPECT_EQ(card.last.serviceLog.back(), "function 65535 -> 1");
}

TEST_F(SetupService, LogKeepsTheFirstCallsAndCountsTheRest) {
    memory.blocks[RECORD.physical().value] = request(rom::SETUP_FN_QUERY_ITEM, 1);
    card::SetupService service = card::makeSetupService(card, memory, store);
    for (std::size_t i = 0; i < card::SERVICE_LOG_LIMIT + 5; ++i) {
        card::callService(service, RECORD);
    }
    EXPECT_EQ(card.last.serviceLog.size(), card::SERVICE_LOG_LIMIT);
    EXPECT_EQ(card.last.serviceLog.back(), "query 1 -> 0 12");
    EXPECT_EQ(card.last.serviceCallsNotLogged, 5u);
}

}  // namespace
