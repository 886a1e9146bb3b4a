/*
 * Turns SDL events into changes of the shared VideoPlatform state. The pump drains the queue,
 * showing each event to the optional hook before handling it, and acts on a quit only once the
 * queue is empty. App lifecycle events take another path, a watch that SDL may call on another
 * thread, so it talks to the rest through atomics. Sound is paused and resumed through a
 * replaceable table of functions.
 */
#include "platform/sdl3_audio.h"
#include "platform/sdl3_gpu_platform.h"
#include "platform/sdl3_pad.h"
#include "quon/log/log.h"

static const QuonVideoAudio k_sound_output = {Quon_AudioPause, Quon_AudioResume, Quon_AudioIsPaused};
const QuonVideoAudio *VideoAudio = &k_sound_output;

// Null puts the default sound output back, so VideoAudio can be called without a null check.
void Quon_VideoSetAudio(const QuonVideoAudio *audio)
{
    VideoAudio = audio ? audio : &k_sound_output;
}

static const SDL_DisplayMode *ClosestFullScreenMode(void)
{
    SDL_DisplayID display = SDL_GetDisplayForWindow(VideoPlatform.window);
    if (!display) display = SDL_GetPrimaryDisplay();
    const SDL_DisplayMode *desktop = display ? SDL_GetDesktopDisplayMode(display) : nullptr;
    if (!desktop) return nullptr;
    // Static because the caller gets a pointer to it; the next call overwrites it.
    static SDL_DisplayMode closest;
    if (!SDL_GetClosestFullscreenDisplayMode(display, desktop->w, desktop->h, desktop->refresh_rate, false, &closest))
        return nullptr;
    return &closest;
}

// Exclusive at the mode closest to the desktop's when there is one, else borderless desktop.
void SetFullScreen(void)
{
    SDL_Window *window = VideoPlatform.window;
    if (!window) return;
    VideoPlatform.fullScreen = !VideoPlatform.fullScreen;
    if (!VideoPlatform.fullScreen) {
        SDL_SetWindowFullscreen(window, false);
        QUON_LOGI("returned to windowed mode");
    } else {
        const SDL_DisplayMode *mode = ClosestFullScreenMode();
        // The mode is set before entering, and a null mode asks SDL for borderless desktop. If
        // either call fails, the flag flipped above goes back to 0.
        if (!SDL_SetWindowFullscreenMode(window, mode) || !SDL_SetWindowFullscreen(window, true)) {
            QUON_LOGW("failed to enter fullscreen: %s", SDL_GetError());
            VideoPlatform.fullScreen = 0;
            return;
        }
        QUON_LOGI("entered %s fullscreen", mode ? "exclusive" : "borderless desktop");
    }
    // Window changes can be asynchronous, so this waits for them before the pixel size is read
    // again.
    SDL_SyncWindow(window);
    RefreshWindowPixels();
}

// A key bound to several hotkeys does each of them, in this order.
static void HandleKeyDown(const SDL_KeyboardEvent &key)
{
    // Scancode 0 is SDL's unknown key and would match a hotkey set to 0; repeats are dropped so
    // that a held key does not keep toggling.
    if (key.scancode == 0 || key.repeat) return;
    const int32_t *hotkeys = VideoPlatform.hotkeys;
    if ((int)key.scancode == hotkeys[HOTKEY_QUIT]) SDL_SetAtomicInt(&VideoPlatform.quit, 1);
    if ((int)key.scancode == hotkeys[HOTKEY_VIEWER]) VideoPlatform.viewer = !VideoPlatform.viewer;
    if ((int)key.scancode == hotkeys[HOTKEY_FULL_SCREEN]) SetFullScreen();
}

static void RestorePixelSizeAfterScaleChange(void)
{
    if (VideoPlatform.window) SetWindowPixelSize(VideoPlatform.windowPixels[0], VideoPlatform.windowPixels[1]);
}

