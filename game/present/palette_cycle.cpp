/*
 * Changes colours in video memory a step at a time by uploading small rectangles. The pulse is an
 * endless task that yields before each write. The fades live in a slot table: starting one claims
 * a slot whose frames_left is 0 and works out the step of each colour, and stepping adds those
 * steps, uploads the row and counts down until the slot is free again. Stopping a fade just frees
 * its slot, so the colours last uploaded stay.
 */
#include "game/present/palette_cycle.h"

#include "game/present/view.h"
#include "port/sched.h"
#include "quon/libgpu/libgpu.h"

#include <cstring>

// The pulse level has 8 fraction bits: 7936 is 31 x 256. After 28 steps it is 292, still written
// as 1; the next value, 19, is below 256 and restarts the pulse.
constexpr int PULSE_START = 7936, PULSE_STEP = 273;

static uint16_t console_colour(int r, int g, int b)
{
    return static_cast<uint16_t>(r | g << 5 | b << 10);
}

// The upload's rectangle lives in the view work area's shared scratch.
static void put_entry(int x, int y, uint16_t colour)
{
    RECT *r = reinterpret_cast<RECT *>(view_work_area()->scratch);
    *r = {static_cast<int16_t>(x), static_cast<int16_t>(y), 1, 1};
    LoadImage(r, &colour);
}

static void write_pulse(int v)
{
    const uint16_t red = console_colour(31, v, v), blue = console_colour(v, v, 31), green = console_colour(v, 31, v);
    const uint16_t rows[6] = {red, blue, green, red, blue, green};
    for (int index = 1; index <= 10; index++)
        for (int row = 0; row < 6; row++) put_entry(16 * index + 5, 504 + row, rows[row]);
}

void palette_cycle_task(uint64_t, uint64_t, uint64_t, uint64_t)
{
    int a = PULSE_START;
    for (;;) {
        PortSchedYield();
        write_pulse(a >> 8);
        a -= PULSE_STEP;
        if (a < 256) a = PULSE_START;
    }
}

// A non-zero frames_left marks the slot as taken. Levels and steps carry 10 fraction bits, and
// mask holds the top bit of each target colour.
struct ClutFade {
    RECT row;
    uint16_t colours[16];
    uint16_t mask;
    int32_t level[16][3];
    int16_t step[16][3];
    int16_t count;
    int16_t frames_left;
};

static ClutFade g_fades[CLUT_FADE_SLOTS];

static int component(uint16_t colour, int c)
{
    return (colour >> (5 * c)) & 31;
}

uint16_t start_clut_fade(uint16_t clut, int x_offset, const uint16_t *source, const uint16_t *target, int count,
                         int frames)
{
    if (frames <= 0 || count <= 0) return CLUT_FADE_NONE;
    for (int s = 0; s < CLUT_FADE_SLOTS; s++) {
        ClutFade &f = g_fades[s];
        if (f.frames_left) continue;
        memset(&f, 0, sizeof f);
        f.count = static_cast<int16_t>(count < 16 ? count : 16);
        // A colour-table word holds x / 16 in its low six bits and y above them: 0x43E gives x 16
        // x 62 = 992 and y 16.
        f.row = {static_cast<int16_t>(16 * (clut & 63) + x_offset), static_cast<int16_t>(clut >> 6), f.count, 1};
        for (int i = 0; i < f.count; i++) {
            if (target[i] & 0x8000) f.mask = static_cast<uint16_t>(f.mask | 1 << i);
            // A colour that starts or ends transparent stays so.
            if (!source[i] || !target[i]) continue;
            // Going from 10 to 20 in 20 frames takes a step of 10240 / 20 = 512, so the shown
            // value rises by one every second frame. The largest step, 31 x 1024 = 31744, still
            // fits 16 bits.
            for (int c = 0; c < 3; c++) {
                f.level[i][c] = component(source[i], c) << 10;
                f.step[i][c] =
                    static_cast<int16_t>(((component(target[i], c) - component(source[i], c)) << 10) / frames);
            }
        }
        f.frames_left = static_cast<int16_t>(frames);
        return static_cast<uint16_t>(s);
    }
    return CLUT_FADE_NONE;
}

void step_clut_fades(void)
{
    for (ClutFade &f : g_fades) {
        if (f.frames_left <= 0) continue;
        for (int i = 0; i < f.count; i++) {
            for (int c = 0; c < 3; c++) f.level[i][c] += f.step[i][c];
            uint16_t colour = console_colour(f.level[i][0] >> 10, f.level[i][1] >> 10, f.level[i][2] >> 10);
            f.colours[i] = static_cast<uint16_t>(colour | ((f.mask >> i & 1) ? 0x8000 : 0));
        }
        LoadImage(&f.row, f.colours);
        f.frames_left--;
    }
}

// CLUT_FADE_NONE lies outside the table too, so passing it on here ends all fades.
void stop_clut_fade(int slot)
{
    for (int s = 0; s < CLUT_FADE_SLOTS; s++)
        if (slot == s || slot < 0 || slot >= CLUT_FADE_SLOTS) g_fades[s].frames_left = 0;
}
