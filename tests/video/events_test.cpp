// The event pump's hotkeys and quit, and the lifecycle watch's audio pause and resume.
#include "tests/video/video_fixture.h"

#include "platform/sdl3_video.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The fake calls in order, each word followed by a space, so that one string comparison checks
// both their number and their order. It is a global because the callbacks take no argument that
// could carry a test's state.
std::string g_audio_calls;
int g_audio_paused;

void FakePause(void)
{
    g_audio_calls += "pause ";
    g_audio_paused = 1;
}

void FakeResume(void)
{
    g_audio_calls += "resume ";
    g_audio_paused = 0;
}

int FakeIsPaused(void)
{
    return g_audio_paused;
}

// Stands in for the audio device. The pause state is real enough to be read back through
// FakeIsPaused, which lets the watch tell playing audio from audio that was already paused.
const QuonVideoAudio k_fake_audio = {FakePause, FakeResume, FakeIsPaused};

// Adds a live SDL event queue and the fake audio to the pacing fixture. Keys and quits go through
// the queue and take effect in PumpPlatformEvents, while lifecycle events are handed straight to
// the watch.
class VideoEventsTest : public VideoPacingTest {
  protected:
    void SetUp() override
    {
        VideoPacingTest::SetUp();
        ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_EVENTS)) << SDL_GetError();
        // Events left by start-up or by an earlier test would otherwise be pumped, or counted, as
        // if this test had sent them.
        SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
        Quon_VideoSetAudio(&k_fake_audio);
        // Cleared after the audio is installed, so the log starts empty whatever the installation
        // did.
        g_audio_calls.clear();
        g_audio_paused = 0;
    }
    void TearDown() override
    {
        Quon_VideoSetAudio(nullptr);
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
        VideoPacingTest::TearDown();
    }
};

// Queues a key press. Nothing sends the matching release, so a second press is told from a held
// key by the repeat flag alone.
void PushKey(SDL_Scancode scancode, bool repeat = false)
{
    SDL_Event event = {};
    event.type = SDL_EVENT_KEY_DOWN;
    event.key.scancode = scancode;
    event.key.repeat = repeat;
    event.key.down = true;
    SDL_PushEvent(&event);
}

void PushType(Uint32 type)
{
    SDL_Event event = {};
    event.type = type;
    SDL_PushEvent(&event);
}

// Calls the watch directly instead of pushing the event, so its effect is complete on return and
// the queue stays untouched.
void Lifecycle(Uint32 type)
{
    SDL_Event event = {};
    event.type = type;
    EXPECT_TRUE(AppLifecycleWatch(nullptr, &event));
}

TEST_F(VideoEventsTest, ViewerHotkeyTogglesOncePerPressNotPerRepeat)
{
    PushKey(SDL_SCANCODE_F6);
    // Press and repeat are handled in the same pump: if the repeat toggled too, the viewer would
    // be back at 0.
    PushKey(SDL_SCANCODE_F6, true);
    PumpPlatformEvents();
    EXPECT_EQ(VideoPlatform.viewer, 1);
    PushKey(SDL_SCANCODE_F6);
    PumpPlatformEvents();
    EXPECT_EQ(VideoPlatform.viewer, 0);
}

TEST_F(VideoEventsTest, QuitHotkeyZeroMeansNoneAndScancodeZeroNeverMatches)
{
    // The second and third hotkeys, the viewer's and quit's, are both 0. SDL_SCANCODE_UNKNOWN is 0
    // as well, so a plain comparison would take it for both of them.
    Quon_VideoSetHotkeys(SDL_SCANCODE_F4, 0, 0);
    PushKey(SDL_SCANCODE_ESCAPE);
    PushKey(SDL_SCANCODE_UNKNOWN);
    PumpPlatformEvents();
    EXPECT_EQ(Quon_VideoQuitRequested(), 0);
    EXPECT_EQ(VideoPlatform.viewer, 0);
}

// Events to put in the queue, in order, and the answer Quon_VideoQuitPending must give for them.
struct PendingCase {
    const char *name;
    std::vector<SDL_Event> events;
    int pending;
};

// Builds the same event as PushKey but returns it, since the table holds events that are pushed
// later.
SDL_Event KeyEvent(SDL_Scancode scancode, bool repeat = false)
{
    SDL_Event event = {};
    event.type = SDL_EVENT_KEY_DOWN;
    event.key.scancode = scancode;
    event.key.repeat = repeat;
    event.key.down = true;
    return event;
}

