// Sound and music seen from outside: the real program on the synthetic set writes its
// sound processor output with the music board's added into a WAV file.
#include "tests/support/skv_e2e.h"
#include "tests/support/wav_read.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>

namespace {

class SoundE2E : public SkvE2E {
  protected:
    ProgramResult skv(const std::string &wav, std::vector<std::string> environment)
    {
        environment.push_back("SKV_WAV=" + wav);
        return SkvE2E::skv(environment);
    }
};

TEST_F(SoundE2E, TheWavHoldsTheMusicBoardsGreetingAndIsTheSameEveryRun)
{
    ProgramResult first = skv(at("a.wav"), {"SKV_EXIT=240"});
    ASSERT_EQ(first.exit_code, 0) << first.err;
    ProgramResult second = skv(at("b.wav"), {"SKV_EXIT=240"});
    ASSERT_EQ(second.exit_code, 0) << second.err;
    Wav a = ReadWav(at("a.wav")), b = ReadWav(at("b.wav"));
    ASSERT_GT(a.bytes.size(), 44u);
    EXPECT_EQ(std::memcmp(a.bytes.data(), "RIFF", 4), 0);
    EXPECT_EQ(a.Get32(4), 36 + 4 * a.Frames());
    EXPECT_EQ(std::memcmp(&a.bytes[8], "WAVEfmt ", 8), 0);
    const uint8_t format[16] = {1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0};
    EXPECT_EQ(a.Get32(16), 16u);
    EXPECT_EQ(std::memcmp(&a.bytes[20], format, 16), 0);
    EXPECT_EQ(std::memcmp(&a.bytes[36], "data", 4), 0);
    EXPECT_EQ(a.Get32(40), 4 * a.Frames());
    // Whole vertical blanks of 737.1364936048326 frames each, the fraction carried.
    double blanks = a.Frames() / 737.1364936048326;
    EXPECT_NEAR(blanks, 240, 2.0);
    EXPECT_EQ(a.Frames(), (size_t)(std::lround(blanks) * 737.1364936048326));
    // The music program greets the power-on; then, before any command, silence.
    EXPECT_GT(a.Peak(0.0, 0.5), 2000);
    EXPECT_EQ(a.Peak(1.0, 3.5), 0);
    EXPECT_EQ(a.bytes, b.bytes);
}

TEST_F(SoundE2E, ACoinIsHeard)
{
    std::ofstream(at("coin.txt")) << "200 coin\n203\n";
    ProgramResult r = skv(at("coin.wav"), {"SKV_EXIT=320", "SKV_INPUT=" + at("coin.txt")});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ProgramResult quiet = skv(at("quiet.wav"), {"SKV_EXIT=320"});
    ASSERT_EQ(quiet.exit_code, 0) << quiet.err;
    const double coin = 200 / 59.8260978565;
    EXPECT_GT(ReadWav(at("coin.wav")).Peak(coin, coin + 0.5), 1000);
    EXPECT_EQ(ReadWav(at("quiet.wav")).Peak(coin - 1.0, coin + 1.0), 0);
}

TEST_F(SoundE2E, AnUnwritableWavPathIsReportedAndTheGameRunsOn)
{
    ProgramResult r = skv(at("no-such-folder/x.wav"), {"SKV_EXIT=30"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("[sound] cannot write " + at("no-such-folder/x.wav") + "\n"), std::string::npos) << r.err;
    // An empty SKV_WAV is no WAV at all.
    ProgramResult none = skv("", {"SKV_EXIT=30"});
    EXPECT_EQ(none.exit_code, 0) << none.err;
    EXPECT_EQ(none.err.find("[sound] cannot write"), std::string::npos);
}

} // namespace
