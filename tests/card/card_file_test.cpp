// The card file: every field round-trips, later versions' additions are
// read past, damage is refused with its reason, a failed save keeps the old
// file, and the lock excludes a second holder.
#include "card/card_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

#include "rom/little_endian.h"
#include "support/temp_folder.h"

namespace {

// A card with every field away from the factory's values.
card::CardState everyFieldChanged() {
    // The round-trip tests notice a lost field only when its value here differs from the one a
    // decoded card would have without it, so a new field of CardState needs a line here too.
    card::CardState s = card::factoryCard(card::ChipType::Sst29ee010);
    s.chip.contents[0] = 0x12;
    s.chip.contents[card::CHIP_SIZE - 1] = 0x34;
    s.chip.sdp = false;
    s.chip.writeUs = 777;
    // The last page and, below, the last byte of the chip: 0x20000 bytes in pages of 128 make 1024
    // pages, numbered 0 to 1023.
    s.chip.failPage = 1023;
    s.chip.protect = true;
    s.chip.dropByte = 0x1FFFF;
    s.servicePresent = false;
    s.userInfoSupported = false;
    s.userInfoCapacity = 3;
    // The three arrays get separate ranges, 100 to 114, 200 to 214 and 300 to 314 for the fifteen
    // items, so arrays written in the wrong order or shifted by an item compare unequal. The
    // values from 300 up also do not fit in one byte.
    for (int i = 0; i < rom::SETUP_ITEM_COUNT; ++i) {
        s.recorded.values[std::size_t(i)] = uint16_t(100 + i);
        s.inUse.values[std::size_t(i)] = uint16_t(200 + i);
        s.faults.refuseSet[std::size_t(i)] = uint16_t(300 + i);
    }
    s.recorded.userInfo = {1, 2, 3};
    s.inUse.userInfo = {4, 5, 6};
    s.faults.refuseIdentify = 65535;
    s.faults.refuseLoadDefaults = 2;
    s.faults.refuseStore = 3;
    s.faults.refuseQuery = 4;
    // Above the largest signed 32-bit number, so a field read back as signed would show.
    s.dosMemory = 4000000000u;
    s.resetAfterSignal = 9;
    s.trace = true;
    s.registers = {1, 2, 3, 4, 5, 6, 0x80000011, false};
    s.last.program = "ZIRL";
    s.last.ended = false;
    s.last.exitCode = 255;
    // This time and the access count below need more than 32 bits; a field cut to a dword would
    // come back as another number.
    s.last.timeUs = 1ull << 40;
    s.last.busAccesses = 123456789012ull;
    s.last.tones = {{1193, 100000, 3}, {2386, 5, 1}};
    s.last.serviceLog = {"identify -> 0", "set 7 4142 -> 0"};
    s.last.serviceCallsNotLogged = 17;
    s.last.trace = {"7q24.trace.2", 1ull << 33, "in 040 -> 00 x1920\n", "no room"};
    s.cpuV86 = true;
    return s;
}

// Makes an edited file pass the length and checksum tests again, so that the decoder goes on to
// the sections. The file must hold at least the 20 header bytes: the length is at 12 and the
// checksum at 16, both low byte first. A length of 131364, or 0x20124, is stored as 24 01 02 00.
std::vector<uint8_t> withFixedHeader(std::vector<uint8_t> file) {
    uint32_t length = uint32_t(file.size());
    for (int i = 0; i < 4; ++i) {
        file[12 + std::size_t(i)] = uint8_t(length >> (8 * i));
        // The checksum is taken with its own four bytes as zero and with the new length in place,
        // so both must be written before crc32 runs.
        file[16 + std::size_t(i)] = 0;
    }
    uint32_t crc = card::crc32(file.data(), file.size());
    for (int i = 0; i < 4; ++i) {
        file[16 + std::size_t(i)] = uint8_t(crc >> (8 * i));
    }
    return file;
}

TEST(CardFile, EveryFieldRoundTrips) {
    card::CardState s = everyFieldChanged();
    std::vector<uint8_t> bytes = card::encodeCard(s);
    card::CardState back;
    std::string problem;
    ASSERT_EQ(card::decodeCard(bytes.data(), bytes.size(), back, problem), 0) << problem;
    EXPECT_EQ(back, s);
}

// The encoding of this version is fixed: files on disk rely on it. A change
// here needs a new version number and a reader for this one.
TEST(CardFile, FormatOfThisVersionStaysAsItIs) {
    std::vector<uint8_t> bytes = card::encodeCard(card::factoryCard());
    EXPECT_EQ(bytes.size(), 131364u);
    // The length is given because the version's zero bytes would otherwise end the string after
    // the \1.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 12), std::string("7Q24CARD\1\0\0\0", 12));
    // Taken over the whole file, stored checksum included, so a change of any one byte of the
    // factory card's encoding shows here.
    EXPECT_EQ(card::crc32(bytes.data(), bytes.size()), 0xC5538AA8u);
}

TEST(CardFile, LaterAdditionsAreReadPastAndMissingSectionsTakeFactoryValues) {
    card::CardState s = everyFieldChanged();
    std::vector<uint8_t> bytes = card::encodeCard(s);
    // A later writer's new section, and a field appended to the last section
    // (the last run), its length grown to match.
    std::vector<uint8_t> later = bytes;
    // The sections start after the 20-byte header, each with a 2-byte number and a 4-byte length
    // before its contents, so the next one is 6 + n further on. The walk ends at the section that
    // closes exactly at the end of the file.
    std::size_t at = 20;
    for (;;) {
        uint32_t n = rom::getDword(&later[at + 2]);
        if (at + 6 + n == later.size()) {
            // Only the low byte of the length is written, which holds while n + 4 stays below 256.
            later[at + 2] = uint8_t(n + 4);  // the last run's section is short
            break;
        }
        at += 6 + n;
    }
    later.insert(later.end(), {0xDE, 0xAD, 0xBE, 0xEF});
    // Section number 0x63 with a length of 3 and the contents "new". It goes in front of the known
    // sections, so the reader reaches them only by stepping over it by its length.
    std::vector<uint8_t> unknown = {0x63, 0x00, 3, 0, 0, 0, 'n', 'e', 'w'};
    later.insert(later.begin() + 20, unknown.begin(), unknown.end());
    card::CardState back;
    std::string problem;
    later = withFixedHeader(later);
    ASSERT_EQ(card::decodeCard(later.data(), later.size(), back, problem), 0) << problem;
    EXPECT_EQ(back, s);

    // A file holding only the header: every value from the factory card.
    std::vector<uint8_t> bare = withFixedHeader({bytes.begin(), bytes.begin() + 20});
    // The card still holds the values of the decode before, so this also shows that decoding sets
    // every field and leaves none from earlier use.
    ASSERT_EQ(card::decodeCard(bare.data(), bare.size(), back, problem), 0) << problem;
    EXPECT_EQ(back, card::factoryCard());
}

TEST(CardFile, DamageIsRefusedWithItsReason) {
    std::vector<uint8_t> good = card::encodeCard(card::factoryCard());
    // One byte changed and the header left as it was, so the checksum no longer matches either. A
    // case that expects another reason thereby shows that its check comes before the checksum.
    auto changed = [&](std::size_t at, uint8_t value) {
        std::vector<uint8_t> b = good;
        b[at] = value;
        return b;
    };
    std::vector<uint8_t> overrun = good;
    overrun[20 + 2] = 0xFF;  // the first section claims more than the file holds
    // With the header made right again, only the section table is left to refuse.
    overrun = withFixedHeader(overrun);
    std::vector<uint8_t> shortChip = good;
    shortChip.erase(shortChip.begin() + 1000, shortChip.begin() + 1001);  // one chip byte gone
    // The section's length goes down with its contents, so the later sections are still found and
    // the fault lies within section 1 alone.
    shortChip[20 + 2] = uint8_t(shortChip[20 + 2] - 1);
    shortChip = withFixedHeader(shortChip);
    // The reasons follow the order of the checks: magic, version, length, checksum, section table,
    // section contents. Nineteen bytes hold the whole magic but not the whole header, and count as
    // wrong magic. Clearing byte 12 turns the length 0x20124 into 0x20100, which is 131328.
    struct Case {
        std::vector<uint8_t> bytes;
        std::string problem;
    } cases[] = {
        {{}, "not a card file (wrong magic)"},
        {{good.begin(), good.begin() + 19}, "not a card file (wrong magic)"},
        {changed(0, '8'), "not a card file (wrong magic)"},
        {changed(8, 2), "unknown card file version 2"},
        {changed(8, 0), "unknown card file version 0"},
        {{good.begin(), good.end() - 1}, "wrong length (131363 bytes, the header says 131364)"},
        {changed(12, 0), "wrong length (131364 bytes, the header says 131328)"},
        {changed(5000, 0x00), "bad checksum"},
        {changed(good.size() - 1, 0x01), "bad checksum"},
        {overrun, "damaged section table"},
        {shortChip, "damaged section 1"},
    };
    for (const Case& c : cases) {
        // A new card and message for each case, so no reason can be left over from the one before.
        card::CardState s;
        std::string problem;
        EXPECT_EQ(card::decodeCard(c.bytes.data(), c.bytes.size(), s, problem), -1) << c.problem;
        EXPECT_EQ(problem, c.problem);
    }
}

struct Folder : testing_support::TempFolder {
    // The name may lead through a subfolder, and nothing is created: the file need not exist.
    std::string file(const char* name) const { return (path / name).string(); }
};

std::string contents(const std::string& path) {
    return testing_support::readFile(path);
}

TEST(CardFile, SavedFileLoadsAndAMissingOneIsTold) {
    Folder dir;
    card::CardState s = everyFieldChanged();
    std::string problem;
    ASSERT_EQ(card::saveCardFile(dir.file("7q24.card"), s, problem), 0) << problem;
    card::CardState back;
    EXPECT_EQ(card::loadCardFile(dir.file("7q24.card"), back, problem), card::LoadResult::Loaded);
    EXPECT_EQ(back, s);
    // A run loads the card without the old service log, and nothing else is missing.
    EXPECT_EQ(
        card::loadCardFile(dir.file("7q24.card"), back, problem, card::CardLoad::WithoutServiceLog),
        card::LoadResult::Loaded);
    // The load before this one had filled the log, so an empty log means that the load cleared it.
    EXPECT_TRUE(back.last.serviceLog.empty());
    // With the log put back, one comparison covers all the other fields.
    back.last.serviceLog = s.last.serviceLog;
    EXPECT_EQ(back, s);
    EXPECT_EQ(card::loadCardFile(dir.file("none"), back, problem), card::LoadResult::Missing);
    // A folder exists at the path, so the result is Damaged with a reason, not Missing.
    EXPECT_EQ(card::loadCardFile(dir.path.string(), back, problem), card::LoadResult::Damaged);
    EXPECT_EQ(problem, "not a regular file");
}

TEST(CardFile, FailedSaveLeavesTheOldFileAndNoTemporary) {
    Folder dir;
    std::string path = dir.file("7q24.card");
    std::string problem;
    ASSERT_EQ(card::saveCardFile(path, card::factoryCard(), problem), 0);
    std::string before = contents(path);
    struct Case {
        card::SaveFault fault;
        std::string problem;
    } cases[] = {
        {card::SaveFault::Write, "cannot save the card: No space left on device"},
        {card::SaveFault::Sync, "cannot save the card: Input/output error"},
        {card::SaveFault::ReadBack,
         "cannot save the card: the new card file does not read back as written"},
        {card::SaveFault::Rename, "cannot save the card: Invalid cross-device link"},
    };
    for (const Case& c : cases) {
        // The card being saved differs from the one on disk, so a file replaced in spite of the
        // failure would not match the contents read before.
        EXPECT_EQ(card::saveCardFile(path, everyFieldChanged(), problem, c.fault), -1);
        EXPECT_EQ(problem, c.problem);
        EXPECT_EQ(contents(path), before);
        int files = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir.path)) {
            (void)e;
            ++files;
        }
        // The one file is the old card. A temporary left behind would make two, and so would a
        // lock file, which saving does not leave either.
        EXPECT_EQ(files, 1);
    }
}