static void HandleEvent(const SDL_Event &event)
{
    switch (event.type) {
    case SDL_EVENT_QUIT: SDL_SetAtomicInt(&VideoPlatform.quit, 1); break;
    case SDL_EVENT_DISPLAY_CURRENT_MODE_CHANGED:
    case SDL_EVENT_WINDOW_DISPLAY_CHANGED:
        if (VideoPlatform.ready) ConfigureVSync(VideoPlatform.targetRate);
        break;
    case SDL_EVENT_WINDOW_RESIZED:
    case SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED: RefreshWindowPixels(); break;
    case SDL_EVENT_WINDOW_DISPLAY_SCALE_CHANGED: RestorePixelSizeAfterScaleChange(); break;
    case SDL_EVENT_KEY_DOWN: HandleKeyDown(event.key); break;
    case SDL_EVENT_GAMEPAD_ADDED:
    case SDL_EVENT_GAMEPAD_REMOVED: RemoveGamepad(&event); break;
    default: break;
    }
}

void PumpPlatformEvents(void)
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (VideoPlatform.eventHook) VideoPlatform.eventHook(&event);
        HandleEvent(event);
    }
    if (SDL_GetAtomicInt(&VideoPlatform.quit)) Quon_VideoQuit();
}

// How many waiting key presses are looked through for the quit hotkey.
constexpr int QUIT_KEYS_LOOKED_AT = 64;

// Looks ahead for a quit without consuming anything: waiting events are only peeked at, so the
// next pump still handles them.
int Quon_VideoQuitPending(void)
{
    SDL_PumpEvents();
    if (SDL_GetAtomicInt(&VideoPlatform.quit) || SDL_HasEvent(SDL_EVENT_QUIT)) return 1;
    SDL_Event keys[QUIT_KEYS_LOOKED_AT];
    int n = SDL_PeepEvents(keys, QUIT_KEYS_LOOKED_AT, SDL_PEEKEVENT, SDL_EVENT_KEY_DOWN, SDL_EVENT_KEY_DOWN);
    for (int i = 0; i < n; i++)
        if (keys[i].key.scancode != 0 && !keys[i].key.repeat &&
            (int)keys[i].key.scancode == VideoPlatform.hotkeys[HOTKEY_QUIT])
            return 1;
    return 0;
}

void Quon_VideoPresentOverlay(const PresentOverlay *overlay)
{
    VideoPlatform.overlay = overlay;
    VideoPlatform.presentAllowed = 1;
    PlatformBackend_Present();
    // The overlay pointer is held only for this one present.
    VideoPlatform.overlay = nullptr;
    if (overlay) return;
    // The editor has closed: pacing starts again rather than catching up its time.
    SDL_SetAtomicInt(&VideoPlatform.timingReset, 1);
    RefreshWindowPixels();
}

static void EnterBackground(void)
{
    // Whether sound was running has to be read before the pause below, which would make the answer
    // no.
    SDL_SetAtomicInt(&VideoPlatform.audioWasRunning, VideoAudio->isPaused() ? 0 : 1);
    SDL_SetAtomicInt(&VideoPlatform.background, 1);
    VideoAudio->pause();
}

// Runs on whatever thread SDL reports the event on: only atomics and the audio calls.
bool AppLifecycleWatch(void *, SDL_Event *event)
{
    switch (event->type) {
    case SDL_EVENT_TERMINATING:
        SDL_SetAtomicInt(&VideoPlatform.quit, 1);
        VideoAudio->pause();
        break;
    case SDL_EVENT_WILL_ENTER_BACKGROUND: EnterBackground(); break;
    case SDL_EVENT_DID_ENTER_BACKGROUND:
        // If the background flag is already set, the earlier event has recorded the sound state;
        // recording it again would see the paused output and lose the resume.
        if (SDL_GetAtomicInt(&VideoPlatform.background)) {
            VideoAudio->pause();
        } else {
            EnterBackground();
        }
        break;
    case SDL_EVENT_DID_ENTER_FOREGROUND:
        SDL_SetAtomicInt(&VideoPlatform.background, 0);
        SDL_SetAtomicInt(&VideoPlatform.timingReset, 1);
        // SDL_SetAtomicInt returns the old value, so this reads and clears the flag in one step:
        // sound resumes once, and only if it was running before.
        if (SDL_SetAtomicInt(&VideoPlatform.audioWasRunning, 0)) VideoAudio->resume();
        break;
    default: break;
    }
    return true;
}

void Sdl3Common_InstallAppEventWatch(void)
{
    // The flag is set only on success, so a failed install is tried again on the next call.
    if (VideoPlatform.watchInstalled) return;
    if (SDL_AddEventWatch(AppLifecycleWatch, nullptr))
        VideoPlatform.watchInstalled = 1;
    else
        QUON_LOGW("failed to install SDL lifecycle event watch: %s", SDL_GetError());
}
