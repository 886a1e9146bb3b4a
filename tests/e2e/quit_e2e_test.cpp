// Quitting where the program waits outside its event pump: a recording into a FIFO whose
// reader stopped reading, the chooser's box, which waits in SDL's own loop, and its file
// dialog, which answers on a thread of SDL's. Every quit still ends the program at once with
// code 0, and nothing of it stays on the screen; a cancel in a dialog is no quit.
#include "tests/support/processes_posix.h"
#include "tests/support/skv_e2e.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// The first window under this one whose title begins so, or 0. SDL gives titles in the
// locale's encoding, the same bytes as plain text for a plain title.
Window find_window(Display *x, Window under, const char *title)
{
    XTextProperty name = {};
    bool found = XGetWMName(x, under, &name) && name.value && name.nitems >= strlen(title) &&
                 memcmp(name.value, title, strlen(title)) == 0;
    if (name.value) XFree(name.value);
    if (found) return under;
    Window root, parent, *children = nullptr, window = 0;
    unsigned n = 0;
    if (XQueryTree(x, under, &root, &parent, &children, &n))
        for (unsigned i = 0; i < n && !window; i++) window = find_window(x, children[i], title);
    if (children) XFree(children);
    return window;
}

// Windows come and go while the tree is walked: one gone between being listed and being asked
// for its name is skipped, where Xlib's own handler would end the test.
int skip_gone_windows(Display *, XErrorEvent *)
{
    return 0;
}

// Waits up to the seconds given for the window to be there, or to be gone.
bool window_becomes(Display *x, const char *title, bool shown, int seconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while ((find_window(x, DefaultRootWindow(x), title) != 0) != shown) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// A shown window of zenity's under this one (or itself) that the test takes, or 0.
Window zenity_window(Display *x, Window under, bool (*takes)(Display *x, Window w))
{
    XClassHint hint = {};
    bool zenity = XGetClassHint(x, under, &hint) && hint.res_class && strcmp(hint.res_class, "Zenity") == 0;
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    XWindowAttributes a = {};
    if (zenity && takes(x, under) && XGetWindowAttributes(x, under, &a) && a.map_state == IsViewable) return under;
    Window root, parent, *children = nullptr, found = 0;
    unsigned n = 0;
    if (XQueryTree(x, under, &root, &parent, &children, &n))
        for (unsigned i = 0; i < n && !found; i++) found = zenity_window(x, children[i], takes);
    if (children) XFree(children);
    return found;
}

// Whether a window of zenity's is on the screen, under this one.
bool zenity_shown(Display *x, Window under)
{
    return zenity_window(x, under, [](Display *, Window) { return true; }) != 0;
}

// What a window manager sends when the user closes the window.
void ask_to_close(Display *x, Window window)
{
    XEvent close = {};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, window, False, NoEventMask, &close);
    XFlush(x);
}

