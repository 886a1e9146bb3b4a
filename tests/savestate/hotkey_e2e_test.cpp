// The state hotkeys in the running program on the synthetic set under a private X server:
// the save key writes the hotkey file and says so in the title once it is on the disk, or
// why not, the load key takes the game back to the frame the file was saved at (waiting for
// a save still being written) and the game runs on from there, and a damaged file is refused
// while the game goes on.
#include "tests/fixtures/romset.h"
#include "tests/support/file_bytes.h"
#include "tests/support/reasons.h"
#include "tests/support/run_program.h"
#include "tests/support/special_file.h"
#include "tests/support/temp_folders.h"
#include "tests/support/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <thread>
#ifdef _WIN32
#include "tests/support/window_keys.h"

#include <windows.h>
#endif

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// The keys as each system names them: xdotool's names, Windows' virtual-key codes.
#ifdef _WIN32
using Key = unsigned;
const Key k_save = VK_F5, k_load = VK_F7;
#else
using Key = const char *;
const Key k_save = "F5", k_load = "F7";
#endif

uint64_t word(const Bytes &b, size_t at, int n)
{
    uint64_t v = 0;
    if (at + n <= b.size()) memcpy(&v, b.data() + at, n);
    return v;
}

// Where a block's bytes start in a state file: past the header and the blocks before it.
size_t block_at(const Bytes &file, int block)
{
    size_t at = 40;
    for (int i = 0; i < block && at + 8 <= file.size(); ++i) at += 8 + word(file, at, 8);
    return at + 8;
}

// The game's frame counter's place in its zero-initialised section, from the program file.
size_t frame_counter_offset(void)
{
#ifdef _WIN32
    // Found by the cross nm when the program was built: under Wine the test cannot run it.
    return static_cast<size_t>(std::stoull(ReadTextFile(SKV_FRAME_COUNTER_OFFSET_FILE)));
#else
    std::string program = SkvProgramPath();
    uint64_t symbol =
        std::stoull(CommandOutput("nm " + program + " | awk '$3 == \"FrameCounter\" {print $1}'"), nullptr, 16);
    uint64_t section =
        std::stoull(CommandOutput("readelf -SW " + program + " | awk '$2 == \".skvbss\" {print $4}'"), nullptr, 16);
    return static_cast<size_t>(symbol - section);
#endif
}

// The vertical blanks counted when the file was saved, in the input's block.
uint64_t vblanks_at(const Bytes &file)
{
    return word(file, block_at(file, 12), 4);
}

struct SavedAt {
    uint64_t vblanks, frame;
};

SavedAt saved_at(const Bytes &file, size_t frame_offset)
{
    return {vblanks_at(file), word(file, block_at(file, 1) + frame_offset, 2)};
}

// A screenshot every second of frames, each one said on standard error, tells how far the
// game has got.
const int k_shot_step = 60;

