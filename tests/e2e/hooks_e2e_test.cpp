// The test hooks seen from outside: the real program on the synthetic set under a private
// X server, driven only by environment variables.
#include "tests/support/reasons.h"
#include "tests/support/run_logs.h"
#include "tests/support/separator.h"
#include "tests/support/skv_e2e.h"
#include "tests/support/small_fs.h"
#include "tests/support/wav_read.h"
#include "tests/tools/png_read.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <thread>

namespace fs = std::filesystem;

// The game's sound start-up waits this many vertical blanks before its frame loop runs.
constexpr int SOUND_START_UP_BLANKS = 32;

using HooksE2E = SkvE2E;

// The shot list mixes a single frame with a range and its step: 10,20-30/10 gives frames 10, 20
// and 30. Frame 40 is in neither part, so the run exits there without leaving a picture of it.
TEST_F(HooksE2E, ShotsDumpAndExitAtTheirFrames)
{
    ProgramResult r = skv({"SKV_SHOT=10,20-30/10", "SKV_OTDUMP=15", "SKV_EXIT=40", "SKV_STATS=1"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (int frame : {10, 20, 30}) {
        std::string path = dir.string() + k_separator + "shot_" + std::to_string(frame) + ".png";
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
    // Group 1 takes the whole run of indented entry lines under the header, so the search below
    // can find entry 0 wherever it stands in the block. At least one entry line is required.
    ASSERT_TRUE(std::regex_search(r.err, m, std::regex(R"(\[otdump\] frame 15\n((  ot\[[0-9a-f]+\] [^\n]*\n)+))")))
        << r.err;
    EXPECT_NE(m[1].str().find("  ot[000] ?+0x0 len  4 code 00"), std::string::npos) << "the chain ends in entry 0";
    ASSERT_TRUE(std::regex_search(r.err, m, std::regex(R"(\[test\] exiting at frame 40 \((\d+) pictures drawn\)\n)")))
        << r.err;
    // The bound allows for the blanks spent before the frame loop: 38 - 32 leaves at least 6
    // pictures. The exact count is left open.
    EXPECT_GE(std::stol(m[1].str()), 38 - SOUND_START_UP_BLANKS);
    // Only the form of the statistics line is checked, since its timings differ from run to run;
    // the line is printed so that the test's output shows them.
    ASSERT_TRUE(std::regex_search(r.err, m, std::regex(R"(\[stats\] \d+ frames in [^\n]*\n)"))) << r.err;
    std::cout << m[0].str();
}

TEST_F(HooksE2E, NegativeOrZeroFramesMeanNowAndNever)
{
    // The shot at -2 and the exit at -1 are both due at once, so the picture has to be saved
    // before the run ends. Its file name keeps the negative number as it was given.
    ProgramResult r = skv({"SKV_SHOT=0,-2", "SKV_EXIT=-1"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("[test] frame -2 saved to " + dir.string() + k_separator + "shot_-2.png"), std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(at("shot_0.png")));
    EXPECT_NE(r.err.find("[test] exiting at frame "), std::string::npos) << r.err;
}

// Counts the places where part begins in text. The search moves on by one character, not by the
// length of part, so overlapping finds count too: "aa" is found twice in "aaa".
static size_t count_of(const std::string &text, const std::string &part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

// A word where a number belongs is named at start with the form the value should have; the
// run goes on without it, and here ends at a signal.
TEST_F(HooksE2E, AWordWhereANumberBelongsIsNamed)
{
    const struct {
        std::string setting, line;
    } cases[] = {
        {"SKV_FAST=yes", "[test] SKV_FAST: expected a number other than 0; \"yes\" is ignored\n"},
        {"SKV_EXIT=abc", "[test] SKV_EXIT: expected a frame, or 0 for never; \"abc\" is ignored\n"},
        {"SKV_SAVE_AT=x", "[savestate] SKV_SAVE_AT: expected a frame, or 0 for off; \"x\" is ignored\n"},
        {"SKV_MUSIC_GAIN=loud", "[music] SKV_MUSIC_GAIN: expected a decimal number; \"loud\" gives no music\n"},
    };
    for (const auto &c : cases) {
        // The program is started without waiting for its end, because no case gives it a usable
        // exit frame. Its stderr goes to a file that can be read while it still runs.
        int pid = StartProgram(SkvProgramPath(), {at("set")},
                               {"DISPLAY=:" + std::to_string(display), "XDG_DATA_HOME=" + at("home"),
                                "SKV_EEPROM=" + at("eeprom.bin"), "SKV_AUDIO=none", c.setting},
                               at("stderr.txt"));
        ASSERT_GT(pid, 0);
        // The wait ends as soon as the line appears. After 30 seconds without it the loop gives
        // up, the program is still stopped, and the count below reports the failure.
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (ReadTextFile(at("stderr.txt")).find(c.line) == std::string::npos &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
#ifdef _WIN32
        // The line is what counts: no signal can end the run cleanly from here under Wine.
        KillProgram(pid);
        WaitProgram(pid, 20);
#else
        // SIGTERM has to bring the run to an orderly end: the exit code expected within the wait
        // is 0.
        kill(pid, SIGTERM);
        EXPECT_EQ(WaitProgram(pid, 20), 0) << c.setting;
#endif
        // The log is read again once the process is gone, so a second copy of the line printed
        // after the first was seen would also be counted.
        std::string err = ReadTextFile(at("stderr.txt"));
        EXPECT_EQ(count_of(err, c.line), 1u) << err;
    }
}

TEST_F(HooksE2E, AMissingShotFolderIsMade)
{
    // The test does not create the folder itself. The file is read back as well, as the log line
    // alone would not prove that a whole picture was written.
    ProgramResult r = skv({"SKV_SHOT=10", "SKV_EXIT=12", "SKV_SHOT_DIR=" + at("shots")});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("[test] frame 10 saved to " + at("shots") + k_separator + "shot_10.png\n"), std::string::npos)
        << r.err;
    EXPECT_TRUE(ReadPng(at("shots/shot_10.png")).ok);
}

// Every shot fails there, and the run says so once and ends as it would have.
TEST_F(HooksE2E, AFullOrReadOnlyShotFolderIsNamedOnce)
{
    SmallFs full(at("full"), false), read_only(at("read-only"), true);
    // Where the small file systems cannot be mounted the test is skipped, not failed: without them
    // neither condition can be produced.
    if (!full.mounted || !read_only.mounted) GTEST_SKIP() << full.why;
    ASSERT_TRUE(full.fill());
    struct Case {
        std::string folder, why;
    } cases[] = {{full.path, reason_disk_full()}, {read_only.path, reason_read_only_medium()}};
    for (const Case &c : cases) {
        // Frames 5 to 60 make 56 failing shots before the exit at 61. The single message has to
        // come from the first of them, so it names shot_5.png.
        ProgramResult r = skv({"SKV_SHOT=5-60", "SKV_EXIT=61", "SKV_SHOT_DIR=" + c.folder});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(count_of(r.err, "[test] cannot write "), 1u) << r.err;
        EXPECT_NE(r.err.find("[test] cannot write " + c.folder + k_separator + "shot_5.png: " + c.why + "\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(count_of(r.err, "saved to"), 0u) << r.err;
    }
    // The filler that took up the space must be the only entry left: neither an empty or partial
    // picture nor a temporary file may stay behind.
    std::vector<std::string> left;
    for (const fs::directory_entry &e : fs::directory_iterator(full.path)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"filler"});
    EXPECT_TRUE(fs::is_empty(read_only.path));
}

// Without a video device every picture would be black: none is written, and that is said once.
TEST_F(HooksE2E, WithoutAVideoDeviceNoShotIsWritten)
{
    ProgramResult r = skv({"SKV_SHOT=5-60", "SKV_EXIT=61", "SKV_SHOT_DIR=" + at("shots"),
                           "DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEO_DRIVER=none"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(count_of(r.err, "[test] screenshots need a video device: none are taken\n"), 1u) << r.err;
    EXPECT_EQ(count_of(r.err, "saved to"), 0u) << r.err;
    EXPECT_NE(r.err.find("[test] exiting at frame 61 "), std::string::npos) << r.err;
    // A missing folder is made when a shot is written, so its absence shows that the run gave up
    // before touching the disk.
    EXPECT_FALSE(fs::exists(at("shots")));
}

// A state cannot be captured without one either, and the failure says so.
TEST_F(HooksE2E, WithoutAVideoDeviceAStateFailsAndSaysWhy)
{
    const std::string why = ": states need a video device\n";
    struct Case {
        std::vector<std::string> settings;
        std::string message;
    } cases[] = {
        {{"SKV_STATE_OUT=40:" + at("a.skvstate")},
         "[savestate] file save failed: the state could not be captured" + why},
        {{"SKV_SAVE_AT=40", "SKV_LOAD_AT=50"}, "[savestate] FAILED to save at frame 40" + why},
    };
    // The exit frame 61 lies after both saves at frame 40. A run that carried on past the failure
    // would reach it, and code 1 shows that the failure decides the result.
    for (Case &c : cases) {
        c.settings.insert(c.settings.end(), {"SKV_EXIT=61", "DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEO_DRIVER=none"});
        ProgramResult r = skv(c.settings);
        EXPECT_EQ(r.exit_code, 1) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(at("a.skvstate")));
}

TEST_F(HooksE2E, TwoRunsPresentTheSamePictures)
{
    std::vector<std::string> runs[2];
    for (auto &run : runs) {
        ProgramResult r = skv({"SKV_PRESENT_LOG=1", "SKV_EXIT=120"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        run = present_lines(r.err);
    }
    // At least 119 - 32 = 87 lines are needed. Without this bound two empty logs would compare
    // equal and the test would pass with nothing compared.
    ASSERT_GE(runs[0].size(), 119u - SOUND_START_UP_BLANKS);
    EXPECT_EQ(runs[0], runs[1]);
    for (size_t i = 1; i < runs[0].size(); i++) {
        // The frame number starts after the line's ten-character prefix, and stol stops at the
        // space behind it. Consecutive numbers rule out both a skipped frame and one logged twice.
        long a = std::stol(runs[0][i - 1].substr(10)), b = std::stol(runs[0][i].substr(10));
        EXPECT_EQ(b, a + 1) << "one line a frame";
    }
}

// Compares the first place of each text, so later repeats do not matter. A text that is missing
// makes the result false, which means a true result also proves that both were printed.
static bool before(const std::string &text, const std::string &first, const std::string &second)
{
    size_t a = text.find(first), b = text.find(second);
    return a != std::string::npos && b != std::string::npos && a < b;
}

TEST_F(HooksE2E, TheDeterminismRunReplaysToTheSamePictureAndState)
{
    // Frames 100 to 200 are played twice, so frame 150 is shot twice and the second picture gets
    // the _replay name. The exit shares frame 200 with the load and must wait until the replay is
    // over and judged.
    ProgramResult r = skv({"SKV_SAVE_AT=100", "SKV_LOAD_AT=200", "SKV_SHOT=150", "SKV_EXIT=200"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("[savestate] saved at frame 100 "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[savestate] restored to frame 100; replaying to 200\n"), std::string::npos) << r.err;
    EXPECT_TRUE(before(r.err, "shot_150.png", "restored to frame 100"));
    EXPECT_TRUE(before(r.err, "restored to frame 100", "shot_150_replay.png"));
    EXPECT_TRUE(before(r.err, "[savestate] DETERMINISM OK (globals=OK hw_ram=OK coros=OK quon=OK music=OK)\n",
                       "[test] exiting at frame 200 "))
        << r.err;
    PngPicture first = ReadPng(at("shot_150.png")), replay = ReadPng(at("shot_150_replay.png"));
    ASSERT_TRUE(first.ok && replay.ok);
    EXPECT_EQ(first.rgb, replay.rgb);
}

// A state without audio leaves the music board playing on across the restore: its hash
// moves, and the verdict judges only what the state put back.
TEST_F(HooksE2E, ADeterminismRunWithoutAudioJudgesWhatItRestores)
{
    ProgramResult r = skv({"SKV_STATE_AUDIO=0", "SKV_SAVE_AT=100", "SKV_LOAD_AT=200", "SKV_EXIT=200"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::smatch pre, post;
    // Both hashes belong to frame 200, one taken before the restore and one after the replay. With
    // the audio left out of the state they must differ.
    ASSERT_TRUE(std::regex_search(r.err, pre, std::regex(R"(pre-restore frame 200 hashes: .* music=(\w+) )")));
    ASSERT_TRUE(std::regex_search(r.err, post, std::regex(R"(post-replay frame 200 hashes: .* music=(\w+) )")));
    EXPECT_NE(pre[1].str(), post[1].str()) << "the music board ran on";
    EXPECT_TRUE(before(r.err, "[savestate] DETERMINISM OK (globals=OK hw_ram=OK coros=OK quon=OK music=not restored)\n",
                       "[test] exiting at frame 200 "))
        << r.err;
}

// The second run jumps from frame 50 to the first run's frame 80 by its state file; both
// then reach frame 100 in the same state, and the second, replayed from its own frame 40
// without the file, reaches it once more.
TEST_F(HooksE2E, AStateFileWrittenInOneRunIsLoadedInAnother)
{
    static_assert(SOUND_START_UP_BLANKS < 40, "every frame named here has its hooks");
    std::string file = at("run.skvstate");
    ProgramResult a = skv({"SKV_STATE_OUT=80:" + file, "SKV_SAVE_AT=40", "SKV_LOAD_AT=100", "SKV_EXIT=100"});
    ASSERT_EQ(a.exit_code, 0) << a.err;
    EXPECT_NE(a.err.find("[savestate] wrote " + file + " at frame 80\n"), std::string::npos) << a.err;
    // The first run may have left an EEPROM file. Removing it lets the second run start from the
    // same condition, so that only the state file links the two.
    fs::remove(at("eeprom.bin"));
    // The first pass plays 40 to 50, jumps to 80 and goes on to 100, which is 30 frames after the
    // save. The replay from 40 plays all 60, and the verdict still has to be OK.
    ProgramResult b = skv({"SKV_STATE_IN=50:" + file, "SKV_SAVE_AT=40", "SKV_LOAD_AT=100", "SKV_EXIT=100"});
    ASSERT_EQ(b.exit_code, 0) << b.err;
    EXPECT_NE(b.err.find("[savestate] read " + file + " at frame 50, now frame 80\n"), std::string::npos) << b.err;
    // An empty result would mean that no hashes were found, and two empty results would pass the
    // comparison that follows.
    EXPECT_NE(hashes_at(a.err, 100), "");
    EXPECT_EQ(hashes_at(a.err, 100), hashes_at(b.err, 100));
    EXPECT_NE(b.err.find("[savestate] restored to frame 40; replaying to 100\n"), std::string::npos) << b.err;
    EXPECT_NE(b.err.find("[savestate] DETERMINISM OK "), std::string::npos) << b.err;
}

TEST_F(HooksE2E, ADamagedStateFileEndsTheRunWithCodeOne)
{
    std::string file = at("run.skvstate");
    ASSERT_EQ(skv({"SKV_STATE_OUT=3:" + file, "SKV_EXIT=4"}).exit_code, 0);
    // Opening for both reading and writing keeps the contents; output mode alone would truncate
    // the file. One byte in the middle is then overwritten, so the length stays right and only the
    // contents can give the damage away.
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(fs::file_size(file) / 2));
    f.put('\x5a');
    // Closing flushes the changed byte to the file before the next run reads it.
    f.close();
    ProgramResult r = skv({"SKV_STATE_IN=2:" + file, "SKV_EXIT=10"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("[savestate] file load failed: the state file is damaged\n"), std::string::npos) << r.err;
    // The failed load at frame 2 has to end the run itself, before the ordinary exit at frame 10
    // is announced.
    EXPECT_EQ(r.err.find("[test] exiting"), std::string::npos);
}

TEST_F(HooksE2E, AStateFileOnAFullDiskEndsTheRunWithTheReason)
{
    SmallFs disk(at("disk"), false);
    if (!disk.mounted) GTEST_SKIP() << disk.why;
    ASSERT_TRUE(disk.fill());
    std::string file = disk.path + "/run.skvstate";
    ProgramResult r = skv({"SKV_STATE_OUT=40:" + file, "SKV_EXIT=50"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("[savestate] file save failed: cannot write " + file + ": " + reason_disk_full() + "\n"),
              std::string::npos)
        << r.err;
    std::vector<std::string> left;
    for (const fs::directory_entry &e : fs::directory_iterator(disk.path)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"filler"});
}

// A file-size limit is a failed write like a full disk: said with its reason (the EEPROM's
// loss again at exit, as its last contents never reached the file), nothing left half-written, and
// the game goes on (a state file's failure ends the run, as it always does).
TEST_F(HooksE2E, AFileSizeLimitIsAFailedWriteAndNotTheEndOfTheRun)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no file-size limit";
#else
    const std::string too_large = strerror(EFBIG), wav = at("run.wav"), state = at("run.skvstate");
    const std::string stopped = "; recording stopped\n";
    struct Case {
        const char *name;
        int kib;
        std::vector<std::string> settings;
        int exit_code;
        std::string said;
        size_t times;
    } cases[] = {
        {"the EEPROM", 1, {}, 0, "[eeprom] cannot write " + at("eeprom.bin") + ": " + too_large + "\n", 1},
        {"the WAV", 200, {"SKV_WAV=" + wav}, 0, "[sound] cannot write " + wav + ": " + too_large + stopped, 1},
        {"a state file",
         200,
         {"SKV_STATE_OUT=40:" + state},
         1,
         "[savestate] file save failed: cannot write " + state + ": " + too_large + "\n",
         1},
    };
    for (Case &c : cases) {
        // The checks below ask which files exist, so leftovers of the previous case would be taken
        // for this one's.
        for (const char *name : {"eeprom.bin", "run.wav", "run.skvstate"}) fs::remove(at(name));
        c.settings.push_back("SKV_EXIT=300");
        // The shell sets the limit and exec then replaces it with the program, which inherits the
        // limit and returns its own exit code. The program path arrives as $0 and the set as $@;
        // the quotes keep paths with spaces whole.
        const std::string limited = "ulimit -f " + std::to_string(c.kib) + " && exec \"$0\" \"$@\"";
        ProgramResult r = RunProgram("/bin/sh", {"-c", limited, SkvProgramPath(), at("set")}, settings(c.settings));
        EXPECT_EQ(r.exit_code, c.exit_code) << c.name << "\n" << r.err;
        EXPECT_EQ(count_of(r.err, c.said), c.times) << c.name << "\n" << r.err;
        // The limit of 1 marks the EEPROM case: its 2048 bytes do not fit there, but do fit under
        // the limit of 200 used by the others.
        if (c.kib == 1) {
            EXPECT_EQ(count_of(r.err, "[eeprom] the settings and records of this run were not saved in " +
                                          at("eeprom.bin") + ": " + too_large + "\n"),
                      1u)
                << r.err;
        }
        if (c.exit_code == 0) {
            EXPECT_NE(r.err.find("[test] exiting"), std::string::npos) << c.name << ": the game went on\n" << r.err;
        }
        EXPECT_FALSE(fs::exists(at("eeprom.bin")) && c.kib == 1) << c.name << ": no half of an EEPROM";
        EXPECT_FALSE(fs::exists(state)) << c.name;
        // The sample data's length stands at offset 40 and the data begins at 44. A file of 1044
        // bytes must therefore say 1000, which is also a multiple of the 4 bytes in a frame.
        if (fs::exists(wav)) {
            Wav w = ReadWav(wav);
            ASSERT_GT(w.bytes.size(), 44u) << c.name;
            EXPECT_LE(w.bytes.size(), 200u * 1024) << c.name;
            EXPECT_EQ(w.Get32(40), w.bytes.size() - 44) << c.name << ": the header counts what the file holds";
            EXPECT_EQ(w.Get32(40) % 4, 0u) << c.name << ": whole frames";
        }
        int temporaries = 0;
        // rfind with position 0 can match only at the start of the name, so this counts the files
        // that begin with the temporary prefix.
        for (const fs::directory_entry &e : fs::directory_iterator(dir))
            temporaries += e.path().filename().string().rfind(".skvtmp-", 0) == 0;
        EXPECT_EQ(temporaries, 0) << c.name;
    }
#endif
}

// Hidden frames leave the real game where it would be without them.
TEST_F(HooksE2E, RunAheadShowsEveryRealFrameAndLeavesTheGameAsItWas)
{
    std::string plain, ahead;
    for (std::string *out : {&plain, &ahead}) {
        // Each run starts without a saved EEPROM, so a difference at frame 150 can come only from
        // running ahead.
        fs::remove(at("eeprom.bin"));
        std::vector<std::string> env = {"SKV_SAVE_AT=100", "SKV_LOAD_AT=150", "SKV_EXIT=150", "SKV_PRESENT_LOG=1"};
        if (out == &ahead) env.push_back("SKV_RUNAHEAD=2");
        ProgramResult r = skv(env);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        *out = r.err;
    }
    EXPECT_EQ(ahead.find("[runahead]"), std::string::npos) << ahead;
    EXPECT_NE(hashes_at(plain, 150), "");
    EXPECT_EQ(hashes_at(plain, 150), hashes_at(ahead, 150));
    std::vector<std::string> lines = present_lines(ahead);
    ASSERT_FALSE(lines.empty());
    long first = std::stol(lines[0].substr(10));
    // The loop below reads one line for each frame from the first up to 149: if the log starts at
    // 33, that is 117 lines. Lines logged by the replay after the restore may follow and are not
    // looked at.
    ASSERT_GE(lines.size(), static_cast<size_t>(150 - first));
    for (long i = 0; first + i < 150; i++)
        EXPECT_EQ(std::stol(lines[i].substr(10)), first + i) << "one line a real frame until the restore";
}
