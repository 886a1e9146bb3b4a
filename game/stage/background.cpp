/*
 * Loads a 320x240 picture into video memory and draws it behind everything else as two sprites,
 * with the logo strips handled the same way. Loading goes through the shared RAM load buffer, then
 * an upload, then sprite setup from the slot and dimming held in Background. The draw functions
 * link the current buffer's packets and do nothing until an upload has succeeded.
 * update_background_fade recolours those sprites to change the picture by way of white and black.
 */
#include "game/stage/background.h"

#include "game/cabinet/rom_files.h"
#include "game/main/ram_layout.h"
#include "game/play/play_seams.h"
#include "game/present/display.h"
#include "game/present/fonts.h"
#include "port/board_memory.h"
#include "port/model_render.h"

#include <cstdio>
#include <cstring>

StageBackground Background;
uint8_t StageBackgroundIndex;
LogoSprites Logos;
BackgroundChange PreparedBackground;

// Both places of a picture, 192 video-memory words apart, so one can be loaded
// while the other is shown.
static FontPlace picture_place(int slot)
{
    return {int16_t(320 + 192 * slot), 256, 0, int16_t(482 + slot)};
}

static int this_buffer(void)
{
    return current_display_index & 1;
}

const char *background_name(int index)
{
    static const char *const k_names[10] = {"TIM/TBG00.TIM", "TIM/TBG01.TIM", "TIM/TBG02.TIM", "TIM/TBG03.TIM",
                                            "TIM/TBG04.TIM", "TIM/TBG05.TIM", "TIM/TBG06.TIM", "TIM/TBG07.TIM",
                                            "TIM/TBG08.TIM", "TIM/TBG09.TIM"};
    // An index outside 0..9 gives the nearest valid name.
    return k_names[index < 0 ? 0 : index > 9 ? 9 : index];
}

int upload_background_picture(const void *tim, uint32_t size)
{
    FontPlace place = picture_place(Background.slot & 1);
    int result = upload_tim_at(tim, size, &place);
    Background.shown = result == 0;
    return result;
}

// A picture that could not be read leaves the screen behind the fields black:
// the load buffer then holds no picture, and the slot may hold another's pixels.
static void load_picture(const char *name)
{
    int32_t size = load_present_file(name);
    // A failed read skips the upload, so a negative size is never converted to unsigned.
    if (size < 0 || upload_background_picture(ConsoleRamImage + RAM_LOAD_BUFFER, uint32_t(size))) Background.shown = 0;
}

int load_stage_background(int n)
{
    Background.slot = 0;
    Background.dimmed = 0;
    int index = 0;
    // -1 is tested first because it has every bit set, BACKGROUND_DIMMED included, and would
    // otherwise count as dimmed.
    if (n != -1) {
        if (n & BACKGROUND_DIMMED) {
            Background.dimmed = 1;
            // Taking the flag off leaves the index: 0x103 gives picture 3, dimmed.
            n -= BACKGROUND_DIMMED;
        }
        index = n < 0 ? 0 : n > 9 ? 9 : n;
    }
    StageBackgroundIndex = uint8_t(index);
    load_picture(background_name(index));
    // Comes after slot and dimmed are set, since the sprites take their texture page, palette and
    // grey from them.
    setup_background_sprites();
    return 1;
}

void setup_background_sprites(void)
{
    int slot = Background.slot & 1;
    // A palette word holds the line times 64: 482 * 64 = 0x7880, and the next slot's line adds 64.
    uint16_t clut = uint16_t(0x7880 + 64 * slot);
    for (int b = 0; b < 2; b++)
        for (int part = 0; part < 2; part++) {
            SpriteRecord &s = Background.sprite[b][part];
            InitSprite(&s);
            set_packet_colour(s.code, grey_word(Background.dimmed ? 96 : 128));
            s.xy = screen_xy(256 * part, 0);
            s.uv_clut = texel_word(0, 0, clut);
            // Texture coordinates are 8 bits, so one sprite spans at most 256 pixels; the
            // remaining 64 need a second sprite with its own texture page.
            s.wh = uint32_t(part ? 64 : 256) | 240u << 16;
            // At 8 bits a pixel, 256 pixels fill 128 video-memory words, so the right part starts
            // at 320 + 128 = 448.
            int page_x = (part ? 448 : 320) + 192 * slot;
            DrawModePacket(&Background.mode[b][part], 1, 0, MakeTexturePageWord(1, 1, page_x, 256));
        }
}

void draw_stage_background(void)
{
    if (!Background.shown) return;
    int b = this_buffer();
    for (int part = 0; part < 2; part++) {
        PortLinkPrimitive(current_ot_entry(OT_BACKGROUND), &Background.sprite[b][part]);
        // Linked after its sprite so that it is drawn first; each part needs its own page set just
        // before it.
        PortLinkPrimitive(current_ot_entry(OT_BACKGROUND), &Background.mode[b][part]);
    }
}

void draw_background_picture(void)
{
    draw_stage_background();
}

