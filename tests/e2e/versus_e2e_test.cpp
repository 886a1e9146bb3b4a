// A versus match as two players meet it: the real program on the synthetic set
// under a private X server takes two coins and both starts from a replay, the
// second start challenges the running game, both fields play a round with the
// panel's markers and gauges until one tops out, the result shows, and the
// winner goes back to a normal game with the match counted in eeprom.bin.
#include "tests/fixtures/romset.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folders.h"
#include "tests/support/xvfb.h"
#include "tests/tools/png_read.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using Rgb = std::array<uint8_t, 3>;

struct Shot {
    PngPicture picture;
    Rgb at(int x, int y) const
    {
        const uint8_t *p = &picture.rgb[(size_t(y) * picture.width + size_t(x)) * 3];
        return {p[0], p[1], p[2]};
    }
    // Colours in the rectangle with the number of pixels of each.
    std::map<Rgb, int> colours(int x0, int y0, int x1, int y1) const
    {
        std::map<Rgb, int> n;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) n[at(x, y)]++;
        return n;
    }
    // Pixels of a block's colour (not grey, not dark) in the rectangle.
    int coloured(int x0, int y0, int x1, int y1) const
    {
        int n = 0;
        for (const auto &[c, count] : colours(x0, y0, x1, y1))
            if (std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}) > 60) n += count;
        return n;
    }
};

bool lit(const Rgb &c)
{
    return c[0] || c[1] || c[2];
}

// Both players hold soft drop and steer their pieces to the walls and the middle in
// turn, so both stacks grow for a while; the first start takes a credit, the second
// challenges.
std::string replay()
{
    std::ostringstream r;
    r << "450 coin\n456\n460 coin\n466\n480 start\n484\n700 p2.start\n704\n";
    const char *p1[] = {"down left", "down right", "down"};
    const char *p2[] = {"p2.down p2.right", "p2.down", "p2.down p2.left"};
    int i = 0;
    for (int frame = 720; frame < 4000; frame += 49, i++) r << frame << ' ' << p1[i % 3] << ' ' << p2[i % 3] << '\n';
    r << "4000\n";
    return r.str();
}

class VersusE2E : public testing::Test {
  protected:
    void SetUp() override
    {
        display = TestXvfbStart();
        ASSERT_GE(display, 0);
        char name[] = "/tmp/skv-versus-e2e-XXXXXX";
        dir = TempFolderMake(name);
        ASSERT_EQ(RomSetWrite(at("set"), RomSetOptions{}), 0);
    }
    void TearDown() override
    {
        fs::remove_all(dir);
    }
    std::string at(const std::string &name) const
    {
        return (dir / name).string();
    }
    Shot shot(int frame) const
    {
        return {ReadPng(at("shot_" + std::to_string(frame) + ".png"))};
    }
    int display = -1;
    fs::path dir;
};

// Where the panel puts its pieces on the 320 x 240 screen.
constexpr int MARKER_X[2] = {113, 205}, MARKER_Y = 35;
constexpr int BOX_X = 77, BOX_Y = 13, BOX_W = 32, BOX_H = 18;

TEST_F(VersusE2E, TwoPlayersPlayARoundToItsEndAndTheWinnerGoesOn)
{
    std::ofstream(at("replay.txt")) << replay();
    ProgramResult r = RunProgram(SkvProgramPath(), {at("set")},
                                 {"DISPLAY=:" + std::to_string(display), "XDG_DATA_HOME=" + at("home"),
                                  "SKV_EEPROM=" + at("eeprom.bin"), "SKV_AUDIO=none", "SKV_FAST=1",
                                  "SKV_CONTROL_PORT=", "SKV_SHOT_DIR=" + dir.string(), "SKV_SHOT=1300,2700,2800",
                                  "SKV_INPUT=" + at("replay.txt"), "SKV_EXIT=3400"});
    ASSERT_EQ(r.exit_code, 0) << r.err;

    // The round: both fields with blocks, each player's unlit round marker.
    Shot round = shot(1300);
    ASSERT_EQ(round.picture.width, 320u);
    EXPECT_GT(round.coloured(18, 36, 98, 200), 100) << "player 1's field";
    EXPECT_GT(round.coloured(222, 36, 302, 200), 100) << "player 2's field";
    Rgb unlit = round.at(MARKER_X[0], MARKER_Y);
    EXPECT_TRUE(lit(unlit));
    EXPECT_EQ(round.at(MARKER_X[1], MARKER_Y), unlit);

    // Player 1's twentieth piece brought an item: its box shows the item's icon.
    Shot item = shot(2700);
    Rgb plate = item.at(BOX_X + 2, BOX_Y + 2);
    EXPECT_GT(item.colours(BOX_X, BOX_Y, BOX_X + BOX_W, BOX_Y + BOX_H)[plate], 200);
    EXPECT_EQ(round.colours(BOX_X, BOX_Y, BOX_X + BOX_W, BOX_Y + BOX_H).count(plate), 0u) << "no box before the item";

    // Player 1 topped out: LOSE over its grey field, WIN over player 2's, in one
    // colour; player 2's marker is lit, player 1's is not.
    Shot result = shot(2800);
    std::map<Rgb, int> lose = result.colours(34, 114, 79, 126), win = result.colours(241, 114, 279, 126);
    int shared = 0;
    for (const auto &[c, n] : win)
        if (n >= 30 && lose[c] >= 30 && std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}) > 60) shared++;
    EXPECT_GE(shared, 1) << "the banner colour on both sides";
    EXPECT_EQ(result.at(MARKER_X[0], MARKER_Y), unlit);
    EXPECT_NE(result.at(MARKER_X[1], MARKER_Y), unlit);
    EXPECT_TRUE(lit(result.at(MARKER_X[1], MARKER_Y)));

    // The loser's game ended as a versus game: one versus play and its time.
    std::ifstream f(at("eeprom.bin"), std::ios::binary);
    std::vector<uint8_t> e((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_EQ(e.size(), 2048u);
    uint32_t time, copy, count;
    memcpy(&time, &e[72], 4);
    memcpy(&copy, &e[76], 4);
    memcpy(&count, &e[80], 4);
    EXPECT_GT(time, 1000u);
    EXPECT_EQ(time, copy);
    EXPECT_EQ(count, 1u);
}

} // namespace
