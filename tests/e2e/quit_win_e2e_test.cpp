// Quitting where the program waits outside its event pump, on Windows: a recording into a
// named pipe whose reader stopped reading. Every quit still ends the program at once with
// code 0. (The console's Ctrl+C is test_e2e_wine_ctrl_c's.)
#include "tests/support/skv_e2e.h"
#include "tests/support/window_keys.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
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

// A reader that serves the pipe and then reads nothing: once the pipe is full the recording
// waits for it, and a quit still ends the program at once, its exit handlers run.
TEST_F(QuitE2E, AnyQuitEndsTheWaitOfAWavPipeWhoseReaderStoppedReading)
{
    const struct {
        QuitBy by;
        const char *name;
    } cases[] = {{BY_ESCAPE, "Escape"}, {BY_CLOSING, "closing"}};
    for (const auto &c : cases) {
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
        if (full && c.by == BY_ESCAPE) PressWindowKey(game, VK_ESCAPE);
        // What the window's close box sends.
        if (full && c.by == BY_CLOSING) PostMessageW(static_cast<HWND>(game), WM_CLOSE, 0, 0);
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
