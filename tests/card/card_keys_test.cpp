// The card's keys as cardsim reads and writes them, and the setup file that
// export makes of a setup.
#include "card/card_keys.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Reads one key and hands back its text, so a table row can compare it directly. The status check
// is an EXPECT because GoogleTest's ASSERT macros return without a value and can't be used in a
// function that returns a string. After a failed read the caller therefore goes on with whatever
// text value holds, and the message above its mismatch gives the real cause.
std::string get(const card::CardState& s, std::string_view key) {
    std::string value;
    std::string problem;
    EXPECT_EQ(card::getCardKey(s, key, value, problem), 0) << key << ": " << problem;
    return value;
}

// Reads every row from one card, since get takes it as const. Related rows have to agree with each
// other: userinfo is 32, so recorded.7 reads as 64 hex digits, two to the byte. The baud rate's
// code is the divisor of 115200, so 9600 goes with 12.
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
        {"recorded.1", "9600"},
        {"recorded.1.code", "12"},
        {"in-use.11", "1024"},
        {"as-shipped.4", "378h"},
        {"as-shipped.4.code", "2"},
        {"in-use.9", "master"},
        {"recorded.7", std::string(64, '0')},
        {"recorded.7.code", std::string(64, '0')},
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
    // The write time depends on the chip type. The table above covers the default card, whose chip
    // is an at29c010a with 10000 us, so the other type needs a card of its own.
    EXPECT_EQ(get(card::factoryCard(card::ChipType::Sst29ee010), "chip.write-us"), "5000");
}

TEST(CardKeys, SetThenGet) {
    // The value that comes back can differ from the one set: short user information is filled with
    // zero bytes to its 32 and hex digits come back in upper case, so ab reads as AB and 62 zeros.
    // That expected text is built with +, which is why got is a string and not a view.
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
        {"recorded.4.code", "3", "3"},
        {"in-use.11.code", "4096", "4096"},
        {"rom.signature.hex", "41200A", ""},
        {"recorded.7", "4142", "4142" + std::string(60, '0')},
        {"recorded.7", "ab", "AB" + std::string(62, '0')},
    };
    // A fresh card for each row keeps rows with the same key apart. Setting none after 1023, for
    // instance, has to work without relying on the row before.
    for (const Case& c : cases) {
        card::CardState s = card::factoryCard();
        std::string problem;
        ASSERT_EQ(card::setCardKey(s, c.key, c.value, problem), 0) << c.key << ": " << problem;
        // A .hex key is another way of writing the plain key, so the check drops the four
        // characters of the suffix and reads the text itself. 41200A is the bytes 41h, 20h and
        // 0Ah, which read back as A, a space and a line feed. The row's got field isn't used here.
        if (c.key.ends_with(".hex")) {
            EXPECT_EQ(get(s, c.key.substr(0, c.key.size() - 4)), "A \n") << c.key;
        } else {
            EXPECT_EQ(get(s, c.key), c.got) << c.key;
        }
    }
}

// recorded.N and in-use.N take every spelling that the item's statement
// takes in a setup file, and give the one export writes; .code is the ROM's.
TEST(CardKeys, ItemsTakeTheSetupFilesSpellings) {
    // Each row follows one value through three forms: the spelling given, the word that get
    // answers and the ROM's code. For example 0x4b00 is 19200, which comes back in decimal with
    // code 6, because 115200 / 6 = 19200. For item 11 the code is the size itself, so 800h gives
    // 2048 twice, and off is 0.
    struct Case {
        std::string_view key;
        std::string_view value;
        std::string_view word;  // get KEY afterwards
        std::string_view code;  // get KEY.code afterwards
    } cases[] = {
        {"recorded.0", "on", "on", "1"},
        {"recorded.0", "Yes", "on", "1"},
        {"in-use.5", "NO", "off", "0"},
        {"recorded.1", "19200", "19200", "6"},
        {"recorded.1", "0x4b00", "19200", "6"},
        {"recorded.1", "1C200h", "115200", "1"},
        {"recorded.2", "Secondary", "secondary", "2"},
        {"recorded.4", "0x3BC", "3BCh", "1"},
        {"recorded.4", "888", "378h", "2"},
        {"recorded.4", "278H", "278h", "3"},
        {"recorded.4", "off", "off", "0"},
        {"recorded.8", "A_ONLY", "a_only", "2"},
        {"recorded.9", "no", "off", "0"},
        {"in-use.10", "master_and_slave", "master_and_slave", "2"},
        {"recorded.11", "0", "off", "0"},
        {"recorded.11", "OFF", "off", "0"},
        {"recorded.11", "800h", "2048", "2048"},
        {"in-use.11", "4096", "4096", "4096"},
    };
    for (const Case& c : cases) {
        card::CardState s = card::factoryCard();
        std::string problem;
        // Stops the test at a refused spelling, because the two reads below would then compare
        // against factory values and report misleading differences.
        ASSERT_EQ(card::setCardKey(s, c.key, c.value, problem), 0)
            << c.key << "=" << c.value << ": " << problem;
        EXPECT_EQ(get(s, c.key), c.word) << c.key << "=" << c.value;
        // The key is turned into a string first, since a string_view can't be joined to a literal
        // with +.
        EXPECT_EQ(get(s, std::string(c.key) + ".code"), c.code) << c.key << "=" << c.value;
    }
}

