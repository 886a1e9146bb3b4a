// The attract sequence and the records seen from outside: the real program on the
// synthetic set under a private X server. Left alone it shows a demonstration and the
// ranking page; a replayed game that ranks enters a name that lands in eeprom.bin and
// on the next ranking page. One test, so the program runs only twice.
#include "tests/support/skv_e2e.h"
#include "tests/tools/png_read.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

struct Shot {
    PngPicture picture;
    const uint8_t *at(int x, int y) const
    {
        return &picture.rgb[(size_t(y) * picture.width + size_t(x)) * 3];
    }
    // Which pixels of a rectangle are bright (the ranking font's letters), row by row.
    std::vector<bool> letters(int x, int y, int w, int h) const
    {
        std::vector<bool> out;
        for (int j = 0; j < h; j++)
            for (int i = 0; i < w; i++) {
                const uint8_t *p = at(x + i, y + j);
                out.push_back(std::min({p[0], p[1], p[2]}) > 150);
            }
        return out;
    }
};

class AttractE2E : public SkvE2E {
  protected:
    Shot shot(int frame) const
    {
        Shot s{ReadPng(at("shot_" + std::to_string(frame) + ".png"))};
        EXPECT_TRUE(s.picture.ok) << "frame " << frame;
        return s;
    }
    std::vector<uint8_t> eeprom() const
    {
        std::ifstream f(at("eeprom.bin"), std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    }
};

// Pixels of the left field whose colour is not grey: the demonstration's blocks.
int coloured_field_pixels(const Shot &s)
{
    int n = 0;
    for (int y = 40; y < 200; y++)
        for (int x = 16; x < 96; x++) {
            const uint8_t *p = s.at(x, y);
            if (std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 40) n++;
        }
    return n;
}

// The ranking page's first line: a grey ramp across the picture above table A.
bool ranking_line_shown(const Shot &s)
{
    const uint8_t *p = s.at(300, 46);
    return p[0] > 150 && p[0] == p[1] && p[1] == p[2];
}

// Where the pages show the first name of table A and of table B.
constexpr int NAME_X = 70, NAME_W = 40, NAME_A_Y = 63, NAME_B_Y = 162, NAME_H = 14;

TEST_F(AttractE2E, LeftAloneItCyclesTheAttractAndARankedGameEntersANameThatIsSavedAndShown)
{
    // Left alone: a demonstration plays, then the ranking page shows the defaults.
    ProgramResult alone = skv({"SKV_SHOT=2600,3000,4250", "SKV_EXIT=4260"});
    ASSERT_EQ(alone.exit_code, 0) << alone.err;
    Shot early = shot(2600), later = shot(3000), fresh = shot(4250);
    EXPECT_GT(coloured_field_pixels(early), 50) << "blocks in the demonstration's field";
    EXPECT_NE(early.picture.rgb, later.picture.rgb) << "the demonstration moves on";
    EXPECT_FALSE(ranking_line_shown(early));
    ASSERT_TRUE(ranking_line_shown(fresh));

    // That run wrote the EEPROM; its first table now gets rows any result beats.
    std::vector<uint8_t> e = eeprom();
    ASSERT_EQ(e.size(), 2048u);
    uint8_t row[20] = {0, 'O', 'L', 'D'};
    uint32_t slow = 0xFFFFFF00u;
    memcpy(row + 8, &slow, 4);
    row[12] = 1;
    for (int copy = 0; copy < 2; copy++)
        for (int r = 0; r < 3; r++) memcpy(&e[88 + 60 * copy + 20 * r], row, 20);
    std::ofstream(at("eeprom.bin"), std::ios::binary).write(reinterpret_cast<const char *>(e.data()), 2048);

    // A coin and a start, the stack dropped to the top, then in the name entry: the wheel
    // turned once before each of three letters, and the end mark taken.
    std::ofstream(at("replay.txt")) << "450 coin\n456\n480 start\n484\n700 down\n1500 right\n1503\n1506 a\n1509\n"
                                       "1512 right\n1515\n1518 a\n1521\n1524 right\n1527\n1530 a\n1533\n1536 a\n1539\n";
    ProgramResult r = skv({"SKV_INPUT=" + at("replay.txt"), "SKV_SHOT=1400,2500", "SKV_EXIT=2510"});
    ASSERT_EQ(r.exit_code, 0) << r.err;

    e = eeprom();
    ASSERT_EQ(e.size(), 2048u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&e[89])), "BCD");
    EXPECT_EQ(e[88], 0) << "the grade of the result";
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&e[109])), "OLD") << "the old first row moved down";
    EXPECT_EQ(std::vector<uint8_t>(e.begin() + 88, e.begin() + 148),
              std::vector<uint8_t>(e.begin() + 148, e.begin() + 208));

    // The page after the game shows the new first name; table B is as it was.
    Shot ranked = shot(2500);
    ASSERT_TRUE(ranking_line_shown(ranked));
    std::vector<bool> b = ranked.letters(NAME_X, NAME_B_Y, NAME_W, NAME_H);
    EXPECT_GT(std::count(b.begin(), b.end(), true), 20) << "table B's first name shows";
    EXPECT_EQ(b, fresh.letters(NAME_X, NAME_B_Y, NAME_W, NAME_H));
    EXPECT_NE(ranked.letters(NAME_X, NAME_A_Y, NAME_W, NAME_H), fresh.letters(NAME_X, NAME_A_Y, NAME_W, NAME_H));
}

} // namespace
