// The rankings' order rule, their defaults and their two EEPROM copies in the
// EEPROM file itself.
#include "game/cabinet/eeprom_data.h"
#include "game/play/player.h"
#include "game/records/name_entry.h"
#include "game/records/rankings.h"
#include "port/board_io.h"
#include "tests/support/temp_folders.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// These tests check the place code given to a result, the section lookup, the default rows and the
// bytes that reach the EEPROM file. The first group works on the two tables in memory, which are
// globals, so the tests reset them before use. The RankingsFile tests point the port at a
// temporary file, save the rankings, and have file() flush and wait before it reads the bytes
// back. The two saved copies start at bytes 88 and 148.
TEST(Rankings, PlaceCodesFollowGradeThenTimeAgainstTheDefaults)
{
    reset_rankings(-1);
    // The low bits 1, 2 and 4 stand for the places in table A, and 0x10, 0x20 and 0x40 for those
    // in table B. Grade 9 in 25199 beats A's last row on time and B's first on grade, which gives
    // 0x14. With 25200 it ties in A and keeps just B's 0x10.
    const struct {
        uint16_t grade;
        uint32_t time;
        int code;
    } table[] = {
        {11, 32400, 0x12},                                          // equal to A's first row: it does not displace it
        {11, 32399, 0x11}, {12, 30000, 0x11}, {12, 99999999, 0x11}, // a higher grade wins whatever the time
        {3, 0, 0x00},      {7, 0, 0x10},      {6, 21600, 0x20},
        {4, 14400, 0x00}, // equal to B's last row, with no row below it
        {4, 14399, 0x40},  {9, 25200, 0x10},  {9, 25199, 0x14},
        {18, 0, 0x11},
    };
    for (const auto &c : table) {
        PlayerRecord p{};
        p.grade = c.grade;
        p.grade_time = c.time;
        // Level and score are the same in all cases, so the differing codes come from grade and
        // time alone.
        p.level = 999;
        p.score = 123456;
        EXPECT_EQ(rank_result(&p), c.code) << c.grade << " " << c.time;
    }
}

TEST(Rankings, SectionOfALevelIsTheFirstSectionLevelAtOrAboveIt)
{
    // A section includes its upper level: 100 is still section 0 and 101 opens section 1. Section
    // 9 runs up to 999, and a negative level falls into section 0.
    const int table[][2] = {{0, 0},   {100, 0}, {101, 1}, {200, 1}, {899, 8},
                            {900, 8}, {901, 9}, {950, 9}, {999, 9}, {-5, 0}};
    for (const auto &c : table) EXPECT_EQ(section_of_level(int16_t(c[0])), c[1]) << c[0];
}

TEST(Rankings, DefaultsTakeTheirLevelsFromTheSectionLevels)
{
    // Fills table A with a non-zero pattern first, so the checks for zero name padding, clears,
    // reserved and carried fields prove that the reset writes them.
    memset(ranking_table_a, 0xAB, sizeof ranking_table_a);
    reset_rankings(-1);
    const int grades[2][3] = {{11, 10, 9}, {6, 5, 4}};
    const uint32_t times[2][3] = {{32400, 28800, 25200}, {21600, 18000, 14400}};
    for (int t = 0; t < 2; t++)
        for (int r = 0; r < 3; r++) {
            const RankingRow &row = (t ? ranking_table_b : ranking_table_a)[r];
            EXPECT_EQ(row.grade, grades[t][r]);
            EXPECT_EQ(row.grade_time, times[t][r]);
            // Both tables take 300, 200 and 100 from first place to last.
            EXPECT_EQ(row.level, 300 - 100 * r);
            EXPECT_EQ(strlen(row.name), 3u);
            for (int i = 3; i < 7; i++) EXPECT_EQ(row.name[i], 0);
            EXPECT_EQ(row.all_clears, 0);
            EXPECT_EQ(row.reserved, 0);
            EXPECT_EQ(row.carried, 0u);
        }
}

TEST(Rankings, UnknownTypesChangeNothing)
{
    reset_rankings(-1);
    // Makes table A differ from its defaults, so a reset that wrongly restored them would show up
    // in the comparison.
    ranking_table_a[1].grade = 17;
    RankingRow a[3], b[3];
    memcpy(a, ranking_table_a, sizeof a);
    memcpy(b, ranking_table_b, sizeof b);
    for (int type : {5, -2, 3, 1000}) {
        reset_rankings(type);
        EXPECT_EQ(memcmp(a, ranking_table_a, sizeof a), 0) << type;
        EXPECT_EQ(memcmp(b, ranking_table_b, sizeof b), 0) << type;
    }
}