SDL_Event TypeEvent(Uint32 type)
{
    SDL_Event event = {};
    event.type = type;
    return event;
}

// A wait that cannot run the pump still sees a quit among the waiting events, and leaves
// them all for the pump.
TEST_F(VideoEventsTest, QuitPendingLooksAtTheWaitingEventsAndTakesNone)
{
    const PendingCase cases[] = {
        {"nothing", {}, 0},
        {"other keys", {KeyEvent(SDL_SCANCODE_F6), KeyEvent(SDL_SCANCODE_A)}, 0},
        {"a repeat of the quit key", {KeyEvent(SDL_SCANCODE_ESCAPE, true)}, 0},
        {"the quit key behind others",
         {KeyEvent(SDL_SCANCODE_F6), TypeEvent(SDL_EVENT_MOUSE_MOTION), KeyEvent(SDL_SCANCODE_ESCAPE)},
         1},
        {"SDL's quit", {TypeEvent(SDL_EVENT_MOUSE_MOTION), TypeEvent(SDL_EVENT_QUIT)}, 1},
    };
    for (const PendingCase &c : cases) {
        // The check must leave its events in the queue, so the previous row's are still there and
        // have to be removed here.
        SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
        for (SDL_Event event : c.events) SDL_PushEvent(&event);
        EXPECT_EQ(Quon_VideoQuitPending(), c.pending) << c.name;
        // With a null buffer SDL_PeepEvents returns the number of matching events and removes
        // none, so equality shows that the check took nothing.
        EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_EVENT_FIRST, SDL_EVENT_LAST), (int)c.events.size())
            << c.name;
    }
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
    // The queue is empty here, so the answer 1 can come only from the quit flag.
    Quon_VideoRequestQuit();
    EXPECT_EQ(Quon_VideoQuitPending(), 1) << "the flag";
    // Cleared before the last check, because a raised flag would give 1 whatever the queue holds.
    SDL_SetAtomicInt(&VideoPlatform.quit, 0);
    // Quit is the third hotkey. With it at 0, neither Escape nor scancode 0 may count as a quit.
    Quon_VideoSetHotkeys(SDL_SCANCODE_F4, SDL_SCANCODE_F6, 0);
    PushKey(SDL_SCANCODE_ESCAPE);
    PushKey(SDL_SCANCODE_UNKNOWN);
    EXPECT_EQ(Quon_VideoQuitPending(), 0) << "no quit hotkey";
}

TEST_F(VideoEventsTest, HookSeesEveryEventFirst)
{
    // Static because the hook is a plain function pointer, so its lambda cannot capture a local.
    static std::string seen;
    seen.clear();
    // The hook notes the viewer's state as it finds it: "key(off)" shows that it ran before the
    // hotkey was handled, and the viewer at 1 after the pump shows that the key was still handled.
    PlatformEventHook previous = Quon_VideoSetEventHook([](const SDL_Event *event) {
        seen += event->type == SDL_EVENT_KEY_DOWN ? (VideoPlatform.viewer ? "key(on) " : "key(off) ") : "other ";
    });
    PushKey(SDL_SCANCODE_F6);
    PushType(SDL_EVENT_WINDOW_RESIZED);
    PumpPlatformEvents();
    EXPECT_EQ(seen, "key(off) other ");
    EXPECT_EQ(VideoPlatform.viewer, 1);
    EXPECT_EQ(Quon_VideoSetEventHook(previous) != nullptr, true);
}

using VideoEventsDeathTest = VideoEventsTest;

// The quit is queued before the key. The key must still reach the hook, and only then may the pump
// end the process. Code 3 would mean that the pump had returned.
TEST_F(VideoEventsDeathTest, QuitMidBatchHandlesTheRestThenExitsWithCodeZero)
{
    // The threadsafe style runs the statement in a freshly started copy of the test program, so
    // SetUp runs again there and the hook is not left behind in this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Quon_VideoSetEventHook([](const SDL_Event *event) {
                if (event->type == SDL_EVENT_KEY_DOWN) fprintf(stderr, "key after quit\n");
            });
            PushType(SDL_EVENT_QUIT);
            PushKey(SDL_SCANCODE_F6);
            PumpPlatformEvents();
            fprintf(stderr, "pump returned\n");
            _exit(3);
        },
        ::testing::ExitedWithCode(0), "key after quit");
}

