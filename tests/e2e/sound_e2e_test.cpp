// Sound and music seen from outside: the real program on the synthetic set writes its
// sound processor output with the music board's added into a WAV file.
#include "tests/fixtures/romset.h"
#include "tests/support/run_program.h"
#include "tests/support/xvfb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

struct Wav {
    std::vector<uint8_t> bytes;
    uint32_t Get32(size_t at) const
    {
        uint32_t v;
        std::memcpy(&v, &bytes[at], 4);
        return v;
    }
    size_t Frames() const
    {
        return (bytes.size() - 44) / 4;
    }
    int16_t Sample(size_t frame, int side) const
    {
        int16_t v;
        std::memcpy(&v, &bytes[44 + 4 * frame + 2 * side], 2);
        return v;
    }
    // The loudest sample between two times in seconds.
    int Peak(double from, double to) const
    {
        int peak = 0;
        for (size_t f = (size_t)(from * 44100); f < Frames() && f < (size_t)(to * 44100); f++)
            for (int side = 0; side < 2; side++) peak = std::max(peak, std::abs((int)Sample(f, side)));
        return peak;
    }
};

class SoundE2E : public testing::Test {
  protected:
    void SetUp() override
    {
        display = TestXvfbStart();
        ASSERT_GE(display, 0);
        char name[] = "/tmp/skv-sound-e2e-XXXXXX";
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
    ProgramResult skv(const std::string &wav, std::vector<std::string> environment)
    {
        std::vector<std::string> base = {"DISPLAY=:" + std::to_string(display),
                                         "XDG_DATA_HOME=" + at("home"),
                                         "SKV_EEPROM=" + at("eeprom.bin"),
                                         "SKV_AUDIO=none",
                                         "SKV_FAST=1",
                                         "SKV_CONTROL_PORT=",
                                         "SKV_WAV=" + wav};
        base.insert(base.end(), environment.begin(), environment.end());
        return RunProgram(SkvProgramPath(), {at("set")}, base);
    }
    Wav Read(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        return Wav{std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())};
    }
    int display = -1;
    fs::path dir;
};

TEST_F(SoundE2E, TheWavHoldsTheMusicBoardsGreetingAndIsTheSameEveryRun)
{
    ProgramResult first = skv(at("a.wav"), {"SKV_EXIT=240"});
    ASSERT_EQ(first.exit_code, 0) << first.err;
    ProgramResult second = skv(at("b.wav"), {"SKV_EXIT=240"});
    ASSERT_EQ(second.exit_code, 0) << second.err;
    Wav a = Read(at("a.wav")), b = Read(at("b.wav"));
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
    EXPECT_GT(Read(at("coin.wav")).Peak(coin, coin + 0.5), 1000);
    EXPECT_EQ(Read(at("quiet.wav")).Peak(coin - 1.0, coin + 1.0), 0);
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