// The port's EEPROM file in a folder of the test's own.
class RankingsFile : public testing::Test {
  protected:
    std::string path;
    void SetUp() override
    {
        char folder[] = "/tmp/skv-rankings-XXXXXX";
        ASSERT_TRUE(TempFolderMake(folder));
        path = std::string(folder) + "/eeprom.bin";
        // The path has to be in the environment before the load, which is what picks up the file.
        setenv("SKV_EEPROM", path.c_str(), 1);
        PortEepromLoad();
    }
    void TearDown() override
    {
        remove(path.c_str());
        // Cuts the 11 characters of "/eeprom.bin" to get the folder. The file goes first because a
        // folder that still holds something cannot be removed.
        remove((path.substr(0, path.size() - 11)).c_str());
        unsetenv("SKV_EEPROM");
    }
    // The file as the end of the frame leaves it, once its writer is done.
    std::vector<uint8_t> file(void)
    {
        // The write is finished by a separate writer, so the flush must be followed by the wait.
        // Reading earlier could see old or partial bytes.
        PortEepromFlush();
        PortEepromWait();
        std::vector<uint8_t> bytes(2048);
        FILE *f = fopen(path.c_str(), "rb");
        EXPECT_TRUE(f);
        if (!f) return {};
        EXPECT_EQ(fread(bytes.data(), 1, bytes.size(), f), bytes.size());
        fclose(f);
        return bytes;
    }
};

// Copies the bytes out, so the offset needs no alignment. The value comes out in the host's byte
// order.
static uint32_t u32_at(const std::vector<uint8_t> &b, size_t at)
{
    uint32_t v;
    memcpy(&v, b.data() + at, 4);
    return v;
}

TEST_F(RankingsFile, ResetAndSaveWriteTheDefaultsTwice)
{
    reset_rankings(-1);
    save_rankings();
    std::vector<uint8_t> b = file();
    ASSERT_EQ(b.size(), 2048u);
    // A row takes 20 bytes: grade at 0, name at 1, time at 8, level at 12 and clears at 14. Three
    // rows make 60, so the second copy starts at 88 + 60 = 148 and ends before 208.
    for (size_t copy : {88u, 148u}) {
        EXPECT_EQ(b[copy], 11);
        EXPECT_EQ(b[copy + 20], 10);
        EXPECT_EQ(b[copy + 40], 9);
        EXPECT_EQ(u32_at(b, copy + 8), 32400u);
        EXPECT_EQ(b[copy + 12] | b[copy + 13] << 8, 300);
        EXPECT_EQ(b[copy + 32] | b[copy + 33] << 8, 200);
    }
    EXPECT_EQ(memcmp(b.data() + 88, b.data() + 148, 60), 0);
    EXPECT_EQ(b[87], 0xFF) << "nothing before the first copy";
    EXPECT_EQ(b[208], 0xFF) << "nothing after the second";
    EXPECT_EQ(EepromBusy, 0);
}

TEST_F(RankingsFile, AnInsertedResultReachesBothCopiesAndComesBackAtTheNextBoot)
{
    reset_rankings(-1);
    save_rankings();
    PlayerRecord p{};
    p.grade = 12;
    p.grade_time = 30000;
    p.level = 412;
    p.all_clears = 2;
    NameEntryRecord e{};
    memcpy(e.name, "KIM", 4);
    // The place is worked out against the table as it stands, so it has to be taken before the
    // insertion shifts the rows.
    e.place = uint8_t(rank_result(&p));
    ASSERT_EQ(e.place, 0x11);
    insert_ranking(&e, &p);
    save_rankings();
    std::vector<uint8_t> b = file();
    for (size_t copy : {88u, 148u}) {
        EXPECT_EQ(b[copy], 12);
        EXPECT_EQ(memcmp(b.data() + copy + 1, "KIM\0\0\0\0", 7), 0);
        EXPECT_EQ(u32_at(b, copy + 8), 30000u);
        EXPECT_EQ(b[copy + 12] | b[copy + 13] << 8, 412);
        EXPECT_EQ(b[copy + 14], 2);
        EXPECT_EQ(b[copy + 20], 11) << "the old first place moved down";
        EXPECT_EQ(b[copy + 40], 10) << "the old third place dropped";
    }
    // A new boot reads the file again: table A comes back, table B starts from its defaults.
    PortEepromLoad();
    reset_rankings(0);
    EXPECT_STREQ(ranking_table_a[0].name, "KIM");
    EXPECT_EQ(ranking_table_a[1].grade, 11);
    EXPECT_EQ(ranking_table_b[0].grade, 6);
}
