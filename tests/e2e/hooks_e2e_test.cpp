// The test hooks seen from outside: the real program on the synthetic set under a private
// X server, driven only by environment variables.
#include "tests/fixtures/romset.h"
#include "tests/support/run_program.h"
#include "tests/support/xvfb.h"
#include "tests/tools/png_read.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <regex>

namespace fs = std::filesystem;

// The game's sound start-up waits this many vertical blanks before its frame loop runs.
constexpr int SOUND_START_UP_BLANKS = 32;

class HooksE2E : public testing::Test {
  protected:
    void SetUp() override
    {
        display = TestXvfbStart();
        ASSERT_GE(display, 0);
        char name[] = "/tmp/skv-hooks-e2e-XXXXXX";
        dir = mkdtemp(name);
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
    ProgramResult skv(std::vector<std::string> environment)
    {
        std::vector<std::string> base = {"DISPLAY=:" + std::to_string(display),
                                         "XDG_DATA_HOME=" + at("home"),
                                         "SKV_EEPROM=" + at("eeprom.bin"),
                                         "SKV_AUDIO=none",
                                         "SKV_FAST=1",
                                         "SKV_CONTROL_PORT=",
                                         "SKV_SHOT_DIR=" + dir.string()};
        base.insert(base.end(), environment.begin(), environment.end());
        return RunProgram(SkvProgramPath(), {at("set")}, base);
    }
    int display = -1;
    fs::path dir;
};

TEST_F(HooksE2E, ShotsDumpAndExitAtTheirFrames)
{
    ProgramResult r = skv({"SKV_SHOT=10,20-30/10", "SKV_OTDUMP=15", "SKV_EXIT=40", "SKV_STATS=1"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (int frame : {10, 20, 30}) {
        std::string path = at("shot_" + std::to_string(frame) + ".png");
        EXPECT_NE(r.err.find("[test] frame " + std::to_string(frame) + " saved to " + path + "\n"), std::string::npos)
            << r.err;
        PngPicture p = ReadPng(path);
        ASSERT_TRUE(p.ok) << path;
        EXPECT_EQ(p.width, 320u);
        EXPECT_EQ(p.height, 240u);
        EXPECT_EQ(p.format, static_cast<uint32_t>(PNG_FORMAT_RGB));
    }
    EXPECT_FALSE(fs::exists(at("shot_40.png")));
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.err, m, std::regex(R"(\[otdump\] frame 15\n((  ot\[[0-9a-f]+\] [^\n]*\n)+))")))
        << r.err;
    EXPECT_NE(m[1].str().find("  ot[000] ?+0x0 len  4 code 00"), std::string::npos) << "the chain ends in entry 0";
    ASSERT_TRUE(std::regex_search(r.err, m, std::regex(R"(\[test\] exiting at frame 40 \((\d+) pictures drawn\)\n)")))
        << r.err;
    EXPECT_GE(std::stol(m[1].str()), 38 - SOUND_START_UP_BLANKS);
    ASSERT_TRUE(std::regex_search(r.err, m, std::regex(R"(\[stats\] \d+ frames in [^\n]*\n)"))) << r.err;
    std::cout << m[0].str();
}

TEST_F(HooksE2E, NegativeOrZeroFramesMeanNowAndNever)
{
    ProgramResult r = skv({"SKV_SHOT=0,-2", "SKV_EXIT=-1"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("[test] frame -2 saved to " + at("shot_-2.png")), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(at("shot_0.png")));
    EXPECT_NE(r.err.find("[test] exiting at frame "), std::string::npos) << r.err;
}

static std::vector<std::string> present_lines(const std::string &err)
{
    std::vector<std::string> lines;
    std::regex line(R"(\[present\] \d+ [0-9a-f]{16}\n)");
    for (std::sregex_iterator it(err.begin(), err.end(), line), end; it != end; ++it) lines.push_back(it->str());
    return lines;
}

TEST_F(HooksE2E, TwoRunsPresentTheSamePictures)
{
    std::vector<std::string> runs[2];
    for (auto &run : runs) {
        ProgramResult r = skv({"SKV_PRESENT_LOG=1", "SKV_EXIT=120"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        run = present_lines(r.err);
    }
    ASSERT_GE(runs[0].size(), 119u - SOUND_START_UP_BLANKS);
    EXPECT_EQ(runs[0], runs[1]);
    for (size_t i = 1; i < runs[0].size(); i++) {
        long a = std::stol(runs[0][i - 1].substr(10)), b = std::stol(runs[0][i].substr(10));
        EXPECT_EQ(b, a + 1) << "one line a frame";
    }
}
