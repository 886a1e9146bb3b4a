// A game in play seen through the test hooks: the real program on the synthetic set under
// a private X server takes a replayed coin and start and plays with soft drop held.
#include "tests/support/run_logs.h"
#include "tests/support/skv_e2e.h"
#include "tests/tools/png_read.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;

// A coin and a start after the boot pages, then soft drop held: a game in play by frame 700.
static const char k_game_replay[] = "450 coin\n456\n480 start\n484\n700 down\n";
// The frames at which that replay's buttons change.
static const int k_game_replay_steps[] = {450, 456, 480, 484, 700};

class GameHooksE2E : public SkvE2E {
  protected:
    ProgramResult game(std::vector<std::string> environment)
    {
        std::ofstream(at("replay.txt")) << k_game_replay;
        fs::remove(at("eeprom.bin"));
        environment.push_back("SKV_INPUT=" + at("replay.txt"));
        return skv(environment);
    }
};

static size_t lit_pixels(const PngPicture &p)
{
    size_t n = 0;
    for (size_t i = 0; i + 2 < p.rgb.size(); i += 3) n += p.rgb[i] || p.rgb[i + 1] || p.rgb[i + 2];
    return n;
}

TEST_F(GameHooksE2E, ShotsShowTheBootPagesAndThePlayScreen)
{
    ProgramResult r = game({"SKV_SHOT=100,300,760", "SKV_EXIT=761"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    struct {
        int frame;
        unsigned width;
        size_t lit;                                                           // at least
    } const cases[] = {{100, 512, 300}, {300, 512, 2000}, {760, 320, 30000}}; // title, warning, play
    std::vector<PngPicture> shots;
    for (const auto &c : cases) {
        shots.push_back(ReadPng(at("shot_" + std::to_string(c.frame) + ".png")));
        const PngPicture &p = shots.back();
        ASSERT_TRUE(p.ok) << c.frame;
        EXPECT_EQ(p.width, c.width) << c.frame;
        EXPECT_EQ(p.height, 240u) << c.frame;
        EXPECT_GE(lit_pixels(p), c.lit) << "frame " << c.frame << " is not black";
    }
    EXPECT_NE(shots[0].rgb, shots[1].rgb) << "the title page and the warning page";
}

TEST_F(GameHooksE2E, TheDeterminismRunHoldsInAGameInPlay)
{
    ProgramResult r = game({"SKV_SAVE_AT=700", "SKV_LOAD_AT=800", "SKV_SHOT=760", "SKV_EXIT=800"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("[savestate] restored to frame 700; replaying to 800\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[savestate] DETERMINISM OK (globals=OK hw_ram=OK coros=OK quon=OK music=OK)\n"),
              std::string::npos)
        << r.err;
    PngPicture first = ReadPng(at("shot_760.png")), replay = ReadPng(at("shot_760_replay.png"));
    ASSERT_TRUE(first.ok && replay.ok);
    EXPECT_EQ(first.rgb, replay.rgb);
}

static std::map<long, std::string> present_by_frame(const std::string &err)
{
    std::map<long, std::string> hashes;
    for (const std::string &line : present_lines(err)) {
        size_t space = line.find(' ', 10);
        hashes[std::stol(line.substr(10, space - 10))] = line.substr(space + 1, 16);
    }
    return hashes;
}

// Each real frame shows the picture the run without run-ahead shows two frames later, as
// long as the buttons do not change in between, and the game itself is where that run is.
TEST_F(GameHooksE2E, RunAheadShowsThePictureItsFramesAheadAndPlaysTheSameGame)
{
    std::string plain, ahead;
    for (std::string *out : {&plain, &ahead}) {
        std::vector<std::string> env = {"SKV_SAVE_AT=700", "SKV_LOAD_AT=800", "SKV_EXIT=800", "SKV_PRESENT_LOG=1"};
        if (out == &ahead) env.push_back("SKV_RUNAHEAD=2");
        ProgramResult r = game(env);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        *out = r.err;
    }
    EXPECT_NE(hashes_at(plain, 800), "");
    EXPECT_EQ(hashes_at(plain, 800), hashes_at(ahead, 800));
    std::map<long, std::string> seen = present_by_frame(plain), shown = present_by_frame(ahead);
    int compared = 0, changes = 0;
    for (const auto &[frame, hash] : shown) {
        if (frame >= 700) break; // the log of the replay after the restore
        auto later = seen.find(frame + 2);
        ASSERT_NE(later, seen.end()) << frame;
        changes += seen.count(frame + 1) && seen[frame + 1] != later->second;
        bool steps = false;
        for (int s : k_game_replay_steps) steps |= s > frame && s <= frame + 2;
        if (steps) continue;
        EXPECT_EQ(hash, later->second) << "frame " << frame;
        compared++;
    }
    EXPECT_GT(compared, 600);
    EXPECT_GT(changes, 100) << "pictures that change, so the frame they come from shows";
}
