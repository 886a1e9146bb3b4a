// A whole play screen drawn on the synthetic ROM set through the real renderer:
// field, falling piece, ghost, next piece, panel, level counter and text. Its
// picture is written to the tests' output folder; the checks read the panel's
// sprites back against the ROM font they come from.
#include "game/play/play_seams.h"
#include "game/play/player.h"
#include "game/present/field.h"
#include "game/present/fonts.h"
#include "game/present/numbers.h"
#include "game/present/panels.h"
#include "game/present/text.h"
#include "game/present/view.h"
#include "tests/present/render_fixture.h"

#include <cstring>

static void set_up_player()
{
    set_up_field({"IIIIJSSOOT", "LLLJTJJSS.", "LZZTTTJOO.", "ZZ.IIIIOO."});
    PlayerRecord &p = PlayerRecords[0];
    p.flags = PF_IN_GAME | PF_SHOW_SHADOW;
    p.active_piece = KIND_T;
    p.next_piece = KIND_L;
    p.x = 5;
    p.y = 14u << 16;
    p.rotation = 2;
    p.lock_counter = 30;
    p.level = 123;
    p.sections = 1;
    p.grade = 5;
    p.score = 12345;
    p.next_grade_score = 20000;
    p.play_time = 3723;
    p.lines = 17;
    FieldShade[0] = 60;
}

class PlayScreen : public PresentRenderTest {
  protected:
    void SetUp() override
    {
        PresentRenderTest::SetUp();
        prepare_play_screen();
        set_up_player();
    }
};

// The picture a sprite of font 0 makes through a colour row of its table.
static void expect_font_sprite(const std::vector<uint16_t> &screen, const SpriteRecord &s)
{
    int x = int16_t(s.xy), y = int16_t(s.xy >> 16), u = s.uv_clut & 0xFF, v = (s.uv_clut >> 8) & 0xFF;
    int w = s.wh & 0xFFFF, h = s.wh >> 16, clut = s.uv_clut >> 16;
    std::vector<uint16_t> page = read_vram(FontPlaces[0].image_x, v, 64, h);
    std::vector<uint16_t> colours = read_vram(16 * (clut & 63), clut >> 6, 16, 1);
    int drawn = 0;
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++) {
            int texel = (page[j * 64 + (u + i) / 4] >> (4 * ((u + i) % 4))) & 15;
            uint16_t want = colours[texel] & 0x7FFF;
            if (!colours[texel]) continue;
            drawn++;
            ASSERT_EQ(screen[(y + j) * 320 + x + i] & 0x7FFF, want) << "sprite at " << x << "," << y;
        }
    EXPECT_GT(drawn, 0) << "sprite at " << x << "," << y;
}

TEST_F(PlayScreen, AWholePlayScreenOnTheSyntheticSet)
{
    draw_field();
    draw_player_panel(0);
    draw_grade_panel(0);
    draw_level_counter(0);
    draw_text(8, 8, "PLAYER 1", 1);
    draw_text(8, 224, "STAKKO", 0);
    std::vector<SpriteRecord> digits(Digits.small[0], Digits.small[0] + Digits.small_count[0]);
    flush_text();
    flush_number_sprites();
    draw_frame();
    std::vector<uint16_t> screen = read_vram(0, 0, 320, 240);
    // The grade mark of grade 5, the level label and every small digit of the panel.
    expect_font_sprite(screen, Panel.sprite[0][0][2]);
    expect_font_sprite(screen, Panel.sprite[0][0][7]);
    EXPECT_EQ(digits.size(), 5u + 5u + 3u + 3u);
    for (const SpriteRecord &d : digits) expect_font_sprite(screen, d);
    EXPECT_FALSE(write_vram_png("play_screen.png", 0, 0, 320, 240, 2).empty());
}
