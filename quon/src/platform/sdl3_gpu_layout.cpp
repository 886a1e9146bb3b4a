/*
 * Works out where the picture goes, in whole pixels. ComputeOutputLayout takes the output and
 * display sizes, sets the display inside a canvas when an output resolution is given, and centres
 * the result; MapLayoutToOutput then carries that rectangle over to the real swapchain. FitAspect
 * serves the frames drawn without a canvas. The inputs come from VideoPlatform and VideoDisplay,
 * so a layout holds only until one of them changes.
 */
#include "platform/sdl3_gpu_display.h"
#include "platform/sdl3_gpu_platform.h"

#include <algorithm>

// One side is kept and the other shrinks: 4:3 in 1920 x 1080 keeps the height, and the width
// becomes 1440 with x at 240.
FitRect FitAspect(double aspect, int w, int h)
{
    if (w <= 0 || h <= 0 || aspect <= 0) return {0, 0, w, h};
    int fw = w, fh = h;
    if (aspect < (double)w / (double)h)
        fw = (int)(h * aspect + 0.5);
    else
        fh = (int)(w / aspect + 0.5);
    return {(w - fw) / 2, (h - fh) / 2, fw, fh};
}

double PresentAspect(void)
{
    if (VideoPlatform.viewer) return 2.0;
    const DisplayRegisters &d = VideoDisplay;
    if (VideoPlatform.aspectMode == 1)
        return d.displaySize[1] > 0 ? (double)d.displaySize[0] / d.displaySize[1] : 4.0 / 3.0;
    return d.rangeWidth / 256.0 * 4.0 / 3.0;
}

// A fixed output size wins over the window's pixels. With neither, 0 x 0 makes PlacePicture return
// the picture at its own size.
static void OutputSize(int *w, int *h)
{
    const VideoPlatformState &p = VideoPlatform;
    if (p.outputSize[0] > 0 && p.outputSize[1] > 0) {
        *w = p.outputSize[0];
        *h = p.outputSize[1];
    } else if (p.window && p.windowPixels[0] > 0 && p.windowPixels[1] > 0) {
        *w = p.windowPixels[0];
        *h = p.windowPixels[1];
    } else {
        *w = *h = 0;
    }
}

// An integer multiple of the picture when one fits, else the picture scaled down to fit; centred.
// Products in 64 bits: sizes from the environment may be large.
static FitRect PlacePicture(int width, int height, int ow, int oh)
{
    if (ow <= 0 || oh <= 0 || width <= 0 || height <= 0) return {0, 0, width, height};
    int m = std::min(ow / width, oh / height);
    int64_t w, h;
    if (m > 0) {
        w = (int64_t)width * m;
        h = (int64_t)height * m;
    } else if ((int64_t)height * ow > (int64_t)width * oh) {
        w = (int64_t)width * oh / height;
        h = oh;
    } else {
        w = ow;
        h = (int64_t)height * ow / width;
    }
    return {(int)((ow - w) / 2), (int)((oh - h) / 2), (int)w, (int)h};
}

static void CanvasLayout(OutputLayout &l, int lw, int lh, int *u, int *r)
{
    int rw = VideoPlatform.outputResolution[0], rh = VideoPlatform.outputResolution[1];
    int range = VideoDisplay.rangeWidth > 0 ? VideoDisplay.rangeWidth : 256;
    // The display's width at 4:3 for a range of 256, rounded: 240 lines give 61536 / 192 = 320.
    int v = VideoPlatform.aspectMode == 1 ? lw : std::max(1, (range * lh + 96) / 192);
    int s = std::max(1, std::min(rh / lh, rw / v));
    l.canvasMode = 1;
    // A 320 x 240 display at 1920 x 1080 has s = 4, so the canvas is 480 x 272: the 270 lines are
    // rounded up to a multiple of 8.
    l.canvasW = std::clamp((int)(((int64_t)lw * rw / ((int64_t)v * s) + 7) & ~7), 1, 1024);
    l.canvasH = std::clamp(((rh / s) + 7) & ~7, 1, 512);
    *u = (int)(((int64_t)v * s * l.canvasW + lw / 2) / lw);
    *r = s * l.canvasH;
    l.displayX1 = VideoPlatform.centering & 1 ? 0 : (l.canvasW - lw) / 2;
    l.displayY1 = VideoPlatform.centering & 2 ? 0 : (l.canvasH - lh) / 2;
    l.displayX2 = l.displayX1 + lw;
    l.displayY2 = l.displayY1 + lh;
}

OutputLayout ComputeOutputLayout(void)
{
    OutputLayout l = {};
    int ow, oh;
    OutputSize(&ow, &oh);
    // At least 1 each, because the sizes are divisors further on.
    int lw = std::max(1, VideoDisplay.layoutSize[0]), lh = std::max(1, VideoDisplay.layoutSize[1]);
    l.displayW = lw;
    l.displayH = lh;
    int width = lw, height = lh;
    if (VideoPlatform.outputResolution[0] > 0 && VideoPlatform.outputResolution[1] > 0) {
        CanvasLayout(l, lw, lh, &width, &height);
    } else {
        l.canvasW = lw;
        l.canvasH = lh;
        l.displayX2 = lw;
        l.displayY2 = lh;
    }
    FitRect out = PlacePicture(width, height, ow, oh);
    l.outputX1 = out.x;
    l.outputY1 = out.y;
    l.outputX2 = out.x + out.w;
    l.outputY2 = out.y + out.h;
    return l;
}

FitRect MapLayoutToOutput(const OutputLayout &layout, int sw, int sh)
{
    FitRect out = {layout.outputX1, layout.outputY1, layout.outputX2 - layout.outputX1,
                   layout.outputY2 - layout.outputY1};
    // Without a fixed output size the layout is already in window pixels. With 640 x 480 fixed and
    // a 1280 x 960 swapchain, each coordinate doubles.
    int c = VideoPlatform.outputSize[0], d = VideoPlatform.outputSize[1];
    if (c <= 0 || d <= 0 || sw <= 0 || sh <= 0) return out;
    FitRect place = PlacePicture(c, d, sw, sh);
    return {place.x + (int)((int64_t)out.x * place.w / c), place.y + (int)((int64_t)out.y * place.h / d),
            (int)((int64_t)out.w * place.w / c), (int)((int64_t)out.h * place.h / d)};
}

void RefreshWindowPixels(void)
{
    if (!VideoPlatform.window) return;
    SDL_GetWindowSizeInPixels(VideoPlatform.window, &VideoPlatform.windowPixels[0], &VideoPlatform.windowPixels[1]);
}

void SetWindowPixelSize(int w, int h)
{
    // SDL takes the size in window coordinates: at density 2, 1280 x 960 pixels are set as 640 x
    // 480. SDL reports 0 on failure, which is read as 1.
    float density = SDL_GetWindowPixelDensity(VideoPlatform.window);
    if (!(density > 0)) density = 1;
    SDL_SetWindowSize(VideoPlatform.window, (int)(w / density + 0.5f), (int)(h / density + 0.5f));
}