TEST(CardKeys, BadKeysAndValuesChangeNothing) {
    // The rows sit at the edges of what is taken: 65536, page 1024 and byte 131072 are each one
    // past the largest accepted value, and 66 hex digits are 33 bytes where 32 fit. 4294986496 is
    // 2^32 + 19200, so a parser that wrapped at 32 bits would take it for a valid baud rate. The
    // problem text is compared in full, which makes the wording part of what callers can rely on.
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
        {"recorded.1.code", "13", "recorded.1.code: not a value of item 1: 13"},
        {"recorded.1.code", "19200", "recorded.1.code: not a value of item 1: 19200"},
        {"recorded.11.code", "100", "recorded.11.code: not a value of item 11: 100"},
        {"in-use.0.code", "2", "in-use.0.code: not a value of item 0: 2"},
        {"as-shipped.1.code", "12", "as-shipped.1.code can't be set"},
        {"recorded.1.cod", "12", "unknown key recorded.1.cod"},
        // A code where the setup file writes a word: the word is named.
        {"recorded.1", "6",
         "recorded.1: 6 is the code of 19200: write recorded.1=19200, or "
         "recorded.1.code=6"},
        {"in-use.0", "1", "in-use.0: 1 is the code of on: write in-use.0=on, or in-use.0.code=1"},
        {"recorded.4", "0",
         "recorded.4: 0 is the code of off: write recorded.4=off, or "
         "recorded.4.code=0"},
        {"recorded.9", "2",
         "recorded.9: 2 is the code of master_and_slave: write "
         "recorded.9=master_and_slave, or recorded.9.code=2"},
        // Neither a spelling of the statement nor a code.
        {"recorded.1", "13", "recorded.1: not a value of item 1: 13"},
        {"recorded.1", "4294986496", "recorded.1: not a value of item 1: 4294986496"},
        {"recorded.1", "19200 ", "recorded.1: not a value of item 1: 19200 "},
        {"recorded.1", "0x", "recorded.1: not a value of item 1: 0x"},
        {"recorded.4", "3BC", "recorded.4: not a value of item 4: 3BC"},
        {"recorded.9", "yes", "recorded.9: not a value of item 9: yes"},
        {"recorded.0", "of", "recorded.0: not a value of item 0: of"},
        {"recorded.11", "100", "recorded.11: not a value of item 11: 100"},
        {"recorded.11", "4224", "recorded.11: not a value of item 11: 4224"},
        {"in-use.0", "2", "in-use.0: not a value of item 0: 2"},
        {"rom.signature.hex", "4", "rom.signature.hex takes the value's bytes as hex pairs"},
        {"rom.signature.hex", "4G", "rom.signature.hex takes the value's bytes as hex pairs"},
        {"chip.hex", "00", "chip.hex can't be set"},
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
        // Compares the whole card and not just the key named, so a setter has to check a value
        // completely before it stores any part of it.
        EXPECT_EQ(s, card::factoryCard()) << c.key;
    }
}

