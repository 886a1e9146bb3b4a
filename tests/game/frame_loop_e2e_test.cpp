// The program on a synthetic ROM set under a private X server: it runs its frame
// loop in a real window until a real Escape key ends it.
#include "tests/fixtures/romset.h"
#include "tests/support/run_program.h"
#include "tests/support/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <regex>
#include <thread>

namespace fs = std::filesystem;

static bool have_xdotool()
{
    return system("command -v xdotool >/dev/null 2>&1") == 0;
}

TEST(FrameLoopE2E, RunsThreeHundredFramesAndEndsOnEscape)
{
    ASSERT_TRUE(have_xdotool()) << "xdotool is needed to send a real key";
    int display = TestXvfbStart();
    ASSERT_GE(display, 0);
    char name[] = "/tmp/skv-frame-e2e-XXXXXX";
    fs::path dir = mkdtemp(name);
    ASSERT_EQ(RomSetWrite((dir / "set").string(), RomSetOptions{}), 0);
    std::string x = ":" + std::to_string(display);
    std::string err_path = (dir / "stderr.txt").string();
    int pid = StartProgram(SkvProgramPath(), {(dir / "set").string()},
                           {"DISPLAY=" + x, "XDG_DATA_HOME=" + (dir / "home").string(), "SKV_STATS=1",
                            "SKV_CONTROL_PORT=", "SDL_AUDIO_DRIVER=dummy", "SKV_AUDIO=none"},
                           err_path);
    ASSERT_GT(pid, 0);

    // Wait for the window, then let forty seconds of frames pass (300 frames even at an
    // eighth of the paced rate, as in a sanitizer build on a busy machine), then press Escape.
    std::string find = "DISPLAY=" + x + " timeout 30 xdotool search --sync --onlyvisible --name Stakko > " +
                       (dir / "window.txt").string();
    bool window = system(find.c_str()) == 0;
    std::this_thread::sleep_for(std::chrono::seconds(40));
    if (window) {
        std::string id = ReadTextFile((dir / "window.txt").string());
        id = id.substr(0, id.find('\n'));
        std::string key = "DISPLAY=" + x + " xdotool windowfocus --sync " + id + " key Escape";
        EXPECT_EQ(system(key.c_str()), 0);
    }
    int code = WaitProgram(pid, 20);
    std::string err = ReadTextFile(err_path);
    ASSERT_TRUE(window) << "no window appeared\n" << err;
    EXPECT_EQ(code, 0) << err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(err, m, std::regex(R"(\[stats\] (\d+) frames in )"))) << err;
    EXPECT_GE(std::stol(m[1].str()), 300) << err;
    std::string report = err.substr(static_cast<size_t>(m.position(0)));
    std::cout << report.substr(0, report.find('\n')) << "\n";
    fs::remove_all(dir);
}
