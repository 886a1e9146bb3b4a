/*
 * Drives the frame statistics with bare vblank calls and checks the text of the report at 200, 241
 * and 242 frames. Reporting does not reset the totals, so each stage builds on the one before and
 * their order matters.
 */
#include "port/frame_stats.h"
#include "tests/port/rom_test_util.h"

#include <chrono>
#include <regex>
#include <thread>

TEST(FrameStatsReport, LinesAfterTwoHundredFrames)
{
    setenv("SKV_STATS", "1", 1);
    PortStatsInit();
    // 201 calls make 200 frames, because the first call only opens the first frame.
    for (int i = 0; i <= 200; i++) PortStatsVblank();
    std::string err = CaptureStderrOf([] { PortStatsReport(); });
    EXPECT_EQ(err.rfind("[stats] 200 frames in ", 0), 0u) << err;
    EXPECT_NE(err.find("fps (target 59.826)\n[stats] work per frame: mean 0.00 ms, max 0.00 ms; longest frame "),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("after the first"), std::string::npos) << "only after more than 240 frames";
    EXPECT_NE(err.find("[stats] work histogram: <2ms 0 2-4ms 0 4-8ms 0 8-12ms 0 12-16.7ms 0 16.7-20ms 0 20-33ms 0 "
                       ">33ms 0\n[stats] music emulation: 0.00 ms per frame\n"),
              std::string::npos)
        << err;
    // Brings the total to 241, just past the 240 that the extra line needs.
    for (int i = 0; i < 41; i++) PortStatsVblank();
    err = CaptureStderrOf([] { PortStatsReport(); });
    EXPECT_NE(err.find("[stats] after the first 120 frames: "), std::string::npos) << err;

    // A stand-still of 300 ms, as while the controls editor is open, is in no frame and no rate.
    uint64_t before = SDL_GetPerformanceCounter();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Must come before the next PortStatsVblank, which closes the frame containing the pause. The
    // amount is in performance counter ticks.
    PortStatsLeaveOut(SDL_GetPerformanceCounter() - before);
    PortStatsVblank();
    err = CaptureStderrOf([] { PortStatsReport(); });
    std::smatch m;
    ASSERT_TRUE(std::regex_search(err, m, std::regex(R"(242 frames in ([0-9.]+) s)"))) << err;
    EXPECT_LT(std::stod(m[1].str()), 0.15) << err;
    ASSERT_TRUE(std::regex_search(err, m, std::regex(R"(after the first 120 frames: ([0-9.]+) fps)"))) << err;
    // 242 - 120 leaves 122 frames, so the bound is about 813 fps. With the pause counted, the rate
    // could not exceed 122 / 0.3, about 407.
    EXPECT_GT(std::stod(m[1].str()), 122 / 0.15) << err;
    ASSERT_TRUE(std::regex_search(err, m, std::regex(R"(longest frame ([0-9.]+) ms)"))) << err;
    EXPECT_LT(std::stod(m[1].str()), 150) << err;
    EXPECT_NE(err.find("; 0 frames over 1.5x the frame time"), std::string::npos) << err;
}