void prepare_background_change(int value, int index)
{
    BackgroundChange &c = PreparedBackground;
    c.value = value;
    c.index = index;
    c.buffer = ConsoleRamImage + RAM_LOAD_BUFFER;
    // The slot that is not in use. The index is stored as given, while the name comes from the
    // clamped one.
    c.slot = (Background.slot & 1) ^ 1;
    snprintf(c.name, sizeof c.name, "%s", background_name(index));
}

static int channel(const SpriteRecord &s, int i)
{
    // Channels 0, 1 and 2 are red, green and blue, from the lowest byte up; the top byte is the
    // command code.
    return int(s.code >> (8 * i)) & 0xFF;
}

// Adds `step` to every channel of this buffer's two sprites, held within 0..255.
static void step_greys(int step)
{
    for (SpriteRecord &s : Background.sprite[this_buffer()]) {
        int c[3];
        for (int i = 0; i < 3; i++) {
            int v = channel(s, i) + step;
            c[i] = v < 0 ? 0 : v > 255 ? 255 : v;
        }
        set_packet_colour(s.code, rgb_word(c[0], c[1], c[2]));
    }
}

static void set_all_greys(int grey)
{
    for (auto &buffer : Background.sprite)
        for (SpriteRecord &s : buffer) set_packet_colour(s.code, grey_word(grey));
}

static bool right_part_within(int low, int high)
{
    const SpriteRecord &s = Background.sprite[this_buffer()][1];
    for (int i = 0; i < 3; i++)
        if (channel(s, i) < low || channel(s, i) > high) return false;
    return true;
}

// Each call moves only the buffer being built, so each buffer's copy moves every second frame.
int update_background_fade(void)
{
    // Clearing the flag stops the change where it is and leaves the colours alone; setting it
    // again starts from state 0.
    if (!(*PlayWords.game_flags & 0x8)) {
        Background.running = 0;
        return 0;
    }
    if (!Background.running) {
        Background.state = 0;
        Background.running = 1;
    }
    // A reference, so the tests below see the colours after step_greys has changed them.
    const SpriteRecord &right = Background.sprite[this_buffer()][1];
    switch (Background.state) {
    case 0:
        // From grey 128, eight steps of 16 reach 255 and the picture is at its brightest.
        step_greys(16);
        if (channel(right, 0) == 255 && channel(right, 1) == 255 && channel(right, 2) > 238) Background.state = 1;
        break;
    case 1: {
        // Tested before the step: from 255, seven steps leave 31, and the eighth call finds it
        // dark and takes it to 0.
        bool dark = right_part_within(0, 32);
        step_greys(-32);
        if (!dark) break;
        Background.state = 2;
        load_stage_background(0);
        // Loading sets the sprites back to normal grey, so both buffers are blackened at once or
        // the new picture would flash.
        set_all_greys(0);
        break;
    }
    case 2:
        step_greys(32);
        // Four steps of 32 bring this buffer from 0 to 128.
        if (right_part_within(128, 255)) Background.state = 3;
        break;
    case 3:
        // Levels both buffers, as the other one may be a step behind.
        set_all_greys(128);
        Background.state = 4;
        break;
    // State 4 rests here: nothing changes, but the function still returns 1 until the flag is
    // cleared.
    default: break;
    }
    return Background.running;
}

static void setup_logo_sprites(void)
{
    // The two strips lie one above the other in one texture, the second starting at v 64, right
    // below the first one's 64 lines.
    static const int16_t k_y[2] = {88, 100}, k_h[2] = {64, 40}, k_v[2] = {0, 64};
    for (int b = 0; b < 2; b++)
        for (int logo = 0; logo < 2; logo++) {
            SpriteRecord &s = Logos.sprite[b][logo];
            InitSprite(&s);
            set_packet_colour(s.code, grey_word(128));
            s.xy = screen_xy(32, k_y[logo]);
            s.uv_clut = texel_word(0, k_v[logo], 0x7900);
            s.wh = 256u | uint32_t(k_h[logo]) << 16;
            DrawModePacket(&Logos.mode[b][logo], 1, 0, MakeTexturePageWord(1, 1, 704, 256));
        }
}

void load_logos(void)
{
    static const FontPlace k_place = {704, 256, 0, 484};
    int32_t size = load_rom_file(ConsoleRamImage + RAM_LOAD_BUFFER, "TIM/LOGOS.TIM");
    // A failed read or upload leaves the logos hidden; the sprites are set up either way.
    Logos.shown = size >= 0 && upload_tim_at(ConsoleRamImage + RAM_LOAD_BUFFER, uint32_t(size), &k_place) == 0;
    setup_logo_sprites();
}

void draw_logo(int logo)
{
    if (!Logos.shown) return;
    int b = this_buffer();
    PortLinkPrimitive(current_ot_entry(OT_BACKGROUND), &Logos.sprite[b][logo & 1]);
    PortLinkPrimitive(current_ot_entry(OT_BACKGROUND), &Logos.mode[b][logo & 1]);
}

void show_full_picture(void)
{
    // Slot and dimming stay as last set, so after a dimmed background this picture is dimmed too.
    // StageBackgroundIndex does not change.
    load_picture("TIM/Q.TIM");
    setup_background_sprites();
}
