/*
 * Keeps a scaled copy of the 1024 x 512 video memory and decides its scale. A request is stored
 * first and takes effect in AdjustInternalRes, which presentation and window sizing call as well.
 * In automatic mode that call derives the scale from the output layout each time.
 */
#include "platform/sdl3_gpu_display.h"
#include "platform/sdl3_gpu_platform.h"
#include "platform/sdl3_gpu_renderer.h"
#include "quon/log/log.h"

#include <algorithm>

static constexpr int k_max_scale = 8;
static constexpr int k_max_texture = 16384;

static int g_requested = 1;
static bool g_automatic;

// A request above 8 returns -1 and leaves the earlier one standing; 0 or less selects the
// automatic scale. Until the platform is ready the number is just stored.
int Quon_VideoSetInternalResolution(int n)
{
    if (n > k_max_scale) {
        QUON_LOGW("internal resolution %dx exceeds maximum value of %dx", n, k_max_scale);
        return -1;
    }
    g_automatic = n <= 0;
    g_requested = n <= 0 ? 1 : n;
    if (VideoPlatform.window && VideoPlatform.ready) AdjustInternalRes();
    return 0;
}

int Quon_VideoGetInternalResolution(void)
{
    return Draw.scale;
}

static int AutomaticScale(void)
{
    OutputLayout l = ComputeOutputLayout();
    if (!l.canvasMode) return 1;
    int shown_w = l.outputX2 - l.outputX1, shown_h = l.outputY2 - l.outputY1;
    // A 320 x 240 canvas shown at 1280 x 960 gives min(4, 4) = 4. A picture shown smaller than its
    // canvas gives 0, which is raised to 1.
    return std::clamp(std::min(shown_w / l.canvasW, shown_h / l.canvasH), 1, k_max_scale);
}

static bool CreateScaledVramTarget(int scale)
{
    Renderer.scaledTarget = CreateRgba8Texture(VideoPlatform.device, 1024 * scale, 512 * scale,
                                               SDL_GPU_TEXTUREUSAGE_SAMPLER | SDL_GPU_TEXTUREUSAGE_COLOR_TARGET);
    if (!Renderer.scaledTarget) {
        QUON_LOGE("scaled VRAM texture creation failed (%dx): %s", scale, SDL_GetError());
        return false;
    }
    BlitTextureRegion(Renderer.vram, {0, 0, 1024, 512}, Renderer.scaledTarget, {0, 0, 1024 * scale, 512 * scale}, 0);
    return true;
}

static void ReleaseScaledTarget(void)
{
    if (Renderer.scaledTarget) SDL_ReleaseGPUTexture(VideoPlatform.device, Renderer.scaledTarget);
    Renderer.scaledTarget = nullptr;
}

static void ApplyPendingInternalRes(int scale)
{
    Draw.scale = scale;
    if (Draw.areaEnd[0] >= Draw.areaStart[0] && Draw.areaEnd[1] >= Draw.areaStart[1])
        Draw_SetAreaEnd(Draw.areaEnd[0], Draw.areaEnd[1]);
    QUON_LOGI("internal resolution set to %dx (%dx%d)", scale, 1024 * scale, 512 * scale);
}

void AdjustInternalRes(void)
{
    if (!VideoPlatform.window || !VideoPlatform.ready) return;
    if (g_automatic) g_requested = AutomaticScale();
    if (g_requested == Draw.scale) return;
    int scale = std::min(g_requested, k_max_texture / 1024);
    if (scale != g_requested)
        QUON_LOGW("internal resolution %dx exceeds max texture size, fallback to internal resolution %dx", g_requested,
                  scale);
    if (scale == Draw.scale) return;
    // Flushed while the old scale and target still stand, since both are replaced below.
    Draw_FlushBuffer();
    ReleaseScaledTarget();
    // Scale 1 needs no target. When creation fails, leaving automatic mode keeps the next present
    // from trying the same size again.
    if (scale >= 2 && !CreateScaledVramTarget(scale)) {
        scale = g_requested = 1;
        g_automatic = false;
    }
    ApplyPendingInternalRes(scale);
}

void UpscaleVramRegion(int x, int y, int w, int h)
{
    int s = Draw.scale;
    if (w <= 0 || h <= 0 || s < 2 || !Renderer.scaledTarget) return;
    BlitTextureRegion(Renderer.vram, {x, y, w, h}, Renderer.scaledTarget, {x * s, y * s, w * s, h * s}, 0);
}
