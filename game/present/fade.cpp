#include "game/present/fade.h"

#include "game/present/display.h"

#include <cstring>

FadeState Fade;

enum : uint8_t { PHASE_START = 0, PHASE_RAMP = 1, PHASE_END = 2 };
// Texture-page words of the overlay's blend: background minus or plus the tile.
constexpr int PAGE_SUBTRACT = 64, PAGE_ADD = 32;
constexpr uint32_t RAMP_TOP = 0xFF0000u;
constexpr int FLASH_BAND = 64, FLASH_HOLD = 16;

int start_fade(int type, int parameter, int frames)
{
    if (Fade.active || type < 0 || type >= FADE_TYPES) return 1;
    Fade.active = 1;
    Fade.done = 0;
    Fade.type = static_cast<uint8_t>(type);
    Fade.parameter = static_cast<uint8_t>(parameter);
    Fade.frames = static_cast<int16_t>(frames);
    return 0;
}

void stop_fade(void)
{
    Fade.active = 0;
    Fade.type = Fade.parameter = Fade.phase = 0;
    Fade.frames = Fade.counter = 0;
}

static int this_buffer(void)
{
    return current_display_index & 1;
}

static void set_modes(int page)
{
    for (DrawModeRecord &m : Fade.mode) DrawModePacket(&m, 0, 1, page);
}

static void set_tile(TileRecord &t, int grey, bool semi)
{
    InitTile(&t);
    set_packet_colour(t.code, grey_word(grey));
    SetPacketSemiTransparent(&t, semi);
    t.xy = screen_xy(0, 0);
    t.wh = screen_xy(512, 240);
}

static void set_both_tiles(int grey, bool semi)
{
    for (TileRecord &t : Fade.tile) set_tile(t, grey, semi);
}

// The draw-mode packet is linked last, so it is drawn before the overlay.
static void link_overlay(void *overlay)
{
    int b = this_buffer();
    AddPrimitive(current_ot_entry(OT_FADE), overlay);
    AddPrimitive(current_ot_entry(OT_FADE), &Fade.mode[b]);
}

static void link_tile(void)
{
    link_overlay(&Fade.tile[this_buffer()]);
}

static void end_ramp(void)
{
    Fade.done = 1;
    Fade.phase = PHASE_END;
}

static void set_level(void)
{
    Fade.level = static_cast<uint16_t>(Fade.accumulator >> 16);
}

// The first call of a ramp; false, with the ramp ended, when it has no frames.
static bool begin_ramp(int page)
{
    Fade.phase = PHASE_RAMP;
    set_modes(page);
    Fade.counter = 0;
    if (Fade.frames <= 0) {
        end_ramp();
        return false;
    }
    Fade.step = RAMP_TOP / static_cast<uint32_t>(Fade.frames);
    return true;
}

// One more frame of the ramp into this buffer's tile; false, with the ramp
// ended, once all its frames have run.
static bool next_ramp_frame(uint32_t delta)
{
    int n = Fade.counter++;
    if (n >= Fade.frames) {
        end_ramp();
        return false;
    }
    Fade.accumulator += delta;
    set_level();
    set_packet_colour(Fade.tile[this_buffer()].code, grey_word(Fade.level));
    return true;
}

// Darkening and brightening ramp up from the remainder and end fully covered.
static void ramp_up(int page, int end_grey)
{
    if (Fade.phase == PHASE_START) {
        if (begin_ramp(page)) {
            Fade.accumulator = RAMP_TOP % static_cast<uint32_t>(Fade.frames);
            Fade.level = 0;
            set_both_tiles(Fade.level, true);
        } else {
            set_both_tiles(end_grey, false);
        }
    } else if (Fade.phase == PHASE_RAMP && !next_ramp_frame(Fade.step)) {
        set_both_tiles(end_grey, false);
    }
    link_tile();
}

// Undarkening and unbrightening ramp down to nothing and then remove the fade.
static void ramp_down(int page)
{
    if (Fade.phase == PHASE_END) {
        stop_fade();
    } else if (Fade.phase == PHASE_START) {
        if (!begin_ramp(page)) return;
        Fade.accumulator = RAMP_TOP - RAMP_TOP % static_cast<uint32_t>(Fade.frames);
        set_level();
        set_both_tiles(Fade.level, true);
        link_tile();
    } else if (next_ramp_frame(0u - Fade.step)) {
        link_tile();
    }
}

static void fade_darken(void)
{
    ramp_up(PAGE_SUBTRACT, 0);
}

static void fade_undarken(void)
{
    ramp_down(PAGE_SUBTRACT);
}

static void fade_brighten(void)
{
    ramp_up(PAGE_ADD, 255);
}

static void fade_unbrighten(void)
{
    ramp_down(PAGE_ADD);
}

static void fade_none(void) {}

// A band that lights up towards its lower edge, swept down the screen two
// lines a frame; the counter holds its top line and the level the calls left
// to hold it at the bottom.
static void place_band(GouraudQuadRecord &q, int top)
{
    InitGouraudQuad(&q);
    set_packet_colour(q.c0, grey_word(0));
    q.c1 = grey_word(0);
    q.c2 = q.c3 = grey_word(255);
    SetPacketSemiTransparent(&q, 1);
    q.xy0 = screen_xy(0, top);
    q.xy1 = screen_xy(512, top);
    q.xy2 = screen_xy(0, top + FLASH_BAND);
    q.xy3 = screen_xy(512, top + FLASH_BAND);
}

static void fade_flash(void)
{
    if (Fade.phase == PHASE_START) {
        Fade.phase = PHASE_RAMP;
        set_modes(PAGE_ADD);
        Fade.counter = -FLASH_BAND;
    } else if (Fade.phase == PHASE_RAMP) {
        Fade.counter = static_cast<int16_t>(Fade.counter + 2);
        if (Fade.counter >= 240) {
            Fade.done = 1;
            Fade.phase = PHASE_END;
            Fade.level = FLASH_HOLD;
        }
    } else if (--Fade.level == 0) {
        Fade.phase = PHASE_START;
    }
    place_band(Fade.band[this_buffer()], Fade.counter);
    link_overlay(&Fade.band[this_buffer()]);
}

static void (*const k_fade_handlers[FADE_TYPES])(void) = {
    fade_darken, fade_undarken, fade_brighten, fade_unbrighten, fade_none, fade_none, fade_flash,
};

void run_fade(void)
{
    if (!Fade.active || Fade.type >= FADE_TYPES) return;
    k_fade_handlers[Fade.type]();
}
