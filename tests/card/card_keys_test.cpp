// The card's keys as cardsim reads and writes them, and the setup file that
// export makes of a setup.
#include "card/card_keys.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

std::string get(const card::CardState& s, std::string_view key) {
    std::string value;
    std::string problem;
    EXPECT_EQ(card::getCardKey(s, key, value, problem), 0) << key << ": " << problem;
    return value;
}

TEST(CardKeys, FactoryCardValues) {
    card::CardState s = card::factoryCard();
    struct Case {
        std::string key;
        std::string value;
    } cases[] = {
        {"rom.signature", "TARV7Q24"},
        {"rom.revision", "1.2a"},
        {"chip", "at29c010a"},
        {"service", "on"},
        {"userinfo", "32"},
        {"refuse.identify", "0"},
        {"refuse.set.14", "0"},
        {"dos.memory", "500000"},
        {"chip.sdp", "on"},
        {"chip.write-us", "10000"},
        {"chip.fail-page", "none"},
        {"chip.drop-byte", "none"},
        {"chip.protect", "off"},
        {"reset-after-signal", "1"},
        {"trace", "off"},
        {"cpu.v86", "off"},
        {"recorded.1", "12"},
        {"in-use.11", "1024"},
        {"as-shipped.4", "2"},
        {"recorded.7", std::string(64, '0')},
        {"chipset.27", "33"},
        {"chipset.28", "43"},
        {"chipset.51", "00"},
        {"board", "06"},
        {"cr0", "00000010"},
        {"last.program", ""},
        {"last.exit", "0"},
        {"last.time-us", "0"},
        {"last.bus", "0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(get(s, c.key), c.value) << c.key;
    }
    EXPECT_EQ(get(card::factoryCard(card::ChipType::Sst29ee010), "chip.write-us"), "5000");
}

TEST(CardKeys, SetThenGet) {
    struct Case {
        std::string_view key;
        std::string_view value;
        std::string got;  // what get answers afterwards
    } cases[] = {
        {"rom.signature", "ABC", "ABC"},
        {"rom.signature", "", ""},
        {"rom.revision", "2.10c", "2.10c"},
        {"service", "off", "off"},
        {"userinfo", "off", "off"},
        {"userinfo", "65535", "65535"},
        {"refuse.set.1", "3", "3"},
        {"refuse.load-defaults", "65535", "65535"},
        {"dos.memory", "4294967295", "4294967295"},
        {"chip.fail-page", "1023", "1023"},
        {"chip.fail-page", "none", "none"},
        {"chip.drop-byte", "131071", "131071"},
        {"chip.drop-byte", "none", "none"},
        {"chip.sdp", "off", "off"},
        {"reset-after-signal", "0", "0"},
        {"trace", "on", "on"},
        {"cpu.v86", "on", "on"},
        {"recorded.4", "3", "3"},
        {"in-use.11", "4096", "4096"},
        {"recorded.7", "4142", "4142" + std::string(60, '0')},
        {"recorded.7", "ab", "AB" + std::string(62, '0')},
    };
    for (const Case& c : cases) {
        card::CardState s = card::factoryCard();
        std::string problem;
        ASSERT_EQ(card::setCardKey(s, c.key, c.value, problem), 0) << c.key << ": " << problem;
        EXPECT_EQ(get(s, c.key), c.got) << c.key;
    }
}

TEST(CardKeys, BadKeysAndValuesChangeNothing) {
    struct Case {
        std::string key;
        std::string value;
        std::string problem;
    } cases[] = {
        {"bogus", "1", "unknown key bogus"},
        {"refuse.set.15", "1", "unknown key refuse.set.15"},
        {"recorded.01", "1", "unknown key recorded.01"},
        {"chip", "sst29ee010", "chip can't be set"},
        {"as-shipped.1", "12", "as-shipped.1 can't be set"},
        {"cr0", "0", "cr0 can't be set"},
        {"refuse.store", "65536", "not a value for refuse.store: 65536"},
        {"refuse.store", "-1", "not a value for refuse.store: -1"},
        {"service", "yes", "not a value for service: yes"},
        {"cpu.v86", "1", "not a value for cpu.v86: 1"},
        {"chip.fail-page", "1024", "not a value for chip.fail-page: 1024"},
        {"chip.drop-byte", "131072", "not a value for chip.drop-byte: 131072"},
        {"rom.revision", "1.2", "not a value for rom.revision: 1.2"},
        {"rom.signature", std::string(256, 'x'),
         "not a value for rom.signature: " + std::string(256, 'x')},
        {"recorded.1", "13", "recorded.1: not a value of item 1: 13"},
        {"recorded.11", "100", "recorded.11: not a value of item 11: 100"},
        {"in-use.0", "2", "in-use.0: not a value of item 0: 2"},
        {"recorded.7", "4", "recorded.7: item 7 takes at most 32 bytes as hex pairs"},
        {"recorded.7", std::string(66, '0'),
         "recorded.7: item 7 takes at most 32 bytes as hex pairs"},
        {"recorded.7", "GG", "recorded.7: item 7 takes hex pairs"},
    };
    for (const Case& c : cases) {
        card::CardState s = card::factoryCard();
        std::string problem;
        EXPECT_EQ(card::setCardKey(s, c.key, c.value, problem), -1) << c.key;
        EXPECT_EQ(problem, c.problem);
        EXPECT_EQ(s, card::factoryCard()) << c.key;
    }
}

TEST(CardKeys, NewCapacityPadsOrCutsTheUserInformation) {
    card::CardState s = card::factoryCard();
    std::string problem;
    ASSERT_EQ(card::setCardKey(s, "recorded.7", "0102030405", problem), 0);
    ASSERT_EQ(card::setCardKey(s, "userinfo", "3", problem), 0);
    EXPECT_EQ(get(s, "recorded.7"), "010203");
    EXPECT_EQ(get(s, "in-use.7"), "000000");
    EXPECT_EQ(get(s, "as-shipped.7"), "000000");
    ASSERT_EQ(card::setCardKey(s, "userinfo", "4", problem), 0);
    EXPECT_EQ(get(s, "recorded.7"), "01020300");
}

TEST(CardKeys, ExportWritesFifteenStatementsInSetupFileWords) {
    card::Setup s = card::asShippedSetup(4);
    s.values[platform::CONSOLE_BAUD_ITEM] = 1;
    s.values[platform::LPT_LOCATION_ITEM] = 1;
    s.values[platform::VIDEO_MEMORY_ITEM] = 0;
    s.values[platform::PRIMARY_IDE_CHECK_ITEM] = 2;
    s.userInfo = {72, 105, 0, 255};
    EXPECT_EQ(card::exportSetup(s, true),
              "serial_console_enable: off\n"
              "serial_console_baud: 115200\n"
              "local_com_port_a: primary\n"
              "local_com_port_b: secondary\n"
              "local_lpt_port: 3BCh\n"
              "keyboard_test: on\n"
              "keyboard_lock: off\n"
              "user_information: 72 105 0 255\n"
              "floppy_setup: auto\n"
              "ide_drive_check: master_and_slave\n"
              "ide_drive_check_secondary: off\n"
              "video_memory_allocation: off\n"
              "video_enable: on\n"
              "usb_enable: on\n"
              "ide_boot_swap: off\n");
    std::string withoutUserInfo = card::exportSetup(s, false);
    EXPECT_EQ(withoutUserInfo.find("user_information"), std::string::npos);
    EXPECT_EQ(std::count(withoutUserInfo.begin(), withoutUserInfo.end(), '\n'), 14);
    s.userInfo.clear();
    EXPECT_NE(card::exportSetup(s, true).find("\nuser_information: \"\"\n"), std::string::npos);
}

}  // namespace
