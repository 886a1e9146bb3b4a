// The operator's test menu seen from outside: the real program on the synthetic set under a
// private X server, the test switch and the buttons pressed by a replay.
#include "tests/support/skv_e2e.h"
#include "tests/support/wav_read.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace {

constexpr double BLANKS_PER_SECOND = 59.8260978565;

struct Press {
    int frame;
    const char *controls; // held together
    int frames = 2;
};

class OperatorE2E : public SkvE2E {
  protected:
    // Runs skv to the frame with the presses replayed.
    ProgramResult skv(const std::vector<Press> &presses, int exit_frame, std::vector<std::string> environment)
    {
        std::ofstream replay(at("replay.txt"));
        for (const Press &p : presses) replay << p.frame << ' ' << p.controls << '\n' << p.frame + p.frames << '\n';
        replay.close();
        environment.push_back("SKV_INPUT=" + at("replay.txt"));
        environment.push_back("SKV_EXIT=" + std::to_string(exit_frame));
        return SkvE2E::skv(environment);
    }
};

// The music board's command bytes in the order the board took them.
static std::string music_bytes(const std::string &err)
{
    std::string bytes;
    std::regex line(R"(\[music\] \d+: ([0-9A-F]{2})\n)");
    for (std::sregex_iterator it(err.begin(), err.end(), line), end; it != end; ++it) bytes += (*it)[1].str() + " ";
    return bytes;
}

TEST_F(OperatorE2E, TheSoundTestPlaysTheChosenTunesAndStopsThem)
{
    // Into test mode, the third line, a request of code 0, a stop, code 1 requested and the
    // screen left with the tune playing.
    ProgramResult r = skv({{100, "test"},
                           {130, "down"},
                           {136, "down"},
                           {150, "a"},
                           {300, "a"},
                           {420, "b"},
                           {480, "up"},
                           {486, "a"},
                           {600, "start a"}},
                          700, {"SKV_WAV=" + at("test.wav"), "SKV_MUSIC_LOG=1"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The boot's sound mode (stereo) first; the test switch stops the music, the two codes and
    // the stops follow, high byte first; the SHOT1 of the way out requests its code once more
    // just before the stop.
    EXPECT_EQ(music_bytes(r.err), "30 01 00 00 04 08 00 00 04 09 04 09 00 00 ") << r.err;
    Wav wav = ReadWav(at("test.wav"));
    auto peak = [&](int from, int to) { return wav.Peak(from / BLANKS_PER_SECOND, to / BLANKS_PER_SECOND); };
    EXPECT_EQ(peak(60, 300), 0) << "nothing before the request";
    EXPECT_GT(peak(305, 420), 2000) << "code 0's tune";
    EXPECT_EQ(peak(440, 486), 0) << "stopped by SHOT2";
    EXPECT_GT(peak(490, 600), 2000) << "code 1's tune";
    EXPECT_EQ(peak(620, 700), 0) << "stopped by leaving the screen";
}

} // namespace