// The card file a path reaches: through a chain of links, relative ones
// taken from the folder of the link, also to a card not made yet. Its lock
// is beside it, and a save through the links replaces it, not a link.
TEST(CardFile, LinksAreFollowedToTheCardFileItself) {
    Folder dir;
    std::filesystem::create_directory(dir.path / "shared");
    std::filesystem::create_directory(dir.path / "a");
    // A link stores its text as given, so it can point to a card that does not exist yet.
    std::filesystem::create_symlink("../shared/7q24.card", dir.path / "a" / "middle");
    std::filesystem::create_symlink("middle", dir.path / "a" / "7q24.card");
    const std::string viaLinks = dir.file("a/7q24.card");
    // The path is built from the link's folder and the link's text without being simplified:
    // a/7q24.card gives a/middle, and that gives a/../shared/7q24.card.
    EXPECT_EQ(card::cardFilePath(viaLinks), dir.file("a/../shared/7q24.card"));
    EXPECT_EQ(card::cardFolder(viaLinks), dir.file("a/../shared"));
    EXPECT_EQ(card::cardFilePath(dir.file("shared/7q24.card")), dir.file("shared/7q24.card"));

    card::CardLock lock;
    std::string problem;
    ASSERT_EQ(card::lockCardAt(viaLinks, lock, 0, problem), 0) << problem;
    EXPECT_TRUE(std::filesystem::exists(dir.path / "shared" / "7q24.card.lock"));
    EXPECT_FALSE(std::filesystem::exists(dir.path / "a" / "7q24.card.lock"));
    card::unlockCard(lock);
    ASSERT_EQ(card::saveCardFile(viaLinks, card::factoryCard(), problem), 0) << problem;
    // symlink_status looks at the entry itself; status would follow a link and could not tell the
    // two apart.
    EXPECT_TRUE(std::filesystem::is_regular_file(
        std::filesystem::symlink_status(dir.path / "shared" / "7q24.card")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path / "a" / "7q24.card"));
}

TEST(CardFile, LockExcludesASecondHolderUntilReleased) {
    Folder dir;
    std::string path = dir.file("7q24.card.lock");
    card::CardLock first;
    card::CardLock second;
    std::string problem;
    ASSERT_EQ(card::lockCard(path, first, 0, problem), 0);
    // Both holders are in the same process, so the lock must also exclude a second taker there,
    // which classic fcntl record locks do not. A lock that stays held gives -1 with the message
    // still empty.
    EXPECT_EQ(card::lockCard(path, second, 100, problem), -1);
    EXPECT_EQ(problem, "");
    card::unlockCard(first);
    // No waiting is allowed here, so the release must take effect at once.
    EXPECT_EQ(card::lockCard(path, second, 0, problem), 0);
    card::unlockCard(second);
}

}  // namespace
