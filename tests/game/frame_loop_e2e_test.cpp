// The program on a synthetic ROM set under a private X server: it runs its frame
// loop in a real window until a real Escape key ends it.
#include "tests/fixtures/romset.h"
#include "tests/support/run_program.h"
#include "tests/support/skip_reasons.h"
#include "tests/support/temp_folders.h"
#ifdef _WIN32
#include "tests/support/window_keys.h"

#include <windows.h>
#endif
#include "tests/support/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <thread>

namespace fs = std::filesystem;

// Waits up to the seconds given for the text to appear in the file.
static bool wait_for_text(const std::string &path, const std::string &text, int seconds)
{
    // The steady clock keeps the limit right even if the system time is changed during the wait.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // The file is read whole again on each pass, because the program is still writing to it. The
    // search comes before the time check, so text that is already there is found even with a wait
    // of 0 seconds.
    while (ReadTextFile(path).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// The program has counted 300 frames once it says that it saved the shot of frame 301
// (SKV_SHOT), the count starting at the first vertical blank: five seconds at the paced rate,
// many times that in a sanitizer build on a busy machine.
static bool ran_the_frames(const std::string &err_path)
{
    // The 120 seconds are a ceiling, not a delay: the wait ends within one poll of the line
    // appearing.
    return wait_for_text(err_path, "[test] frame 301 saved", 120);
}

// The program's window, found by its title, and real keys for it: Windows' virtual-key codes
// through SendInput, xdotool's names on Linux.
#ifdef _WIN32
using Key = unsigned;
static const Key k_escape = VK_ESCAPE, k_editor_key = VK_F1;

struct GameWindow {
    void *handle = nullptr;
};

static bool find_window(int, GameWindow *window)
{
    window->handle = FindProgramWindow("Stakko", 30);
    return window->handle != nullptr;
}

static bool press(const GameWindow &window, Key key)
{
    return PressWindowKey(window.handle, key);
}
#else
using Key = const char *;
static const Key k_escape = "Escape", k_editor_key = "F1";

static bool have_xdotool()
{
    // The shell's `command -v` ends with status 0 when it finds the tool. Its output is thrown
    // away, so the status alone gives the answer.
    return system("command -v xdotool >/dev/null 2>&1") == 0;
}

// `display` is a ready-made prefix for a shell command, for example "DISPLAY=:99 " with its
// closing space, and not the bare number. `id` is the window's id as xdotool printed it.
struct GameWindow {
    std::string display, id;
};

static bool find_window(int display, GameWindow *window)
{
    window->display = "DISPLAY=:" + std::to_string(display) + " ";
    // With --sync xdotool blocks until a visible window matches the name, and `timeout` ends that
    // wait after 30 seconds. In that case no id is printed and the caller gets false.
    window->id = CommandOutput(window->display + "timeout 30 xdotool search --sync --onlyvisible --name Stakko");
    // The search prints one id per line and the first is taken. Without a line break, find gives
    // npos and substr keeps the whole text, so an empty answer stays empty for the test below.
    window->id = window->id.substr(0, window->id.find('\n'));
    return !window->id.empty();
}

static bool press(const GameWindow &window, Key key)
{
    // The key goes to whichever window has the focus, so the focus is set first and --sync waits
    // until it has really moved. Without that wait the key could be sent before the window can
    // receive it. For Escape the command reads "DISPLAY=:99 xdotool windowfocus --sync <id> key
    // Escape".
    return system((window.display + "xdotool windowfocus --sync " + window.id + " key " + key).c_str()) == 0;
}
#endif

// The window found, then Escape pressed in it after the frames.
static bool run_then_escape(int display, const std::string &err_path)
{
    GameWindow window;
    // False means just that no window came up. Later failures are recorded by the EXPECTs and
    // still return true, so the caller can tell the two apart.
    if (!find_window(display, &window)) return false;
    // An EXPECT, so that Escape is still pressed after a timeout and the program is asked to end.
    // An ASSERT would not compile here, as it returns no value from a function that returns bool.
    EXPECT_TRUE(ran_the_frames(err_path)) << ReadTextFile(err_path);
    EXPECT_TRUE(press(window, k_escape));
    return true;
}

TEST(FrameLoopE2E, RunsThreeHundredFramesAndEndsOnEscape)
{
#ifndef _WIN32
    ASSERT_TRUE(have_xdotool()) << "xdotool is needed to send a real key";
#endif
    int display = TestXvfbStart();
    ASSERT_GE(display, 0);
    char name[] = "/tmp/skv-frame-e2e-XXXXXX";
    fs::path dir = TempFolderMake(name);
    ASSERT_EQ(RomSetWrite((dir / "set").string(), RomSetOptions{}), 0);
    std::string x = ":" + std::to_string(display);
    std::string err_path = (dir / "stderr.txt").string();
    // SKV_SHOT=301 asks for the shot whose message ran_the_frames waits for, and SKV_STATS=1 for
    // the report that is parsed below. The data home and the shots lie in the temporary folder, so
    // they go away with it.
    int pid = StartProgram(SkvProgramPath(), {(dir / "set").string()},
                           {"DISPLAY=" + x, "XDG_DATA_HOME=" + (dir / "home").string(), "SKV_STATS=1",
                            "SKV_CONTROL_PORT=", "SDL_AUDIO_DRIVER=dummy", "SKV_AUDIO=none", "SKV_SHOT=301",
                            "SKV_SHOT_DIR=" + dir.string()},
                           err_path);
    ASSERT_GT(pid, 0);

    // Wait for the window, then for the frames, then press Escape.
    bool window = run_then_escape(display, err_path);
    // The program is waited for before the first ASSERT on the outcome, because a failed ASSERT
    // leaves the test at once and would skip this wait.
    int code = WaitProgram(pid, 20);
    std::string err = ReadTextFile(err_path);
    ASSERT_TRUE(window) << "no window appeared\n" << err;
    EXPECT_EQ(code, 0) << err;
    // The match holds iterators into `err`, so `err` has to stay alive and unchanged while `m` is
    // used.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(err, m, std::regex(R"(\[stats\] (\d+) frames in )"))) << err;
    // A lower bound, since frames go on being run between the saved shot and the arrival of the
    // key.
    EXPECT_GE(std::stol(m[1].str()), 300) << err;
    // Cuts the report from the start of the match to the end of its line, so that the measured
    // frame count and time show up in the test's output.
    std::string report = err.substr(static_cast<size_t>(m.position(0)));
    std::cout << report.substr(0, report.find('\n')) << "\n";
    fs::remove_all(dir);
}

// While the controls editor is open the game stands still: that time is in no frame of the
// statistics and in none of their rates.
TEST(FrameLoopE2E, TheStatisticsLeaveOutTheTimeTheEditorIsOpen)
{
#ifndef _WIN32
    ASSERT_TRUE(have_xdotool()) << "xdotool is needed to send a real key";
#endif
    int display = TestXvfbStart();
    ASSERT_GE(display, 0);
    char name[] = "/tmp/skv-stats-e2e-XXXXXX";
    fs::path dir = TempFolderMake(name);
    ASSERT_EQ(RomSetWrite((dir / "set").string(), RomSetOptions{}), 0);
    std::string err_path = (dir / "stderr.txt").string();
    // Taken before the program starts, so the wall time covers start-up, the frames and the stay
    // in the editor.
    auto started = std::chrono::steady_clock::now();
    int pid = StartProgram(SkvProgramPath(), {(dir / "set").string()},
                           {"DISPLAY=:" + std::to_string(display), "XDG_DATA_HOME=" + (dir / "home").string(),
                            "SKV_STATS=1", "SKV_CONTROL_PORT=", "SDL_AUDIO_DRIVER=dummy", "SKV_AUDIO=none",
                            "SKV_SHOT=60,301", "SKV_SHOT_DIR=" + dir.string()},
                           err_path);
    ASSERT_GT(pid, 0);
    GameWindow window;
    bool found = find_window(display, &window);
    const int open_seconds = 5;
    // The editor's key opens it, and Escape there closes it.
    bool edited = found && wait_for_text(err_path, "[test] frame 60 saved", 120) && press(window, k_editor_key);
    // This is the time that must be missing from the statistics. It is slept through even if an
    // earlier step failed; the flags are checked after the program has ended.
    std::this_thread::sleep_for(std::chrono::seconds(open_seconds));
    // The first Escape closes the editor and the second, further down, ends the program. The &&
    // chain skips the remaining steps once one has failed.
    edited = edited && press(window, k_escape);
    bool ran = edited && ran_the_frames(err_path);
    // Sent whenever there is a window, even after a failed step, so that the program is asked to
    // end before it is waited for.
    if (found) press(window, k_escape);
    int code = WaitProgram(pid, 20);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::string err = ReadTextFile(err_path);
    ASSERT_TRUE(found) << "no window appeared\n" << err;
    ASSERT_TRUE(edited && ran) << err;
    EXPECT_EQ(code, 0) << err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(err, m, std::regex(R"(\[stats\] \d+ frames in ([0-9.]+) s)"))) << err;
    // One second of the five is left as slack for the keys to take effect. If the whole run took
    // 12 s, the reported time must be below 12 - 4 = 8 s; with the editor's time counted in, it
    // would come out above that unless start-up were slow.
    EXPECT_LT(std::stod(m[1].str()), wall - (open_seconds - 1)) << "run for " << wall << " s\n" << err;
    ASSERT_TRUE(std::regex_search(err, m, std::regex(R"(longest frame ([0-9.]+) ms)"))) << err;
    // The limit is (5 - 1) * 1000 / 2 = 2000 ms. A frame that had swallowed the editor's time
    // would last about 5000 ms, while a slow frame on a busy machine still has room.
    EXPECT_LT(std::stod(m[1].str()), (open_seconds - 1) * 1000 / 2) << err;
    fs::remove_all(dir);
}

// Runs the program six times, once for each pair of three states and two signals. Each run must
// end with code 0 and print its closing statistics.
TEST(FrameLoopE2E, TerminateAndInterruptEndTheProgramAsEscapeDoes)
{
#ifdef _WIN32
    GTEST_SKIP() << k_no_console_events;
#else
    int display = TestXvfbStart();
    ASSERT_GE(display, 0);
    char name[] = "/tmp/skv-signal-e2e-XXXXXX";
    fs::path dir = TempFolderMake(name);
    ASSERT_EQ(RomSetWrite((dir / "set").string(), RomSetOptions{}), 0);
    std::string replay = (dir / "replay.txt").string();
    std::ofstream(replay) << "450 coin\n456\n480 start\n484\n700 down\n";
    // Each state is described by the variables it adds to the common environment, so an empty list
    // is the plain game.
    const struct {
        const char *state;
        std::vector<std::string> environment;
    } states[] = {
        {"a game running", {}},
        {"a replay", {"SKV_INPUT=" + replay}},
        {"run-ahead", {"SKV_RUNAHEAD=2"}},
    };
    int runs = 0;
    for (const auto &s : states) {
        for (int signal : {SIGTERM, SIGINT}) {
            SCOPED_TRACE(std::string(s.state) + (signal == SIGTERM ? ", SIGTERM" : ", SIGINT"));
            // Each run writes to a file of its own, so wait_for_text cannot take the frame 40
            // message of an earlier run for that of the present one.
            std::string err_path = (dir / (std::to_string(runs++) + ".txt")).string();
            std::vector<std::string> environment = {"DISPLAY=:" + std::to_string(display),
                                                    "XDG_DATA_HOME=" + (dir / "home").string(),
                                                    "SKV_EEPROM=" + (dir / "eeprom.bin").string(),
                                                    "SKV_STATS=1",
                                                    "SKV_CONTROL_PORT=",
                                                    "SKV_AUDIO=none",
                                                    "SKV_SHOT_DIR=" + dir.string(),
                                                    "SKV_SHOT=40"};
            environment.insert(environment.end(), s.environment.begin(), s.environment.end());
            int pid = StartProgram(SkvProgramPath(), {(dir / "set").string()}, environment, err_path);
            ASSERT_GT(pid, 0);
            // The saved frame shows that the frame loop is running before the signal is sent. The
            // result is asserted after the program has been signalled and waited for, so a timeout
            // does not skip either step.
            bool running = wait_for_text(err_path, "[test] frame 40 saved", 60);
            kill(pid, signal);
            int code = WaitProgram(pid, 20);
            std::string err = ReadTextFile(err_path);
            ASSERT_TRUE(running) << err;
            EXPECT_EQ(code, 0) << err;
            // The default action of both signals ends a process without running its exit handlers,
            // so this line tells an orderly exit from a plain death by signal.
            EXPECT_NE(err.find("[stats] work per frame"), std::string::npos) << "the exit handlers ran\n" << err;
        }
    }
    fs::remove_all(dir);
#endif
}
