// The stage background behind a field, cleared cells flying off it and the
// staff roll, drawn on the synthetic set through the real renderer; each
// picture is written to the tests' output folder and read back.
#include "game/effects/effect_pool.h"
#include "game/effects/effect_seams.h"
#include "game/ending/ending.h"
#include "game/play/play_clear.h"
#include "game/play/play_seams.h"
#include "game/play/player.h"
#include "game/present/field.h"
#include "game/present/fonts.h"
#include "game/present/numbers.h"
#include "game/present/panels.h"
#include "game/present/text.h"
#include "game/present/view.h"
#include "game/stage/background.h"
#include "tests/fixtures/romset.h"
#include "tests/present/render_fixture.h"

#include <cstring>

// Draws whole play screens through the renderer and compares the pixels read back from video
// memory with colours worked out here from the source data. The fixture sets up the play screen
// and an empty effect pool; play_frame then builds one frame's packets and show draws the frame
// built last. Frames can therefore be stepped without drawing, and show must follow the frame that
// is to be looked at. The finished picture lies at row 240 when current_display_index is set, else
// at row 0. Colours are compared as five bits a channel with red lowest: (255, 176, 64) becomes
// 31, 22, 8, or 0x22DF.
static uint16_t colour5(int r, int g, int b)
{
    return uint16_t((r >> 3) | (g >> 3) << 5 | (b >> 3) << 10);
}

// The picture a stage background's file holds, as console colours.
static std::vector<uint16_t> stage_colours(const std::string &name)
{
    for (const RomSetFile &f : RomSetFiles()) {
        if (f.name != name) continue;
        const uint8_t *d = f.data.data();
        uint32_t clut_length;
        // A TIM file has 8 bytes of header, then a colour table block and a pixel block, each
        // opening with 12 bytes of length and rectangle. The block length counts those 12 bytes,
        // so the pixels begin at 8 + clut_length + 12.
        memcpy(&clut_length, d + 8, 4);
        const uint16_t *clut = reinterpret_cast<const uint16_t *>(d + 8 + 12);
        const uint8_t *pixels = d + 8 + clut_length + 12;
        std::vector<uint16_t> out(320 * 240);
        // The top bit is no part of the colour, so it is masked off here and in the pixels read
        // back.
        for (size_t i = 0; i < out.size(); i++) out[i] = clut[pixels[i]] & 0x7FFF;
        return out;
    }
    ADD_FAILURE() << name << " is not in the set";
    return {};
}

class EffectsRender : public PresentRenderTest {
  protected:
    // The buttons held, read through PlayWords.input_history; a test presses by assigning to it.
    uint32_t held = 0;
    void SetUp() override
    {
        PresentRenderTest::SetUp();
        prepare_play_screen();
        aim_effect_seams();
        PlayWords.input_history = &held;
        clear_effect_pool();
        FieldShade[0] = 60;
    }
    // A frame of the play screen in the order the normal game builds it.
    static void play_frame(bool with_panel)
    {
        // The new frame has to be opened first, since the calls below add their packets to it.
        start_next_frame();
        run_objects();
        draw_field();
        if (with_panel) {
            draw_player_panel(0);
            draw_grade_panel(0);
            draw_level_counter(0);
        }
        draw_stage_background();
    }
    static void show()
    {
        // Text and number sprites are gathered during the frame, so they are flushed before the
        // frame is drawn.
        flush_text();
        flush_number_sprites();
        draw_frame();
    }
};

TEST_F(EffectsRender, AStageBackgroundFillsTheScreenBehindTheField)
{
    set_up_field({"IIIIJSSOOT", "LLLJTJJSS."});
    PlayerRecord &p = PlayerRecords[0];
    p.flags = PF_IN_GAME;
    p.level = 321;
    p.sections = 3;
    p.grade = 7;
    load_stage_background(3);
    play_frame(true);
    show();
    std::vector<uint16_t> screen = read_vram(0, current_display_index ? 240 : 0, 320, 240);
    std::vector<uint16_t> want = stage_colours("TIM/TBG03.TIM");
    // Left of the panel and right of the field nothing covers it, the two sprites' seam included.
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++) {
            // Columns 60 to 239 hold the panel and the field, so the comparison covers 60 columns
            // on the left and 80 on the right.
            if (x >= 60 && x < 240) continue;
            ASSERT_EQ(screen[size_t(y) * 320 + x] & 0x7FFF, want[size_t(y) * 320 + x]) << x << "," << y;
        }
    EXPECT_FALSE(write_vram_png("stage_background.png", 0, current_display_index ? 240 : 0, 320, 240, 2).empty());
}