class QuitE2E : public SkvE2E {
  protected:
    void SetUp() override
    {
        SkvE2E::SetUp();
        x = XOpenDisplay((":" + std::to_string(display)).c_str());
        ASSERT_NE(x, nullptr);
        XSetErrorHandler(skip_gone_windows);
    }
    void TearDown() override
    {
        if (x) XCloseDisplay(x);
        SkvE2E::TearDown();
    }
    int start(const std::vector<std::string> &args, const std::vector<std::string> &settings, const std::string &err)
    {
        std::vector<std::string> all = {"DISPLAY=:" + std::to_string(display), "XDG_DATA_HOME=" + at("home"),
                                        "SKV_EEPROM=" + at("eeprom.bin"), "SKV_AUDIO=none", "SKV_CONTROL_PORT="};
        all.insert(all.end(), settings.begin(), settings.end());
        return StartProgram(SkvProgramPath(), args, all, at(err));
    }
    // No set: the chooser's box, whose "Choose zip or 7z" (its Return key) opens zenity's file
    // dialog. The program's pid; `shown` says whether the box and then the dialog came up.
    int start_file_dialog(const std::string &err, bool *shown, std::vector<std::string> settings = {})
    {
        settings.push_back("SDL_FILE_DIALOG_DRIVER=zenity");
        int pid = start({}, settings, err);
        bool asked = pid > 0 && window_becomes(x, "ROM set needed", true, 60);
        Window box = find_window(x, DefaultRootWindow(x), "ROM set needed");
        if (box) CommandOutput("xdotool windowfocus --sync " + std::to_string(box) + " key Return");
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (asked && !zenity_shown(x, DefaultRootWindow(x)) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        *shown = asked && zenity_shown(x, DefaultRootWindow(x));
        return pid;
    }
    Display *x = nullptr;
};

enum QuitBy { BY_SIGTERM, BY_SIGINT, BY_ESCAPE, BY_CLOSING };

// A reader that opens the FIFO and then reads nothing: once the pipe is full the recording
// waits for it, and a quit still ends the program at once, its exit handlers run.
TEST_F(QuitE2E, AnyQuitEndsTheWaitOfAWavFifoWhoseReaderStoppedReading)
{
    const struct {
        QuitBy by;
        const char *name;
    } cases[] = {{BY_SIGTERM, "SIGTERM"}, {BY_SIGINT, "SIGINT"}, {BY_ESCAPE, "Escape"}, {BY_CLOSING, "closing"}};
    std::string fifo = at("sound.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const char *title = "Stakko";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        std::string err_name = std::string(c.name) + ".txt";
        int pid = start({at("set")}, {"SKV_WAV=" + fifo, "SKV_STATS=1", "SKV_FAST=1"}, err_name);
        ASSERT_GT(pid, 0);
        // Once the game runs (its window is up and a vertical blank's samples are there),
        // the pipe is filled: it is full when a byte of the test's own no longer fits.
        bool window = window_becomes(x, title, true, 60);
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int held = 0;
        while ((ioctl(reader, FIONREAD, &held) != 0 || held < 44 + 4 * 737) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        int probe = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(probe, 0);
        bool full = false;
        while (!full && std::chrono::steady_clock::now() < end) full = write(probe, "", 1) < 0 && errno == EAGAIN;
        close(probe);
        // Time for the program's next vertical blank to find the pipe full.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        Window game = find_window(x, DefaultRootWindow(x), title);
        if (c.by == BY_SIGTERM || c.by == BY_SIGINT) kill(pid, c.by == BY_SIGTERM ? SIGTERM : SIGINT);
        if (c.by == BY_ESCAPE && game)
            CommandOutput("xdotool windowfocus --sync " + std::to_string(game) + " key Escape");
        if (c.by == BY_CLOSING && game) ask_to_close(x, game);
        int code = WaitProgram(pid, 5);
        close(reader);
        std::string err = ReadTextFile(at(err_name));
        ASSERT_TRUE(window && full) << err;
        EXPECT_EQ(code, 0) << err;
        EXPECT_NE(err.find("[stats] work per frame: "), std::string::npos) << "the exit handlers ran\n" << err;
        EXPECT_EQ(err.find("cannot write"), std::string::npos) << "a quit is no failed write\n" << err;
    }
}

// No set given and none remembered: the chooser asks, and a signal ends the program there
// with code 0, as a quit does anywhere else (Quit in the box, the user's own "no set", gives 1).
// SDL shows the box itself on X11, and through zenity in a Wayland session, as it does on X11
// too when it is told no video driver and no session type.
TEST_F(QuitE2E, ASignalEndsTheProgramWhileTheChoosersBoxIsUp)
{
    ASSERT_EQ(system("command -v zenity >/dev/null 2>&1"), 0) << "zenity is needed to show the box as on Wayland";
    const char *title = "ROM set needed";
    const struct {
        const char *name;
        std::vector<std::string> settings;
    } boxes[] = {{"SDL's own", {}}, {"zenity's", {"SDL_VIDEO_DRIVER=", "XDG_SESSION_TYPE=wayland"}}};
    for (const auto &box : boxes) {
        for (int signal : {SIGTERM, SIGINT}) {
            SCOPED_TRACE(std::string(box.name) + (signal == SIGTERM ? " SIGTERM" : " SIGINT"));
            std::string err_name = std::to_string(signal) + ".txt";
            int pid = start({}, box.settings, err_name);
            ASSERT_GT(pid, 0);
            bool asked = window_becomes(x, title, true, 60);
            kill(pid, signal);
            int code = WaitProgram(pid, 5);
            std::string err = ReadTextFile(at(err_name));
            ASSERT_TRUE(asked) << err;
            EXPECT_EQ(code, 0) << err;
            EXPECT_TRUE(window_becomes(x, title, false, 5)) << "the box went with the program";
        }
    }
}

// The box's "Choose zip or 7z" (its Return key) opens the file dialog, here zenity's, which
// answers on a thread of SDL's: a signal while it is up ends the program with code 0, and
// zenity with it.
TEST_F(QuitE2E, ASignalEndsTheProgramWhileTheFileDialogIsUp)
{
    ASSERT_EQ(system("command -v zenity >/dev/null 2>&1"), 0) << "zenity is needed to show the file dialog";
    ASSERT_EQ(system("command -v xdotool >/dev/null 2>&1"), 0) << "xdotool is needed to press Return in the box";
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        std::string err_name = std::to_string(signal) + ".txt";
        bool dialog = false;
        int pid = start_file_dialog(err_name, &dialog);
        ASSERT_GT(pid, 0);
        std::vector<pid_t> helpers = ChildrenOf(pid);
        kill(pid, signal);
        int code = WaitProgram(pid, 5);
        std::string err = ReadTextFile(at(err_name));
        ASSERT_NE(dialog, 0u) << err;
        EXPECT_EQ(code, 0) << err;
        EXPECT_FALSE(helpers.empty()) << "zenity runs as the program's child";
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (zenity_shown(x, DefaultRootWindow(x)) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(zenity_shown(x, DefaultRootWindow(x))) << "the dialog went with the program";
        for (pid_t helper : helpers) {
            EXPECT_TRUE(ProcessEnded(helper)) << "zenity " << helper << " ended with the program";
            if (!ProcessEnded(helper)) kill(helper, SIGKILL);
        }
        // A dialog left behind would pass for the next case's.
        while (zenity_shown(x, DefaultRootWindow(x)) &&
               std::chrono::steady_clock::now() < end + std::chrono::seconds(5))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// The file's size, or 0 while it is not there.
uintmax_t size_of(const std::string &path)
{
    std::error_code error;
    uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

// Until the file holds more than the bytes given, within the seconds given.
bool grows_past(const std::string &path, uintmax_t bytes, int seconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (size_of(path) <= bytes) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// Until the file has not grown for half a second, within the seconds given: a WAV the game
// writes stands still while the game does, as it does while the controls editor is open.
bool stands_still(const std::string &path, int seconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    uintmax_t last = size_of(path);
    for (auto still = std::chrono::steady_clock::now(); std::chrono::steady_clock::now() < end;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        uintmax_t now = size_of(path);
        if (now != last) still = std::chrono::steady_clock::now();
        last = now;
        if (std::chrono::steady_clock::now() - still > std::chrono::milliseconds(500)) return true;
    }
    return false;
}

// The little-endian word at the offset of the file, or 0.
uint32_t word_at(const std::string &path, long offset)
{
    unsigned char b[4] = {};
    std::ifstream file(path, std::ios::binary);
    file.seekg(offset);
    file.read(reinterpret_cast<char *>(b), 4);
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}

// The console's and the system's quits, in play and while the controls editor (whose loop
// waits for events of its own) is open: the program ends at once with code 0 and all its exit
// work done: the statistics, the WAV's header counting what the file holds, the EEPROM.
TEST_F(QuitE2E, ASignalEndsTheProgramInPlayAndWithTheControlsEditorOpen)
{
    ASSERT_EQ(system("command -v xdotool >/dev/null 2>&1"), 0) << "xdotool is needed to press the editor's key";
    const struct {
        bool editor;
        const char *name;
    } states[] = {{false, "in play"}, {true, "the controls editor open"}};
    const struct {
        int signal;
        const char *name;
    } signals[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
    int run = 0;
    for (const auto &state : states) {
        for (const auto &s : signals) {
            SCOPED_TRACE(std::string(state.name) + ", " + s.name);
            std::string tag = std::to_string(run++), sound = at(tag + ".wav"), err_name = tag + ".txt";
            std::filesystem::remove(at("eeprom.bin"));
            int pid = start({at("set")}, {"SKV_WAV=" + sound, "SKV_STATS=1"}, err_name);
            ASSERT_GT(pid, 0);
            // A second of sound: the game is in its frame loop.
            bool ready = window_becomes(x, "Stakko", true, 60) && grows_past(sound, 44 + 176400, 60);
            Window game = find_window(x, DefaultRootWindow(x), "Stakko");
            if (ready && state.editor) {
                CommandOutput("xdotool windowfocus --sync " + std::to_string(game) + " key F1");
                ready = stands_still(sound, 10);
            }
            kill(pid, s.signal);
            // A missed quit is never seen at all: the wait ends the program, which fails the code.
            int code = WaitProgram(pid, 10);
            std::string err = ReadTextFile(at(err_name));
            ASSERT_TRUE(ready) << err;
            EXPECT_EQ(code, 0) << err;
            EXPECT_NE(err.find("[stats] work per frame: "), std::string::npos) << "the exit handlers ran\n" << err;
            uintmax_t bytes = size_of(sound);
            EXPECT_EQ(word_at(sound, 4), bytes - 8) << "the RIFF size counts the whole file";
            EXPECT_EQ(word_at(sound, 40), bytes - 44) << "the data size counts every sample";
            EXPECT_GT(size_of(at("eeprom.bin")), 0u) << "the EEPROM was written";
        }
    }
}

// The hexadecimal sets of the lines of this field ("SigIgn:\t0000000000001000") in the text.
std::vector<uint64_t> signal_sets(const std::string &text, const std::string &field)
{
    std::vector<uint64_t> sets;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, field.size() + 1, field + ":") == 0)
            sets.push_back(std::stoull(line.substr(field.size() + 1), nullptr, 16));
    return sets;
}

// A program that adds the signal lines of its /proc/PID/status, as it has them at its start, to
// the file named as it is with ".signals" added. Perl, since a shell empties its mask first thing.
const char k_note_signals[] = "#!/usr/bin/perl\n"
                              "open(my $in, '<', '/proc/self/status') or die;\n"
                              "open(my $out, '>>', \"$0.signals\") or die;\n"
                              "print $out grep(/^Sig/, <$in>);\n"
                              "close($out);\n";

void write_program(const std::string &path, const std::string &text)
{
    std::ofstream(path) << text;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// What a program started by a fresh shell notes: the shell started with no signal blocked and
// each at its default, by the C library's own posix_spawn as the program starts its helpers.
std::string fresh_shell_signals(const std::string &note)
{
    write_program(note, k_note_signals);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const char *argv[] = {"sh", "-c", "exec \"$0\"", note.c_str(), nullptr};
    pid_t pid = -1;
    int status = -1;
    if (posix_spawn(&pid, "/bin/sh", nullptr, &attr, const_cast<char *const *>(argv), environ) == 0)
        waitpid(pid, &status, 0);
    posix_spawnattr_destroy(&attr);
    return status == 0 ? ReadTextFile(note + ".signals") : "";
}

// While it lives, this process ignores SIGHUP and SIGQUIT, as nohup and a shell's "&" leave the
// programs they start.
struct IgnoringHangUpAndQuit {
    struct sigaction was_hup = {}, was_quit = {};
    IgnoringHangUpAndQuit()
    {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGHUP, &ignore, &was_hup);
        sigaction(SIGQUIT, &ignore, &was_quit);
    }
    ~IgnoringHangUpAndQuit()
    {
        sigaction(SIGHUP, &was_hup, nullptr);
        sigaction(SIGQUIT, &was_quit, nullptr);
    }
};

// The program takes a write past the size limit or into a pipe with no reader as a failed
// write, not as its end; SDL starts the file dialog's zenity from a thread that blocks SIGTERM,
// SIGINT, SIGHUP and more; and the program may be started ignoring SIGHUP or SIGQUIT. Still
// zenity, which it starts for a box or a dialog, starts with no signal blocked and none ignored
// that a fresh shell's program does not ignore. A zenity of the test's own notes what it was
// given, then is the real one: the real one ignores SIGPIPE itself once it runs.
TEST_F(QuitE2E, TheHelpersTheProgramStartsTakeTheDefaultsOfEverySignal)
{
    ASSERT_EQ(system("command -v zenity >/dev/null 2>&1"), 0) << "zenity is needed to show the box and the dialog";
    ASSERT_EQ(system("command -v xdotool >/dev/null 2>&1"), 0) << "xdotool is needed to press Return in the box";
    std::string fresh = fresh_shell_signals(at("fresh"));
    std::vector<uint64_t> fresh_ignored = signal_sets(fresh, "SigIgn");
    ASSERT_EQ(fresh_ignored.size(), 1u) << fresh;
    std::filesystem::create_directory(at("bin"));
    std::string helper = at("bin/zenity");
    write_program(helper, k_note_signals + std::string("$ENV{PATH} =~ s/^[^:]*://;\nexec('zenity', @ARGV) or die;\n"));
    std::string path = "PATH=" + at("bin") + ":" + getenv("PATH");
    const uint64_t failed_writes = 1ull << (SIGPIPE - 1) | 1ull << (SIGXFSZ - 1);
    IgnoringHangUpAndQuit as_nohup;
    for (bool dialog : {false, true}) {
        SCOPED_TRACE(dialog ? "the file dialog's zenity" : "the box's zenity");
        std::filesystem::remove(helper + ".signals");
        std::string err_name = dialog ? "dialog.txt" : "box.txt";
        bool shown = false;
        int pid = dialog ? start_file_dialog(err_name, &shown, {path})
                         : start({}, {"SDL_VIDEO_DRIVER=", "XDG_SESSION_TYPE=wayland", path}, err_name);
        if (!dialog) shown = pid > 0 && window_becomes(x, "ROM set needed", true, 60);
        kill(pid, SIGTERM);
        EXPECT_EQ(WaitProgram(pid, 5), 0);
        std::string given = ReadTextFile(helper + ".signals");
        ASSERT_TRUE(shown) << ReadTextFile(at(err_name));
        std::vector<uint64_t> blocked = signal_sets(given, "SigBlk"), ignored = signal_sets(given, "SigIgn");
        EXPECT_FALSE(ignored.empty()) << "zenity started";
        for (uint64_t set : blocked) EXPECT_EQ(set, 0u) << given;
        for (uint64_t set : ignored) {
            EXPECT_EQ(set & failed_writes, 0u) << given;
            EXPECT_EQ(set, fresh_ignored[0]) << given << "a fresh shell's:\n" << fresh;
        }
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (zenity_shown(x, DefaultRootWindow(x)) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// A dialog of zenity's on the screen, under this one, or 0: a window of zenity's other than the
// chooser's box, which zenity shows as in a Wayland session.
Window zenity_dialog(Display *x, Window under)
{
    return zenity_window(x, under, [](Display *x, Window w) { return find_window(x, w, "ROM set needed") != w; });
}

// Until the window of that title is there, within the seconds given; 0 if it is not.
Window window_within(Display *x, const char *title, int seconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    Window w = 0;
    while (!(w = find_window(x, DefaultRootWindow(x), title)) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return w;
}

void press(Window window, const std::string &keys)
{
    CommandOutput("xdotool windowfocus --sync " + std::to_string(window) + " key --delay 200 " + keys);
}

// A cancel in the file or the folder dialog, by its Cancel button or by Escape, chooses nothing:
// the chooser's box comes back, no path is tried ("" would be the current folder), and the
// box's Quit ends the program with code 1. The folder dialog is asked for in zenity's box, as in
// a Wayland session, where the keyboard reaches every button.
TEST_F(QuitE2E, ACancelInEitherDialogBringsTheBoxBack)
{
    ASSERT_EQ(system("command -v zenity >/dev/null 2>&1"), 0) << "zenity is needed to show the dialogs";
    ASSERT_EQ(system("command -v xdotool >/dev/null 2>&1"), 0) << "xdotool is needed to press keys";
    const std::vector<std::string> sdl_box = {}, zenity_box = {"SDL_VIDEO_DRIVER=", "XDG_SESSION_TYPE=wayland"};
    const struct {
        const char *name;
        const std::vector<std::string> &box;
        const char *choose, *cancel, *quit; // the keys in the box, in the dialog, in the box again
    } cases[] = {
        {"the file dialog's Cancel", sdl_box, "Return", "alt+c", "Escape"},
        {"Escape in the file dialog", sdl_box, "Return", "Escape", "Escape"},
        {"the folder dialog's Cancel", zenity_box, "Tab Return", "alt+c", "Return"},
        {"Escape in the folder dialog", zenity_box, "Tab Return", "Escape", "Return"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> settings = c.box;
        settings.push_back("SDL_FILE_DIALOG_DRIVER=zenity");
        int pid = start({}, settings, "err.txt");
        ASSERT_GT(pid, 0);
        Window box = window_within(x, "ROM set needed", 60);
        // The box gives the focus to its first button once it is shown: a key before then
        // would move from no button.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        if (box) press(box, c.choose);
        Window dialog = 0;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (box && !(dialog = zenity_dialog(x, DefaultRootWindow(x))) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::this_thread::sleep_for(std::chrono::seconds(1));
        if (dialog) press(dialog, c.cancel);
        // Back to the box, or, for a cancel taken as a path, the box of a set not found.
        Window again = 0, not_found = 0;
        end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (dialog && !again && !not_found && std::chrono::steady_clock::now() < end) {
            again = zenity_dialog(x, DefaultRootWindow(x)) ? 0 : find_window(x, DefaultRootWindow(x), "ROM set needed");
            not_found = find_window(x, DefaultRootWindow(x), "ROM set not found");
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
        if (again) press(again, c.quit);
        std::vector<pid_t> helpers = ChildrenOf(pid);
        int code = WaitProgram(pid, 10);
        for (pid_t helper : helpers)
            if (!ProcessEnded(helper)) kill(helper, SIGKILL);
        std::string err = ReadTextFile(at("err.txt"));
        ASSERT_NE(box, 0u) << err;
        ASSERT_NE(dialog, 0u) << err;
        EXPECT_EQ(not_found, 0u) << "the cancel was taken for a path\n" << err;
        EXPECT_NE(again, 0u) << "the box came back\n" << err;
        EXPECT_EQ(code, 1) << err;
        EXPECT_EQ(err.find("No ROM set"), std::string::npos) << err;
        end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (zenity_shown(x, DefaultRootWindow(x)) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace
