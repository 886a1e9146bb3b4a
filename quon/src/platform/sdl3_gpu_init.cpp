#include "platform/sdl3_gpu_display.h"
#include "platform/sdl3_gpu_platform.h"
#include "platform/sdl3_gpu_renderer.h"
#include "quon/kernel/vsync.h"
#include "quon/libgpu/renderer.h"
#include "quon/log/log.h"

#include <cstdlib>

static bool CreateDeviceAndWindow(void)
{
    // A click that brings the window back to the front is a click. SDL drops one it reads
    // within 10 ms of the focus, however long after the focus it was made when both waited for
    // one pump; the editor's buttons and the right click that opens it take one click each.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (!SDL_InitSubSystem(SDL_INIT_VIDEO)) {
        QUON_LOGE("SDL_Init: %s", SDL_GetError());
        return false;
    }
    // SPIR-V: the shaders are held in the form the Vulkan back end loads.
    VideoPlatform.device = SDL_CreateGPUDevice(SDL_GPU_SHADERFORMAT_SPIRV, false, nullptr);
    if (!VideoPlatform.device) {
        QUON_LOGE("SDL_CreateGPUDevice: %s", SDL_GetError());
        return false;
    }
    QUON_LOGI("SDL_GPU with driver %s", SDL_GetGPUDeviceDriver(VideoPlatform.device));
    VideoPlatform.window = SDL_CreateWindow(VideoPlatform.title, 1280, 960,
                                            SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN | SDL_WINDOW_HIGH_PIXEL_DENSITY);
    if (!VideoPlatform.window) {
        QUON_LOGE("SDL_CreateWindow: %s", SDL_GetError());
        return false;
    }
    VideoPlatform.swapchain = SDL_ClaimWindowForGPUDevice(VideoPlatform.device, VideoPlatform.window);
    if (!VideoPlatform.swapchain) QUON_LOGW("no swapchain, presentation disabled: %s", SDL_GetError());
    return true;
}

bool ParseDisplaySize(const char *text, int *w, int *h)
{
    char *end;
    long a = strtol(text, &end, 10);
    if (end == text || *end != 'x') return false;
    const char *second = end + 1;
    long b = strtol(second, &end, 10);
    if (end == second || *end != 0) return false;
    if (a < 1 || a > 16384 || b < 1 || b > 16384) return false;
    *w = (int)a;
    *h = (int)b;
    return true;
}

static void ReadOutputSizeVariable(void)
{
    const char *text = SDL_getenv("QUON_VIDEO_DISPLAY");
    int w, h;
    if (text && ParseDisplaySize(text, &w, &h)) {
        VideoPlatform.outputSize[0] = w;
        VideoPlatform.outputSize[1] = h;
    }
}

static bool StartPlatform(void)
{
    if (!CreateDeviceAndWindow()) return false;
    if (!CreateGpuResources(VideoPlatform.device)) return false;
    PacingStartClock();
    VideoPlatform.lastVblankUs = (uint32_t)(PacingHostNs() / 1000u);
    VideoPlatform.frameStart = VideoPlatform.presentEnd = PacingCounter();
    // quit is left as it is: a request made before the window existed still counts.
    SDL_SetAtomicInt(&VideoPlatform.background, 0);
    SDL_SetAtomicInt(&VideoPlatform.timingReset, 0);
    SDL_SetAtomicInt(&VideoPlatform.audioWasRunning, 0);
    Sdl3Common_InstallAppEventWatch();
    VideoPlatform.periodUs = 1e6 / VideoPlatform.targetRate;
    PacingRestart();
    ConfigureVSync(VideoPlatform.targetRate);
    VideoPlatform.ready = 1;
    ReadOutputSizeVariable();
    if (VideoPlatform.initCallback) VideoPlatform.initCallback(VideoPlatform.window, VideoPlatform.device);
    return true;
}

// One attempt only: after a failure the game runs on without a picture.
bool InitPlatform(void)
{
    if (VideoPlatform.startAttempted) return VideoPlatform.ready;
    VideoPlatform.startAttempted = 1;
    return StartPlatform();
}

int Quon_VideoReady(void)
{
    return InitPlatform() ? 1 : 0;
}

void Quon_VideoGetOutputSize(int *w, int *h)
{
    InitPlatform();
    const VideoPlatformState &p = VideoPlatform;
    *w = *h = 0;
    if (p.outputSize[0] > 0 && p.outputSize[1] > 0) {
        *w = p.outputSize[0];
        *h = p.outputSize[1];
    } else if (p.window && !SDL_GetWindowSizeInPixels(p.window, w, h)) {
        *w = *h = 0;
    }
}

void AutoSizeWindow(void)
{
    if (!VideoPlatform.window && !InitPlatform()) return;
    AdjustInternalRes();
    VideoPlatform.shownSize[0] = VideoDisplay.displaySize[0];
    VideoPlatform.shownSize[1] = VideoDisplay.displaySize[1];
    if (VideoPlatform.windowShown) return;
    VideoPlatform.windowPixels[0] = 1280;
    VideoPlatform.windowPixels[1] = 960;
    SetWindowPixelSize(1280, 960);
    SDL_ShowWindow(VideoPlatform.window);
    VideoPlatform.windowShown = 1;
}

static void ReleaseDeviceObjects(void)
{
    SDL_GPUDevice *device = VideoPlatform.device;
    SDL_WaitForGPUIdle(device);
    for (SDL_GPUFence *&fence : VideoPlatform.submitFences) {
        if (fence) SDL_ReleaseGPUFence(device, fence);
        fence = nullptr;
    }
    if (VideoPlatform.picture24) SDL_ReleaseGPUTexture(device, VideoPlatform.picture24);
    VideoPlatform.picture24 = nullptr;
    VideoDisplay.rgb24Valid = 0;
    ReleaseVramSnapshot();
    ReleaseCanvases();
    if (Renderer.scaledTarget) SDL_ReleaseGPUTexture(device, Renderer.scaledTarget);
    Renderer.scaledTarget = nullptr;
    ReleaseGpuResources();
    if (VideoPlatform.swapchain) SDL_ReleaseWindowFromGPUDevice(device, VideoPlatform.window);
    VideoPlatform.swapchain = 0;
    SDL_DestroyGPUDevice(device);
    VideoPlatform.device = nullptr;
}

// Both the shutdown and the quit: the layer's user is told, and the GPU's work ends.
static void EndDeviceWork(void)
{
    if (VideoPlatform.watchInstalled) SDL_RemoveEventWatch(AppLifecycleWatch, nullptr);
    VideoPlatform.watchInstalled = 0;
    SDL_SetAtomicInt(&VideoPlatform.background, 0);
    SDL_SetAtomicInt(&VideoPlatform.timingReset, 0);
    SDL_SetAtomicInt(&VideoPlatform.audioWasRunning, 0);
    if (VideoPlatform.shutdownCallback) VideoPlatform.shutdownCallback();
    if (VideoPlatform.device) ReleaseDeviceObjects();
}

void Quon_VideoShutdown(void)
{
    EndDeviceWork();
    if (VideoPlatform.window) SDL_DestroyWindow(VideoPlatform.window);
    VideoPlatform.window = nullptr;
    VideoPlatform.windowShown = 0;
    SDL_Quit();
    VideoPlatform.startAttempted = VideoPlatform.ready = 0;
}

// The window and SDL's video are left to the end of the process: SDL hides a window before it
// destroys it, and under Wine a hide waits up to 2 s for the window manager to have taken the
// window, the whole 2 s where there is none (a bare X server).
void ShutdownForQuit(void)
{
    EndDeviceWork();
    // The end of the process does not give the desktop its mode back everywhere.
    if (VideoPlatform.window && VideoPlatform.fullScreen) SDL_SetWindowFullscreen(VideoPlatform.window, false);
    // The audio thread's callback does not run into the program while its exit handlers run.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void Quon_VideoQuit(void)
{
    ShutdownForQuit();
    exit(0);
}

static const RendererPlatform k_renderer_platform = {
    InitPlatform,      UpscaleVramRegion, ForgetCanvasesOutsideCanvasMode,
    CanvasTargetAt,    CanvasDrawn,       CanvasDirtyIn,
    ResolveCanvasesIn, FillCanvases,      CopyToCanvases,
};

void Quon_VideoInstall(void)
{
    Draw_SetPlatform(&k_renderer_platform);
    Quon_GpuSetRenderer(&RendererTable);
    Quon_SetWaitVerticalBlank(WaitVerticalBlank);
}

void Quon_VideoClose(void)
{
    Draw.drawMode = 0;
    Draw.scale = 1;
    Quon_VideoShutdown();
}
