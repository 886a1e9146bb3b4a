// Sound and music seen from outside: the real program on the synthetic set writes its
// sound processor output with the music board's added into a WAV file.
#include "tests/support/file_bytes.h"
#include "tests/support/reasons.h"
#include "tests/support/skv_e2e.h"
#include "tests/support/small_fs.h"
#include "tests/support/stdout_stream.h"
#include "tests/support/wav_read.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
// A FIFO can be opened before anything reads it; a named pipe cannot.
const char k_no_pipe_without_reader[] =
    "Windows has no pipe without a reader to wait for: a named pipe's client cannot open it before its server, the "
    "reader, has made it";
#endif

class SoundE2E : public SkvE2E {
  protected:
    ProgramResult skv(const std::string &wav, std::vector<std::string> environment)
    {
        environment.push_back("SKV_WAV=" + wav);
        return SkvE2E::skv(environment);
    }
    // skv on the set in the background, as skv() runs it, its standard error in the file named.
    int start(const std::vector<std::string> &environment, const std::string &err_name)
    {
        std::vector<std::string> all = {"DISPLAY=:" + std::to_string(display),
                                        "XDG_DATA_HOME=" + at("home"),
                                        "SKV_EEPROM=" + at("eeprom.bin"),
                                        "SKV_AUDIO=none",
                                        "SKV_FAST=1",
                                        "SKV_CONTROL_PORT="};
        all.insert(all.end(), environment.begin(), environment.end());
        return StartProgram(SkvProgramPath(), {at("set")}, all, at(err_name));
    }
    // Waits up to the seconds given for the text to appear in the file.
    bool wait_for_text(const std::string &name, const std::string &text, int seconds)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (ReadTextFile(at(name)).find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    std::string waiting(const std::string &fifo) const
    {
        return "[sound] " + fifo + " is a FIFO: the recording waits for a program to read it\n";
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

// A WAV into the program's own standard output holds only the sound, however it is named: the
// program's own text goes to standard error. It is the WAV the same run writes to a file, byte
// for byte, but for a pipe's header, which counts no length.
TEST_F(SoundE2E, AWavIntoStandardOutputHoldsOnlyTheSound)
{
    std::ofstream(at("coin.txt")) << "200 coin\n203\n";
    const std::vector<std::string> run = {"SKV_EXIT=240", "SKV_INPUT=" + at("coin.txt")};
    ProgramResult file = skv(at("file.wav"), run);
    ASSERT_EQ(file.exit_code, 0) << file.err;
    EXPECT_NE(file.out.find("ResetGraph:"), std::string::npos) << "a WAV elsewhere leaves the text where it was";
    const std::vector<uint8_t> written = ReadFileBytes(at("file.wav"));
    ASSERT_GT(written.size(), 44u + 4 * 737 * 200);
    std::vector<uint8_t> streamed = written;
    std::fill_n(&streamed[4], 4, 0xFF);
    std::fill_n(&streamed[40], 4, 0xFF);
    for (const StdoutWay &way : k_stdout_ways) {
        if (way.skip) {
            std::cout << "[ SKIPPED  ] " << way.name << ": " << way.skip << "\n";
            continue;
        }
        StdoutRun r = RunIntoStdout(way, "SKV_WAV", SkvProgramPath(), {at("set")}, settings(run), at("out"));
        EXPECT_EQ(r.exit_code, 0) << way.name << "\n" << r.err;
        EXPECT_TRUE(r.out == (way.kind == STDOUT_FILE ? written : streamed))
            << way.name << ": " << r.out.size() << " bytes, " << written.size() << " into a file";
        EXPECT_NE(r.err.find("ResetGraph:"), std::string::npos) << way.name << ": the program's text\n" << r.err;
    }
}

// A coin after the boot pages, and a start unless only the coin is wanted.
static std::string replay(bool start)
{
    return start ? "450 coin\n456\n480 start\n484\n700 down\n" : "450 coin\n456\n";
}

// The music commands the board received: each "[music] frame: byte" line of a command's
// high byte followed in the next frame by its low byte, as (frame of the high byte, command).
static std::vector<std::pair<long, int>> music_commands(const std::string &err)
{
    std::vector<std::pair<long, int>> bytes, commands;
    std::regex line(R"(\[music\] (\d+): ([0-9A-F]{2})\n)");
    for (std::sregex_iterator it(err.begin(), err.end(), line), end; it != end; ++it)
        bytes.emplace_back(std::stol((*it)[1].str()), std::stoi((*it)[2].str(), nullptr, 16));
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        EXPECT_EQ(bytes[i + 1].first, bytes[i].first + 1) << "the low byte a frame after the high byte";
        commands.emplace_back(bytes[i].first, bytes[i].second << 8 | bytes[i + 1].second);
    }
    EXPECT_EQ(bytes.size() % 2, 0u) << err;
    return commands;
}

TEST_F(SoundE2E, TheGameSendsItsMusicCommandsFromTheBootToTheEndOfAGame)
{
    std::ofstream(at("replay.txt")) << replay(true);
    ProgramResult r = skv("", {"SKV_MUSIC_LOG=1", "SKV_INPUT=" + at("replay.txt"), "SKV_EXIT=2300"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::pair<long, int>> c = music_commands(r.err);
    ASSERT_GE(c.size(), 4u) << r.err;
    EXPECT_EQ(c[0].second, 0x3001) << "the boot sets stereo sound";
    EXPECT_LT(c[0].first, 100);
    EXPECT_EQ(c[1].second, 0) << "the coin's title stops the music";
    EXPECT_TRUE(c[1].first > 450 && c[1].first < 480) << c[1].first;
    EXPECT_EQ(c[2].second, 0x421) << "the game's first tune";
    EXPECT_TRUE(c[2].first > 480 && c[2].first < 520) << c[2].first;
    EXPECT_EQ(c.back().second, 0) << "the music stops after the top-out";
    EXPECT_GT(c.back().first, 700);
}

TEST_F(SoundE2E, AGameStartIsHeard)
{
    for (bool start : {true, false}) {
        std::ofstream(at("replay.txt")) << replay(start);
        fs::remove(at("eeprom.bin"));
        std::string wav = at(start ? "game.wav" : "coin.wav");
        ProgramResult r = skv(wav, {"SKV_EXIT=760", "SKV_INPUT=" + at("replay.txt")});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        // From after the coin's sound to the end: the game's music, or silence on the title.
        int peak = ReadWav(wav).Peak(520 / 59.8260978565, 750 / 59.8260978565);
        if (start)
            EXPECT_GT(peak, 2000);
        else
            EXPECT_EQ(peak, 0);
    }
}

TEST_F(SoundE2E, AnUnwritableWavPathIsReportedAndTheGameRunsOn)
{
    ProgramResult r = skv(at("no-such-folder/x.wav"), {"SKV_EXIT=30"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("[sound] cannot write " + at("no-such-folder/x.wav") + ": " + reason_no_such_folder() + "\n"),
              std::string::npos)
        << r.err;
    // An empty SKV_WAV is no WAV at all.
    ProgramResult none = skv("", {"SKV_EXIT=30"});
    EXPECT_EQ(none.exit_code, 0) << none.err;
    EXPECT_EQ(none.err.find("[sound] cannot write"), std::string::npos);
}

TEST_F(SoundE2E, ARecordingKilledMidwayPlaysWhatItHolds)
{
    std::string wav = at("killed.wav");
    int pid = start({"SKV_WAV=" + wav}, "stderr.txt");
    ASSERT_GT(pid, 0);
    // A few seconds of sound, then a kill that runs no exit handler.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (std::error_code e; std::chrono::steady_clock::now() < end;) {
        uintmax_t size = fs::file_size(wav, e);
        if (!e && size >= 3 * 176400) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    KillProgram(pid);
    EXPECT_EQ(WaitProgram(pid, 20), -1);
    Wav w = ReadWav(wav);
    ASSERT_GE(w.bytes.size(), 44u + 3 * 176400) << ReadTextFile(at("stderr.txt"));
    uint32_t counted = w.Get32(40);
    EXPECT_EQ(std::memcmp(w.bytes.data(), "RIFF", 4), 0);
    EXPECT_EQ(w.Get32(4), 36 + counted);
    EXPECT_EQ(counted % 4, 0u);
    EXPECT_LE(counted, w.bytes.size() - 44) << "the header counts only samples the file holds";
    EXPECT_LT(w.bytes.size() - 44 - counted, 176400u) << "the header counts all but the last second";
    // What it counts is the recording itself: the music board's greeting at power-on.
    EXPECT_GT(w.Peak(0.0, 0.5), 2000);
}

// A disk that fills up midway: said once, and the header counts exactly what reached the file.
TEST_F(SoundE2E, AFullDiskStopsTheRecordingWithAHeaderCountingWhatTheFileHolds)
{
    SmallFs disk(at("small"), false, 750 * 1024);
    if (!disk.mounted) GTEST_SKIP() << disk.why;
    std::string wav = at("small/full.wav");
    ProgramResult r = skv(wav, {"SKV_EXIT=400"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::string message = "[sound] cannot write " + wav + ": " + reason_disk_full() + "; recording stopped\n";
    size_t said = r.err.find(message);
    EXPECT_NE(said, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("[sound] cannot write", said + 1), std::string::npos) << "said once\n" << r.err;
    Wav w = ReadWav(wav);
    ASSERT_GT(w.bytes.size(), 700u * 1024) << "the recording ran until the disk was full";
    EXPECT_EQ(w.Get32(4), w.bytes.size() - 8);
    EXPECT_EQ(w.Get32(40), w.bytes.size() - 44);
    EXPECT_EQ(w.Get32(40) % 4, 0u);
    EXPECT_GT(w.Peak(0.0, 0.5), 2000) << "the samples are the recording's";
}

// A FIFO is a recording to another program: the program says it waits, then its reader gets it all.
TEST_F(SoundE2E, AWavFifoWaitsForItsReaderAfterSayingSo)
{
#ifdef _WIN32
    GTEST_SKIP() << k_no_pipe_without_reader;
#else
    std::string fifo = at("sound.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int pid = start({"SKV_WAV=" + fifo, "SKV_EXIT=120"}, "stderr.txt");
    ASSERT_GT(pid, 0);
    // The reader comes only once the program has said that it waits for one.
    bool said = wait_for_text("stderr.txt", waiting(fifo), 60);
    int reader =
        said ? StartProgram("/bin/sh", {"-c", "exec cat \"$0\" > \"$1\"", fifo, at("read.wav")}, {}, at("reader.txt"))
             : -1;
    int code = WaitProgram(pid, 60);
    std::string err = ReadTextFile(at("stderr.txt"));
    ASSERT_TRUE(said) << err;
    ASSERT_GT(reader, 0);
    EXPECT_EQ(WaitProgram(reader, 20), 0) << ReadTextFile(at("reader.txt"));
    EXPECT_EQ(code, 0) << err;
    Wav w = ReadWav(at("read.wav"));
    ASSERT_GT(w.bytes.size(), 44u);
    EXPECT_EQ(std::memcmp(w.bytes.data(), "RIFF", 4), 0);
    EXPECT_EQ(w.Get32(4), 0xFFFFFFFFu) << "a stream of unknown length";
    EXPECT_EQ(w.Get32(40), 0xFFFFFFFFu) << "a stream of unknown length";
    double blanks = w.Frames() / 737.1364936048326;
    EXPECT_NEAR(blanks, 120, 2.0);
    EXPECT_EQ(w.Frames(), (size_t)(std::lround(blanks) * 737.1364936048326)) << "whole vertical blanks";
    EXPECT_GT(w.Peak(0.0, 0.5), 2000);
#endif
}

// Ctrl+C or SIGTERM while no reader has come ends the program as anywhere else.
TEST_F(SoundE2E, ASignalEndsTheWaitForAWavFifosReader)
{
#ifdef _WIN32
    GTEST_SKIP() << k_no_pipe_without_reader;
#else
    std::string fifo = at("sound.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        std::string err_name = std::to_string(signal) + ".txt";
        int pid = start({"SKV_WAV=" + fifo, "SKV_STATS=1"}, err_name);
        ASSERT_GT(pid, 0);
        bool said = wait_for_text(err_name, waiting(fifo), 60);
        kill(pid, signal);
        int code = WaitProgram(pid, 20);
        std::string err = ReadTextFile(at(err_name));
        ASSERT_TRUE(said) << err;
        EXPECT_EQ(code, 0) << err;
        EXPECT_NE(err.find("[stats] 0 frames in 0.00 s: 0.000 fps (target 59.826)\n[stats] work per frame: "),
                  std::string::npos)
            << "the exit handlers ran\n"
            << err;
    }
#endif
}

} // namespace