// No hotkeys are set here, so Escape must be the quit key by default. Code 3 would mean that the
// pump came back.
TEST_F(VideoEventsDeathTest, EscapeEndsTheProcessWithCodeZero)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            PushKey(SDL_SCANCODE_ESCAPE);
            PumpPlatformEvents();
            _exit(3);
        },
        ::testing::ExitedWithCode(0), "");
}

// One sequence of lifecycle events, the audio state before it, and the calls and flags expected
// after it.
struct LifecycleCase {
    const char *name;
    int pausedBefore;
    std::vector<Uint32> events;
    const char *calls;
    int background, paused;
};

TEST_F(VideoEventsTest, LifecycleWatchPausesAndResumesTheAudio)
{
    // The first row is why the state is recorded once: the second event finds the audio already
    // paused, and recording that would lose the fact that it had been playing, so the foreground
    // event would not resume it.
    const LifecycleCase cases[] = {
        {"playing: background then foreground resumes",
         0,
         {SDL_EVENT_WILL_ENTER_BACKGROUND, SDL_EVENT_DID_ENTER_BACKGROUND, SDL_EVENT_DID_ENTER_FOREGROUND},
         "pause pause resume ",
         0,
         0},
        {"paused before: stays paused",
         1,
         {SDL_EVENT_WILL_ENTER_BACKGROUND, SDL_EVENT_DID_ENTER_FOREGROUND},
         "pause ",
         0,
         1},
        {"did-enter without will-enter records the audio first",
         0,
         {SDL_EVENT_DID_ENTER_BACKGROUND, SDL_EVENT_DID_ENTER_FOREGROUND},
         "pause resume ",
         0,
         0},
        {"still in the background", 0, {SDL_EVENT_WILL_ENTER_BACKGROUND}, "pause ", 1, 1},
        {"a second foreground resumes nothing",
         0,
         {SDL_EVENT_WILL_ENTER_BACKGROUND, SDL_EVENT_DID_ENTER_FOREGROUND, SDL_EVENT_DID_ENTER_FOREGROUND},
         "pause resume ",
         0,
         0},
    };
    for (const LifecycleCase &c : cases) {
        g_audio_calls.clear();
        g_audio_paused = c.pausedBefore;
        // Both flags carry over between rows. "still in the background" ends with background at 1,
        // and the next row would then look like a second background event.
        SDL_SetAtomicInt(&VideoPlatform.background, 0);
        SDL_SetAtomicInt(&VideoPlatform.audioWasRunning, 0);
        for (Uint32 type : c.events) Lifecycle(type);
        EXPECT_EQ(g_audio_calls, c.calls) << c.name;
        EXPECT_EQ(SDL_GetAtomicInt(&VideoPlatform.background), c.background) << c.name;
        EXPECT_EQ(g_audio_paused, c.paused) << c.name;
    }
    EXPECT_EQ(SDL_GetAtomicInt(&VideoPlatform.timingReset), 1) << "foreground restarts pacing";
    EXPECT_EQ(Quon_VideoQuitRequested(), 0);
    // The watch raises the quit flag and returns, unlike the pump, which ends the process.
    Lifecycle(SDL_EVENT_TERMINATING);
    EXPECT_EQ(Quon_VideoQuitRequested(), 1);
    SDL_SetAtomicInt(&VideoPlatform.quit, 0);
}

TEST_F(VideoEventsTest, BackgroundSkipsPresentsButPacingGoesOn)
{
    Quon_VideoSetRefreshRate(59.8260978565);
    Quon_VideoSetVsyncMode(VSYNC_OFF_LIMITED);
    // Sets the first deadline, so the 60 waits measured below span 60 whole periods.
    WaitVerticalBlank(0);
    Lifecycle(SDL_EVENT_WILL_ENTER_BACKGROUND);
    uint64_t start = FakeNowUs;
    for (int i = 0; i < 60; i++) WaitVerticalBlank(0);
    // 60 periods are about 1002907 us. The 2 us allow for a clock that counts whole microseconds.
    EXPECT_NEAR((double)(FakeNowUs - start), 60 * 1e6 / 59.8260978565, 2);
}

} // namespace
