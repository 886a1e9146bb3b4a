// Python clients drive the real program over its control server on the synthetic set.
#include "tests/fixtures/romset.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folders.h"
#include "tests/support/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>
#ifdef _WIN32
#include "tests/support/window_keys.h"

#include <winsock2.h>

#include <windows.h>

#define MSG_NOSIGNAL 0

static void close_socket(int fd)
{
    closesocket(static_cast<SOCKET>(fd));
}

// Escape pressed in the program's window as the keyboard does; false when none appeared.
static bool press_escape(int)
{
    void *window = FindProgramWindow("Stakko", 30);
    return window && PressWindowKey(window, VK_ESCAPE);
}
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

static void close_socket(int fd)
{
    close(fd);
}

// Escape pressed in the program's window through xdotool; false when none appeared.
static bool press_escape(int display)
{
    std::string x = "DISPLAY=:" + std::to_string(display) + " ";
    std::string window = CommandOutput(x + "timeout 30 xdotool search --sync --onlyvisible --name Stakko | head -n 1");
    if (!window.empty()) CommandOutput(x + "xdotool windowfocus --sync " + window + " key Escape");
    return !window.empty();
}
#endif

namespace fs = std::filesystem;

// The Python clients run on the host against the Windows build too, as host tests of their
// own (tests/e2e/CMakeLists.txt): a Windows test cannot wait for a host program.
#ifndef _WIN32
// The script's own checks decide; its report is printed. It leaves no byte code in the sources.
static void run_client(const char *script_name)
{
    int display = TestXvfbStart();
    ASSERT_GE(display, 0);
    char name[] = "/tmp/skv-control-e2e-XXXXXX";
    fs::path dir = TempFolderMake(name);
    ASSERT_EQ(RomSetWrite((dir / "set").string(), RomSetOptions{}), 0);
    std::string script = std::string(getenv("SKV_SOURCE_DIR")) + "/tests/e2e/" + script_name;
    ProgramResult r = RunProgram("/usr/bin/python3", {script, SkvProgramPath(), (dir / "set").string(), dir.string()},
                                 {"DISPLAY=:" + std::to_string(display), "PYTHONDONTWRITEBYTECODE=1"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    std::cout << r.out;
    fs::remove_all(dir);
}

TEST(ControlE2E, APythonClientStepsTheGame)
{
    run_client("control_client.py");
}

TEST(ControlE2E, APythonClientPlaysAWholeNormalGame)
{
    run_client("control_game.py");
}

#endif

// Connects while the program starts up (up to 30 seconds); -1 when it never listens.
static int connect_to(int port)
{
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int attempt = 0; attempt < 600; attempt++) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) return fd;
        close_socket(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}

// Steps the frames one request at a time; false when a reply is missing.
static bool step_frames(int fd, int frames)
{
    for (int tick = 0; tick < frames; tick++) {
        std::string request = "{\"cmd\":\"step\",\"tick\":" + std::to_string(tick) + ",\"buttons\":[]}\n";
        if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
            return false;
        for (char c = 0; c != '\n';)
            if (recv(fd, &c, 1, 0) != 1) return false;
    }
    return true;
}

struct EscapeCase {
    const char *name;
    bool stays; // after its steps the client stays connected and says nothing
};

// Escape ends the program with its exit handlers while the server waits for a client or
// for a silent client's next line, as it does in play.
TEST(ControlE2E, EscapeEndsTheProgramAtOnceWhileTheServerWaits)
{
#ifndef _WIN32
    ASSERT_EQ(system("command -v xdotool >/dev/null 2>&1"), 0) << "xdotool is needed to send a real key";
#endif
    int display = TestXvfbStart();
    ASSERT_GE(display, 0);
    char name[] = "/tmp/skv-control-escape-XXXXXX";
    fs::path dir = TempFolderMake(name);
    ASSERT_EQ(RomSetWrite((dir / "set").string(), RomSetOptions{}), 0);
    const EscapeCase cases[] = {
        {"the client stepped and left", false},
        {"the client stepped and stays silent", true},
    };
    int runs = 0;
    for (const EscapeCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::string err_path = (dir / (std::to_string(runs++) + ".txt")).string();
        int port = FreeLoopbackPort();
        int pid = StartProgram(SkvProgramPath(), {(dir / "set").string()},
                               {"DISPLAY=:" + std::to_string(display), "XDG_DATA_HOME=" + (dir / "home").string(),
                                "SKV_EEPROM=" + (dir / "eeprom.bin").string(), "SKV_AUDIO=none", "SKV_STATS=1",
                                "SKV_CONTROL_PORT=" + std::to_string(port)},
                               err_path);
        ASSERT_GT(pid, 0);
        // Steps first, so that the server is known to be waiting when the key comes.
        int client = connect_to(port);
        bool stepped = client >= 0 && step_frames(client, 30);
        if (!c.stays) close_socket(client);
        bool window = press_escape(display);
        // Long enough for a loaded sanitizer build; a program that ignores the key is killed.
        int code = WaitProgram(pid, 20);
        if (c.stays) close_socket(client);
        std::string err = ReadTextFile(err_path);
        ASSERT_TRUE(stepped) << err;
        ASSERT_TRUE(window) << "no window appeared\n" << err;
        EXPECT_EQ(code, 0) << err;
        EXPECT_NE(err.find("[stats] work per frame"), std::string::npos) << "the exit handlers ran\n" << err;
    }
    fs::remove_all(dir);
}