// The capacity belongs to the card, so a change resizes item 7 in all three setups, not only the
// one that was written to.
TEST(CardKeys, NewCapacityPadsOrCutsTheUserInformation) {
    card::CardState s = card::factoryCard();
    std::string problem;
    // Five bytes go into a capacity of 32, so zeros follow them until the next line cuts the item
    // to three.
    ASSERT_EQ(card::setCardKey(s, "recorded.7", "0102030405", problem), 0);
    ASSERT_EQ(card::setCardKey(s, "userinfo", "3", problem), 0);
    EXPECT_EQ(get(s, "recorded.7"), "010203");
    EXPECT_EQ(get(s, "in-use.7"), "000000");
    EXPECT_EQ(get(s, "as-shipped.7"), "000000");
    // Growing again adds a zero byte. The 04 that was cut off earlier doesn't come back.
    ASSERT_EQ(card::setCardKey(s, "userinfo", "4", problem), 0);
    EXPECT_EQ(get(s, "recorded.7"), "01020300");
}

// Every code of every item but 7 and 11, given where the setup file's word
// belongs, is refused with the word that .code=N gives named.
TEST(CardKeys, EachCodeGivenForAWordIsRefusedWithTheWordNamed) {
    // Built once and copied on each pass, since the loops below make 13 * 2048 = 26624 cards.
    const card::CardState factory = card::factoryCard();
    int refused = 0;
    for (uint8_t item = 0; item < rom::SETUP_ITEM_COUNT; ++item) {
        // These two items have no separate word for a code. User information is hex digits, and a
        // video memory size is its own code, so 2048 is accepted in both places and there is no
        // refusal to test.
        if (item == rom::USER_INFO_ITEM || item == rom::VIDEO_MEMORY_ITEM) {
            continue;
        }
        const std::string key = "recorded." + std::to_string(item);
        // Beyond the largest code (the divisor of 110 baud, 1047).
        for (uint32_t code = 0; code < 2048; ++code) {
            card::CardState s = factory;
            std::string problem;
            const std::string text = std::to_string(code);
            // Setting through .code serves as the probe for which numbers are codes of the item.
            // When it succeeds, the card holds that code and get can supply the word the refusal
            // has to name.
            if (card::setCardKey(s, key + ".code", text, problem) != 0) {
                continue;  // no code of the item
            }
            const std::string word = get(s, key);
            // The card no longer equals the factory card at this point, so the refused set below
            // is compared with this copy.
            const card::CardState coded = s;
            ASSERT_EQ(card::setCardKey(s, key, text, problem), -1) << key << "=" << text;
            // With item 1 and code 6 this expects: recorded.1: 6 is the code of 19200: write
            // recorded.1=19200, or recorded.1.code=6.
            EXPECT_EQ(problem, key + ": " + text + " is the code of " + word + ": write " + key +
                                   "=" + word + ", or " + key + ".code=" + text);
            EXPECT_EQ(s, coded);
            ++refused;
        }
    }
    // 0-1 for six on/off items, 0-2 for five word items, 16 divisors, 4 selectors.
    EXPECT_EQ(refused, 6 * 2 + 5 * 3 + 16 + 4);
}

