// Quitting before the game starts: the chooser's box, which waits in SDL's own loop, still
// gives way to Ctrl+C and SIGTERM, and takes its window with it.
#include "tests/support/skv_e2e.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

namespace {

// A window of that title anywhere on the display. SDL's boxes give it in the locale's
// encoding, the same bytes as plain text for a plain title.
bool window_shown(Display *x, Window under, const char *title)
{
    XTextProperty name = {};
    bool found = XGetWMName(x, under, &name) && name.value && name.nitems == strlen(title) &&
                 memcmp(name.value, title, name.nitems) == 0;
    if (name.value) XFree(name.value);
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    if (!found && XQueryTree(x, under, &root, &parent, &children, &n))
        for (unsigned i = 0; i < n && !found; i++) found = window_shown(x, children[i], title);
    if (children) XFree(children);
    return found;
}

// Waits up to the seconds given for the window to be there, or to be gone.
bool window_becomes(Display *x, const char *title, bool shown, int seconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (window_shown(x, DefaultRootWindow(x), title) != shown) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

class QuitE2E : public SkvE2E {};

// No set given and none remembered: the chooser asks, and a signal ends the program there
// with code 0, as a quit does anywhere else (Quit in the box, the user's own "no set", gives 1).
TEST_F(QuitE2E, ASignalEndsTheProgramWhileTheChoosersBoxIsUp)
{
    Display *x = XOpenDisplay((":" + std::to_string(display)).c_str());
    ASSERT_NE(x, nullptr);
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        std::string err_name = std::to_string(signal) + ".txt";
        int pid = StartProgram(SkvProgramPath(), {},
                               {"DISPLAY=:" + std::to_string(display), "XDG_DATA_HOME=" + at("home"),
                                "SKV_EEPROM=" + at("eeprom.bin"), "SKV_AUDIO=none"},
                               at(err_name));
        ASSERT_GT(pid, 0);
        bool asked = window_becomes(x, "ROM set needed", true, 60);
        kill(pid, signal);
        int code = WaitProgram(pid, 5);
        std::string err = ReadTextFile(at(err_name));
        ASSERT_TRUE(asked) << err;
        EXPECT_EQ(code, 0) << err;
        EXPECT_TRUE(window_becomes(x, "ROM set needed", false, 5)) << "the box went with the program";
    }
    XCloseDisplay(x);
}

} // namespace