TEST_F(EffectsRender, ClearedCellsFlyOffTheFieldAsCubes)
{
    // Two full rows of ten cells and a third with gaps: clearing must make 2 * 10 = 20 cubes and
    // none for the third row.
    set_up_field({"LLLLLLLLLL", "LLLLLLLLLL", "ZZ.IIIIOO."});
    PlayerRecord &p = PlayerRecords[0];
    p.flags = PF_IN_GAME;
    load_stage_background(1);
    play_frame(false);
    clear_full_rows(&p);
    int blocks = 0;
    for (const EffectObject &o : Effects.slot) blocks += o.live && o.kind == EFFECT_BLOCK_BREAK;
    EXPECT_EQ(blocks, 20);
    for (int f = 0; f < 12; f++) play_frame(false);
    show();
    int y0 = current_display_index ? 240 : 0;
    std::vector<uint16_t> with_cubes = read_vram(0, y0, 320, 240);
    EXPECT_FALSE(write_vram_png("clear_effect.png", 0, y0, 320, 240, 2).empty());

    // The second picture has the same field but no effects, so the pixels that differ are those
    // the cubes covered.
    clear_effect_pool();
    play_frame(false);
    show();
    std::vector<uint16_t> without = read_vram(0, current_display_index ? 240 : 0, 320, 240);
    // Orange cells: base (255, 176, 64); the faces are that colour times 1, 0.75, 0.85, 0.30, 0.40, 0.60.
    static const double k_shades[6] = {
        1, 393225 / 524288.0, 445655 / 524288.0, 157290 / 524288.0, 209720 / 524288.0, 314580 / 524288.0};
    std::vector<uint16_t> faces;
    // The product is cut to a whole number before the drop to five bits: at 0.75 the orange gives
    // (191, 132, 48), then 23, 16, 6. The six results differ, so a pixel below matches at most one
    // of them.
    for (double m : k_shades) faces.push_back(colour5(int(255 * m), int(176 * m), int(64 * m)));
    int changed = 0, face_coloured = 0;
    for (size_t i = 0; i < without.size(); i++) {
        if ((with_cubes[i] & 0x7FFF) == (without[i] & 0x7FFF)) continue;
        changed++;
        for (uint16_t c : faces) face_coloured += (with_cubes[i] & 0x7FFF) == c;
    }
    EXPECT_GT(changed, 400);
    EXPECT_GT(face_coloured, changed * 9 / 10);
}

TEST_F(EffectsRender, TheStaffRollShowsItsLinesInTheirColours)
{
    set_up_field({"IIIIJSSOOT"});
    PlayerRecord &p = PlayerRecords[0];
    p.grade = 18;
    p.flags = PF_IN_GAME | PF_FINISHED;
    load_stage_background(9);
    start_player_ending(&p);
    held = IN_START;
    // The first step only begins the roll; the other 79 scroll five pixels each with start held,
    // giving 79 * 5 = 395.
    for (int f = 0; f < 80; f++) {
        play_frame(false);
        run_player_ending(&p);
    }
    ASSERT_EQ(Endings[0].scroll, 395);
    show();
    int y0 = current_display_index ? 240 : 0;
    std::vector<uint16_t> screen = read_vram(0, y0, 320, 240);
    EXPECT_FALSE(write_vram_png("staff_roll.png", 0, y0, 320, 240, 2).empty());
    std::vector<uint16_t> page = read_vram(576, 0, 64, 112), clut = read_vram(576, 128, 16, 1);
    int below = 0, lines = 0, checked = 0;
    for (int i = 0; i < STAFF_LINES; i++) {
        const StaffRollRow &r = StaffRollTable[i];
        // A row's gap counts for itself and for the rows below it, so it is added before any row
        // is skipped.
        below += r.gap;
        int y = 200 + 8 * i + below - Endings[0].scroll;
        if (y < 56 || y + 8 > 180) continue;
        lines++;
        for (int j = 0; j < 8; j++)
            for (int k = 0; k < 80; k++) {
                // Four texels share one 16-bit word, the leftmost in the lowest four bits: u = 162
                // is word 40, shifted by 8. Texel 0 is not drawn.
                int u = r.u + k, texel = (page[(r.v + j) * 64 + u / 4] >> (4 * (u % 4))) & 15;
                if (!texel) continue;
                uint16_t t = clut[texel], got = screen[size_t(y + j) * 320 + 120 + k];
                const int tint[3] = {r.r, r.g, r.b};
                for (int ch = 0; ch < 3; ch++) {
                    // A tint of 128 leaves a colour as it is: five bits times 8 and over 128 is
                    // the shift by 4. Texel 31 with tint 112 gives 217, then 27; larger products
                    // stop at 255.
                    int t5 = (t >> (5 * ch)) & 31, want = std::min((t5 * tint[ch]) >> 4, 255) >> 3;
                    ASSERT_NEAR((got >> (5 * ch)) & 31, want, 1) << "line " << i << " at " << k << "," << j;
                }
                checked++;
            }
    }
    // These floors keep the test from passing when the loops found nothing to compare.
    EXPECT_GE(lines, 6);
    EXPECT_GT(checked, 500);
}
