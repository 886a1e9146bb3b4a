/*
 * Turns a display environment into display command words and sends them through the jump table.
 * PutDispEnv compares the environment with the copy in GpuLibrary, sends the range and mode words
 * that differ, then stores the new values for the next comparison. SetDispMask spoils that copy
 * when it blanks the screen, and ReadDisplayEnvironment reads it back.
 */
#include "quon/libgpu/driver.h"
#include "quon/libgpu/libgpu.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

static bool SameRect(const RECT &a, const RECT &b)
{
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

// Takes the four bytes from isinter on as one value, so several flags can be compared and stored
// together.
static uint32_t FlagWord(const DisplayEnvironment *env)
{
    uint32_t word;
    memcpy(&word, &env->isinter, sizeof word);
    return word;
}

// Also writes the standard into the caller's environment, in pad0.
static bool ReadStandard(DisplayEnvironment *env)
{
    env->pad0 = static_cast<uint8_t>(GpuKernel.getVideoStandard());
    return env->pad0 == 1;
}

// The start is held within 500 to 3290 and the end at least 80 past it. With x 0 and w 256 the
// range is 608 to 3168, giving 0x06C60260; a width of 0 counts as 256.
static uint32_t HorizontalRange(const RECT &screen)
{
    int x1 = screen.x < -10 ? 500 : std::min(608 + 10 * screen.x, 3290);
    int raw = 608 + 10 * screen.x + (screen.w != 0 ? 10 * screen.w : 2560);
    int x2 = raw < x1 + 80 ? x1 + 80 : std::min(raw, 3290);
    return 0x06000000u | (x1 & 0xFFE) | (x2 & 0xFFF) << 12;
}

// With y 0 and h 240 the lines are 16 to 256 for NTSC (0x07040010) and 19 to 259 for PAL
// (0x07040C13). A height of 0 counts as 240.
static uint32_t VerticalRange(const RECT &screen, bool pal)
{
    int raw1 = screen.y + (pal ? 3 : 0) + 16;
    int y1 = raw1 < 16 ? 16 : std::min(raw1, pal ? 310 : 256);
    int raw2 = raw1 + (screen.h != 0 ? screen.h : 240);
    int y2 = raw2 < y1 + 2 ? y1 + 2 : std::min(raw2, pal ? 312 : 258);
    return 0x07000000u | y1 | y2 << 10;
}

// Each limit lies between two display widths: 256 gives 0x00, 320 gives 0x01, 368 gives 0x40, 512
// gives 0x02 and 640 gives 0x03.
static uint32_t WidthCode(int w)
{
    if (w <= 280) return 0x00;
    if (w <= 352) return 0x01;
    if (w <= 400) return 0x40;
    if (w <= 560) return 0x02;
    return 0x03;
}

static uint32_t DisplayMode(const DisplayEnvironment *env, bool pal)
{
    uint32_t word = 0x08000000u | (pal ? 0x08 : 0) | (env->isrgb24 ? 0x10 : 0) | (env->isinter ? 0x20 : 0) |
                    (GpuLibrary.reverse ? 0x80 : 0) | WidthCode(env->disp.w);
    // A picture too tall for one field also gets the interlace bit, whatever isinter says: 640 by
    // 480 in NTSC with no flags gives 0x08000027.
    return word | (env->disp.h > (pal ? 288 : 256) ? 0x24 : 0);
}

// Only what changed since the last call is sent, the start always.
DisplayEnvironment *PutDispEnv(DisplayEnvironment *env)
{
    jtb.displayCommand(0x05000000u | (env->disp.x & 0x3FF) | (env->disp.y & 0x3FF) << 10);
    if (!SameRect(env->screen, GpuLibrary.screen)) {
        bool pal = ReadStandard(env);
        jtb.displayCommand(HorizontalRange(env->screen));
        jtb.displayCommand(VerticalRange(env->screen, pal));
    }
    if (FlagWord(env) != GpuLibrary.dispFlags || !SameRect(env->disp, GpuLibrary.disp)) {
        bool pal = ReadStandard(env);
        jtb.displayCommand(DisplayMode(env, pal));
    }
    GpuLibrary.disp = env->disp;
    GpuLibrary.screen = env->screen;
    // Read again here because ReadStandard may have written to the environment since the
    // comparison.
    GpuLibrary.dispFlags = FlagWord(env);
    return env;
}

void SetDispMask(int on)
{
    GPU_TRACE("SetDispMask(%d)...\n", on);
    if (on) {
        jtb.displayCommand(0x03000000u);
        return;
    }
    // All ones: the next PutDispEnv sends everything again.
    uint8_t *state = reinterpret_cast<uint8_t *>(&GpuLibrary);
    memset(state + offsetof(GpuLibraryState, disp), 0xFF,
           offsetof(GpuLibraryState, padding) - offsetof(GpuLibraryState, disp));
    jtb.displayCommand(0x03000001u);
}

// After SetDispMask(0) or a full ResetGraph, and until the next PutDispEnv, the rectangles and
// flags come back as all ones.
DisplayEnvironment *ReadDisplayEnvironment(DisplayEnvironment *env)
{
    env->disp = GpuLibrary.disp;
    env->screen = GpuLibrary.screen;
    memcpy(&env->isinter, &GpuLibrary.dispFlags, sizeof GpuLibrary.dispFlags);
    return env;
}

int DisplayStartX(const RECT *rect)
{
    return rect->x;
}