// What the listing writes, set on a factory card, makes the same card:
// every item of both setups and every knob away from its factory value.
TEST(CardKeys, ListingOfTheKeysIsTakenBackBySet) {
    // Values are moved away from the factory ones because the copy below starts from a factory
    // card: a key missing from the listing shows up only if its value differs.
    card::CardState changed = card::factoryCard();
    std::string problem;
    for (std::string_view setting : {
             "rom.signature.hex=4D7920524F4D0A",
             "rom.revision=3.4c",
             "service=off",
             "userinfo=5",
             "refuse.identify=1",
             "refuse.load-defaults=2",
             "refuse.store=3",
             "refuse.query=4",
             "refuse.set.14=5",
             "dos.memory=6",
             "chip.sdp=off",
             "chip.write-us=7",
             "chip.fail-page=8",
             "chip.protect=on",
             "reset-after-signal=9",
             "trace=on",
             "cpu.v86=on",
             "recorded.0=on",
             "recorded.1=115200",
             "recorded.2=off",
             "recorded.3=primary",
             "recorded.4=3BCh",
             "recorded.5=off",
             "recorded.6=on",
             "recorded.7=00FF20",
             "recorded.8=none",
             "recorded.9=master_and_slave",
             "recorded.10=master",
             "recorded.11=off",
             "recorded.12=off",
             "recorded.13=off",
             "recorded.14=on",
             "in-use.0=on",
             "in-use.1=110",
             "in-use.2=secondary",
             "in-use.3=off",
             "in-use.4=278h",
             "in-use.5=off",
             "in-use.6=on",
             "in-use.7=7E",
             "in-use.8=a_only",
             "in-use.9=off",
             "in-use.10=master_and_slave",
             "in-use.11=128",
             "in-use.12=off",
             "in-use.13=off",
             "in-use.14=on",
         }) {
        // Splits at the first equals sign, so the key ends there and the rest is the value,
        // whatever it contains.
        std::size_t eq = setting.find('=');
        ASSERT_EQ(card::setCardKey(changed, setting.substr(0, eq), setting.substr(eq + 1), problem),
                  0)
            << setting << ": " << problem;
    }
    // The signature ends in 0Ah, a line feed. Written plainly it would break its line in two, so
    // the listing has to use the .hex form to keep one setting to a line.
    const std::string listing = card::cardKeysListing(changed);
    // The inner find gives the first line feed and the outer one the second, so the text compared
    // is exactly the first two lines.
    EXPECT_EQ(listing.substr(0, listing.find('\n', listing.find('\n') + 1) + 1),
              "rom.signature.hex=4D7920524F4D0A\nrom.revision=3.4c\n");
    EXPECT_NE(listing.find("\nrecorded.4=3BCh\nrecorded.5=off\n"), std::string::npos);
    // 7E was set with a capacity of five bytes, so it is listed with four zero bytes after it. The
    // line feed in front ties the match to the start of a line.
    EXPECT_NE(listing.find("\nin-use.7=7E00000000\n"), std::string::npos);
    // The words already carry the values, so a .code line would set the same item twice.
    EXPECT_EQ(listing.find(".code"), std::string::npos);
    EXPECT_EQ(listing.find("chip="), std::string::npos);  // get only

    card::CardState copy = card::factoryCard();
    // Steps from line to line and relies on every line, the last one included, ending in a line
    // feed. The views point into listing, which has to stay unchanged meanwhile.
    for (std::size_t at = 0; at < listing.size();) {
        std::size_t end = listing.find('\n', at);
        std::string_view line(listing.data() + at, end - at);
        std::size_t eq = line.find('=');
        ASSERT_EQ(card::setCardKey(copy, line.substr(0, eq), line.substr(eq + 1), problem), 0)
            << line << ": " << problem;
        at = end + 1;
    }
    // Equal cards show that no changed value was lost on the way. The listing is then compared
    // too, so that writing it from the copy gives the same text.
    EXPECT_EQ(copy, changed);
    EXPECT_EQ(card::cardKeysListing(copy), listing);
}

TEST(CardKeys, ExportWritesFifteenStatementsInSetupFileWords) {
    // The setup is changed through its codes here, not through key texts, so the export has to
    // translate them: baud 1 becomes 115200, port 1 becomes 3BCh, video memory 0 becomes off and
    // drive check 2 becomes master_and_slave.
    card::Setup s = card::asShippedSetup(4);
    s.values[rom::CONSOLE_BAUD_ITEM] = 1;
    s.values[rom::LPT_LOCATION_ITEM] = 1;
    s.values[rom::VIDEO_MEMORY_ITEM] = 0;
    s.values[rom::PRIMARY_IDE_CHECK_ITEM] = 2;
    // Holds both ends of the byte range. The bytes are written in decimal with spaces between
    // them, unlike the hex pairs of recorded.7, and the zero in the middle must not end the list.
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
    // One statement fewer than the fifteen above, so leaving out the user information takes its
    // whole line away and touches no other.
    EXPECT_EQ(std::count(withoutUserInfo.begin(), withoutUserInfo.end(), '\n'), 14);
    s.userInfo.clear();
    // Empty user information still gets its statement, with a pair of quotes as the value. Only
    // the false argument leaves the statement out.
    EXPECT_NE(card::exportSetup(s, true).find("\nuser_information: \"\"\n"), std::string::npos);
}

}  // namespace