class HotkeyE2E : public testing::Test {
  protected:
    void SetUp() override
    {
        display = TestXvfbStart();
        ASSERT_GE(display, 0);
        char name[] = "/tmp/skv-hotkey-e2e-XXXXXX";
        dir = TempFolderMake(name);
        ASSERT_EQ(RomSetWrite(at("set"), RomSetOptions{}), 0);
        hotkey_file = dir / "home" / "skv" / "state1.skvstate";
    }
    void TearDown() override
    {
        if (pid > 0) WaitProgram(pid, 0);
        fs::remove_all(dir);
    }
    std::string at(const std::string &name) const
    {
        return (dir / name).string();
    }
#ifndef _WIN32
    std::string x(const std::string &line) const
    {
        return CommandOutput("DISPLAY=:" + std::to_string(display) + " " + line);
    }
#endif
    // The program on the set with its preferences under `home` and the extra settings given,
    // once its window is there.
    bool start(const std::string &home, const std::vector<std::string> &extra = {})
    {
#ifdef _WIN32
        // The user's Application Data folder is always there on Windows, and the program
        // makes only its own folder in it: under Wine `home` stands for it.
        fs::create_directories(home);
#endif
        std::vector<std::string> environment = {"DISPLAY=:" + std::to_string(display),
                                                "XDG_DATA_HOME=" + home,
                                                "SKV_EEPROM=" + at("eeprom.bin"),
                                                "SKV_AUDIO=none",
                                                "SDL_AUDIO_DRIVER=dummy",
                                                "SKV_CONTROL_PORT="};
        environment.insert(environment.end(), extra.begin(), extra.end());
        pid = StartProgram(SkvProgramPath(), {at("set")}, environment, at("stderr.txt"));
        if (pid <= 0) return false;
#ifdef _WIN32
        window = FindProgramWindow("Stakko", 30);
        return window != nullptr;
#else
        window = x("timeout 30 xdotool search --sync --onlyvisible --name Stakko | head -n 1");
        return !window.empty();
#endif
    }
#ifdef _WIN32
    bool key_down(Key key)
    {
        return WindowKeyDown(window, key);
    }
    void key_up(Key key)
    {
        WindowKeyUp(window, key);
    }
    std::string title(void)
    {
        return ProgramWindowTitle(window);
    }
    void press_quit(void)
    {
        PressWindowKey(window, VK_ESCAPE);
    }
#else
    bool key_down(Key key)
    {
        x("xdotool windowfocus --sync " + window + " keydown " + key);
        return true;
    }
    void key_up(Key key)
    {
        x("xdotool windowfocus --sync " + window + " keyup " + key);
    }
    std::string title(void)
    {
        return x("xdotool getwindowname " + window);
    }
    void press_quit(void)
    {
        x("xdotool windowfocus --sync " + window + " key Escape");
    }
#endif
    int quit(void)
    {
        press_quit();
        int code = WaitProgram(pid, 20);
        pid = -1;
        return code;
    }
    // Holds the key until the program has answered that many times: on a loaded machine
    // one frame can outlast any fixed hold, and a key released within it is never seen.
    bool press(Key key, const std::string &answer, int times)
    {
        bool answered = key_down(key) && printed(answer, times);
        key_up(key);
        // A frame must see the release too, or the next press of the key is no new press.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        return answered;
    }
    std::vector<std::string> frame_shots(void) const
    {
        std::string step = std::to_string(k_shot_step);
        return {"SKV_SHOT_DIR=" + at("shots"), "SKV_SHOT=" + step + "-60000/" + step};
    }
    // Waits for a program started with frame_shots() to have run to the frame: the shot of
    // the frame or of the first one after it.
    bool reached(uint64_t frame)
    {
        uint64_t shot = (frame + k_shot_step - 1) / k_shot_step * k_shot_step;
        return printed("[test] frame " + std::to_string(shot) + " saved", 1, 120);
    }
    // Waits for the program to have printed the line that many times.
    bool printed(const std::string &line, int times, int seconds = 30)
    {
        for (int i = 0; i < seconds * 10; ++i) {
            std::string err = ReadTextFile(at("stderr.txt"));
            int n = 0;
            for (size_t p = err.find(line); p != std::string::npos; p = err.find(line, p + 1)) ++n;
            if (n >= times) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    int display = -1, pid = -1;
    fs::path dir, hotkey_file;
#ifdef _WIN32
    void *window = nullptr;
#else
    std::string window;
#endif
};

TEST_F(HotkeyE2E, SaveKeyAndLoadKeyTakeTheGameBackToTheSavedFrame)
{
#ifndef _WIN32
    ASSERT_EQ(system("command -v xdotool >/dev/null 2>&1"), 0) << "xdotool is needed to send real keys";
#endif
    ASSERT_TRUE(start(at("home"), frame_shots())) << ReadTextFile(at("stderr.txt"));
    std::this_thread::sleep_for(std::chrono::seconds(2));

    ASSERT_TRUE(press(k_save, "[state] state saved\n", 1)) << ReadTextFile(at("stderr.txt"));
    EXPECT_EQ(title(), "Stakko: The Vantrel - state saved");
    const Bytes first = ReadFileBytes(hotkey_file);
    // The game goes on for several times the frames that one press and release take (a
    // second's pause and the answer).
    ASSERT_TRUE(reached(vblanks_at(first) + 360)) << ReadTextFile(at("stderr.txt"));
    ASSERT_TRUE(press(k_save, "[state] state saved\n", 2));
    const Bytes later = ReadFileBytes(hotkey_file);

    Bytes damaged = first;
    damaged[damaged.size() / 2] ^= 0x20;
    std::ofstream(hotkey_file, std::ios::binary).write(reinterpret_cast<const char *>(damaged.data()), damaged.size());
    ASSERT_TRUE(press(k_load, "[state] state not loaded: the state file is damaged\n", 1));

    std::ofstream(hotkey_file, std::ios::binary).write(reinterpret_cast<const char *>(first.data()), first.size());
    ASSERT_TRUE(press(k_load, "[state] state loaded\n", 1)) << ReadTextFile(at("stderr.txt"));
    ASSERT_TRUE(press(k_save, "[state] state saved\n", 3));
    const Bytes resumed = ReadFileBytes(hotkey_file);
    EXPECT_EQ(quit(), 0) << ReadTextFile(at("stderr.txt"));

    // The game went on between the first two saves; after the load it went on from the first.
    size_t offset = frame_counter_offset();
    SavedAt a = saved_at(first, offset), b = saved_at(later, offset), c = saved_at(resumed, offset);
    std::cout << "saved at frames " << a.frame << " and " << b.frame << ", after the load at " << c.frame
              << "; vertical blanks " << a.vblanks << ", " << b.vblanks << ", " << c.vblanks << "\n";
    EXPECT_GT(b.vblanks, a.vblanks + 30);
    EXPECT_GE(c.vblanks, a.vblanks);
    EXPECT_LT(c.vblanks - a.vblanks, (b.vblanks - a.vblanks) / 2);
    uint64_t went_on = (b.frame - a.frame) & 0xFFFF, came_back = (c.frame - a.frame) & 0xFFFF;
    EXPECT_GT(went_on, 30u);
    EXPECT_LT(came_back, went_on / 2);
}

// The load key reads only a regular file: a FIFO put where the hotkey file belongs is named
// and the game goes on, where opening it would have held the frame for ever. The message names
// a long preference path whole.
TEST_F(HotkeyE2E, TheLoadKeyRefusesAFifoAndTheGameGoesOn)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no FIFO, nor anything else at a file's name that opening waits on: its pipes "
                    "are only under \\\\.\\pipe\\ and no device's name can be the hotkey file's; a folder "
                    "and a device refused by the load are StateFile.SomethingOtherThanAFileIsRefusedAndTheStateKept";
#endif
    ASSERT_EQ(system("command -v xdotool >/dev/null 2>&1"), 0) << "xdotool is needed to send real keys";
    const std::string home = at(std::string(200, 'h') + "/" + std::string(200, 'h'));
    hotkey_file = fs::path(home) / "skv" / "state1.skvstate";
    fs::create_directories(hotkey_file.parent_path());
    ASSERT_TRUE(MakeSpecialFile(hotkey_file.string()));
    ASSERT_TRUE(start(home)) << ReadTextFile(at("stderr.txt"));
    const std::string refused = "[state] state not loaded: " + hotkey_file.string() + ": not a regular file\n";
    ASSERT_TRUE(press(k_load, refused, 1)) << ReadTextFile(at("stderr.txt"));
    ASSERT_TRUE(press(k_load, refused, 2)) << "the frames go on";
    EXPECT_EQ(quit(), 0) << ReadTextFile(at("stderr.txt"));
    EXPECT_TRUE(IsSpecialFile(hotkey_file.string()));
}

// The load key a few frames after the save key, as soon as a hand presses it, reads the file
// just saved (the worker's own test makes sure of a load while the file is still being
// written). There was no file before.
TEST_F(HotkeyE2E, TheLoadKeyRightAfterTheSaveKeyLoadsTheStateJustSaved)
{
#ifndef _WIN32
    ASSERT_EQ(system("command -v xdotool >/dev/null 2>&1"), 0) << "xdotool is needed to send real keys";
#endif
    ASSERT_TRUE(start(at("home"))) << ReadTextFile(at("stderr.txt"));
    // Both keys seen down in one frame would count as one: the load key goes down once a
    // frame has seen the save key, which made the state it writes (and said its sizes).
    bool saving = key_down(k_save) && printed("[savestate] sizes:", 1, 120);
    bool loaded = saving && key_down(k_load) && printed("[state] state loaded\n", 1);
    key_up(k_save);
    key_up(k_load);
    const std::string err = ReadTextFile(at("stderr.txt"));
    ASSERT_TRUE(loaded) << err;
    EXPECT_LT(err.find("[state] state saved\n"), err.find("[state] state loaded\n")) << err;
    EXPECT_EQ(title(), "Stakko: The Vantrel - state loaded");
    EXPECT_EQ(quit(), 0) << ReadTextFile(at("stderr.txt"));
}

// The writer's failure comes back to the frame with the file and the reason.
TEST_F(HotkeyE2E, AFailedSaveSaysWhyInTheTitleAndOnStandardError)
{
#ifndef _WIN32
    ASSERT_EQ(system("command -v xdotool >/dev/null 2>&1"), 0) << "xdotool is needed to send real keys";
#endif
    fs::create_directories(hotkey_file);
    ASSERT_TRUE(start(at("home"))) << ReadTextFile(at("stderr.txt"));
    const std::string refused = "state not saved: cannot write " + hotkey_file.string() + ": " + reason_is_a_folder();
    ASSERT_TRUE(press(k_save, "[state] " + refused + "\n", 1)) << ReadTextFile(at("stderr.txt"));
    EXPECT_EQ(title(), "Stakko: The Vantrel - " + refused);
    EXPECT_EQ(quit(), 0) << ReadTextFile(at("stderr.txt"));
    EXPECT_TRUE(fs::is_directory(hotkey_file));
}

} // namespace
