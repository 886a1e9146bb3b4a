// Wherever a quit is seen, the program ends through the video shutdown first (the GPU's
// work, full screen, the audio callback) and then through its exit handlers, with code 0.
#include "platform/sdl3_video.h"
#include "port/frame_hook.h"
#include "port/record_file.h"
#include "quon/kernel/vsync.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

volatile int32_t g_vblank_word;

int no_blank_work(void)
{
    return 0;
}

// The quit is requested before the first frame, so one of the four hook calls must end the
// process; if they return, the test's child says the quit was not seen.
void in_play(void)
{
    Quon_SetPreVblankHook(no_blank_work);
    PortFrameHookBind(&g_vblank_word);
    Quon_VideoRequestQuit();
    for (int i = 0; i < 4; i++) PortFrameHook(1);
}

void in_the_event_pump(void)
{
    SDL_Init(SDL_INIT_EVENTS);
    SDL_Event quit = {};
    quit.type = SDL_EVENT_QUIT;
    SDL_PushEvent(&quit);
    PumpPlatformEvents();
}

#ifndef _WIN32
std::string fifo_path(void)
{
    std::string path = testing::TempDir() + "skv_quit_path_" + std::to_string(getpid()) + ".fifo";
    // A file left under this name would make mkfifo fail, and the empty string stands for that
    // failure.
    unlink(path.c_str());
    return mkfifo(path.c_str(), 0600) == 0 ? path : "";
}

void waiting_for_a_fifos_reader(void)
{
    std::string fifo = fifo_path();
    // Nothing opens the read end, so an open for writing has to wait; the quit is already
    // requested when that wait begins.
    Quon_VideoRequestQuit();
    PortRecordFileCreate("sound", "SKV_WAV", fifo.c_str());
}

// A reader that takes nothing: the append waits for room once the pipe is full.
void waiting_for_room_in_a_pipe(void)
{
    std::string fifo = fifo_path();
    // A non-blocking open for reading succeeds without a writer, and the descriptor stays open so
    // that the create call below finds a reader.
    if (open(fifo.c_str(), O_RDONLY | O_NONBLOCK) < 0) return;
    int fd = PortRecordFileCreate("sound", "SKV_WAV", fifo.c_str());
    if (fd < 0) return;
    Quon_VideoRequestQuit();
    // 4 << 20 is 4194304 bytes, far above a Linux pipe's usual 65536.
    std::vector<char> more_than_fits(4 << 20);
    PortRecordFileAppend(fd, more_than_fits.data(), more_than_fits.size());
}
#endif

void note_shutdown(void)
{
    fputs("[video] shut down\n", stderr);
}

void note_exit_handler(void)
{
    fputs("[exit] handlers ran\n", stderr);
}

const struct QuitPlace {
    const char *name;
    void (*seen)(void);
} k_places[] = {
    {"the event pump", in_the_event_pump},
    {"the frame hook", in_play},
#ifndef _WIN32
    {"the wait for a FIFO's reader", waiting_for_a_fifos_reader},
    {"the wait for room in a pipe", waiting_for_room_in_a_pipe},
#endif
};

TEST(QuitPath, EveryQuitEndsThroughTheShutdownThenTheExitHandlers)
{
    // The threadsafe style runs the test program afresh for the child instead of going on from a
    // bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const QuitPlace &place : k_places) {
        SCOPED_TRACE(place.name);
        // _Exit(3) runs no exit handlers, so a missed quit differs from the expected ending in
        // both code and text.
        EXPECT_EXIT(
            {
                atexit(note_exit_handler);
                Quon_VideoSetShutdownCallback(note_shutdown);
                place.seen();
                fputs("the quit was not seen\n", stderr);
                _Exit(3);
            },
            testing::ExitedWithCode(0), "\\[video\\] shut down\n\\[exit\\] handlers ran\n");
    }
}

} // namespace
