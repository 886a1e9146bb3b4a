// Quitting in play, and where the program waits outside its event pump, on Windows: a
// recording into a named pipe whose reader stopped reading. Every quit ends the program at once
// with code 0. (The console's Ctrl+C is test_e2e_wine_ctrl_c's.)
#include "tests/support/skv_e2e.h"
#include "tests/support/window_keys.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace {

// The bytes the pipe holds that its reader has not read, or -1.
long held(HANDLE pipe)
{
    DWORD avail = 0;
    return PeekNamedPipe(pipe, nullptr, 0, nullptr, &avail, nullptr) ? static_cast<long>(avail) : -1;
}

// Until the pipe holds more than a vertical blank's samples and has taken nothing more for
// half a second, within the seconds given: then the writer waits for room.
bool becomes_full(HANDLE pipe, int seconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    long last = -1;
    for (auto still = std::chrono::steady_clock::now(); std::chrono::steady_clock::now() < end;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        long now = held(pipe);
        if (now != last) still = std::chrono::steady_clock::now();
        last = now;
        if (now >= 44 + 4 * 737 && std::chrono::steady_clock::now() - still > std::chrono::milliseconds(500))
            return true;
    }
    return false;
}

class QuitE2E : public SkvE2E {
  protected:
    int start(const std::vector<std::string> &settings, const std::string &err)
    {
        std::vector<std::string> all = {"DISPLAY=:" + std::to_string(display), "XDG_DATA_HOME=" + at("home"),
                                        "SKV_EEPROM=" + at("eeprom.bin"), "SKV_AUDIO=none", "SKV_CONTROL_PORT="};
        all.insert(all.end(), settings.begin(), settings.end());
        return StartProgram(SkvProgramPath(), {at("set")}, all, at(err));
    }
};

enum QuitBy { BY_ESCAPE, BY_CLOSING };

// The quits the window is given, each by the name its files and trace go by.
const struct Quit {
    QuitBy by;
    const char *name;
} k_quits[] = {{BY_ESCAPE, "Escape"}, {BY_CLOSING, "closing"}};

void quit_by(void *window, QuitBy by)
{
    if (by == BY_ESCAPE) PressWindowKey(window, VK_ESCAPE);
    // What the window's close box sends.
    if (by == BY_CLOSING) PostMessageW(static_cast<HWND>(window), WM_CLOSE, 0, 0);
}

// Until the file holds the seconds of sound given, within the seconds given for the wait.
bool sound_reaches(const std::string &path, int sound_seconds, int seconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::error_code error;
    while (std::filesystem::file_size(path, error) < 44u + 176400u * sound_seconds || error) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// A quit in play ends the program within a moment, its exit handlers run, though the X server
// has no window manager: there the window's teardown under Wine waited 2 s for one.
TEST_F(QuitE2E, AQuitInPlayEndsTheProgramAtOnce)
{
    for (const Quit &c : k_quits) {
        SCOPED_TRACE(c.name);
        std::string err_name = std::string(c.name) + ".txt";
        std::string sound = at(std::string(c.name) + ".wav");
        int pid = start({"SKV_WAV=" + sound, "SKV_STATS=1"}, err_name);
        ASSERT_GT(pid, 0);
        void *game = FindProgramWindow("Stakko", 60);
        // A second of sound: the game is in its frame loop.
        bool playing = game && sound_reaches(sound, 1, 60);
        auto quit = std::chrono::steady_clock::now();
        if (playing) quit_by(game, c.by);
        int code = WaitProgram(pid, 10);
        auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - quit);
        std::string err = ReadTextFile(at(err_name));
        ASSERT_TRUE(playing) << err;
        EXPECT_EQ(code, 0) << err;
        // Room for a busy machine, and still short of the 2 s the wait took.
        EXPECT_LT(took.count(), 1500) << err;
        EXPECT_NE(err.find("[stats] work per frame: "), std::string::npos) << "the exit handlers ran\n" << err;
    }
}

// A reader that serves the pipe and then reads nothing: once the pipe is full the recording
// waits for it, and a quit still ends the program at once, its exit handlers run.
TEST_F(QuitE2E, AnyQuitEndsTheWaitOfAWavPipeWhoseReaderStoppedReading)
{
    for (const Quit &c : k_quits) {
        SCOPED_TRACE(c.name);
        std::string name = "\\\\.\\pipe\\skv-quit-" + std::to_string(GetCurrentProcessId()) + "-" + c.name;
        std::wstring wide(name.begin(), name.end());
        HANDLE pipe = CreateNamedPipeW(wide.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 65536, 65536,
                                       0, nullptr);
        ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
        std::string err_name = std::string(c.name) + ".txt";
        int pid = start({"SKV_WAV=" + name, "SKV_STATS=1", "SKV_FAST=1"}, err_name);
        ASSERT_GT(pid, 0);
        void *game = FindProgramWindow("Stakko", 60);
        bool full = game && becomes_full(pipe, 60);
        if (full) quit_by(game, c.by);
        int code = WaitProgram(pid, 5);
        CloseHandle(pipe);
        std::string err = ReadTextFile(at(err_name));
        ASSERT_TRUE(game && full) << err;
        EXPECT_EQ(code, 0) << err;
        EXPECT_NE(err.find("[stats] work per frame: "), std::string::npos) << "the exit handlers ran\n" << err;
        EXPECT_EQ(err.find("cannot write"), std::string::npos) << "a quit is no failed write\n" << err;
    }
}

} // namespace
