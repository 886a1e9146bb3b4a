// A field with known cells and a falling piece drawn through the real renderer:
// each block lands where the camera puts it, in its kind's colour.
#include "game/play/play_seams.h"
#include "game/play/player.h"
#include "game/present/field.h"
#include "game/present/view.h"
#include "quon/libgpu/libgpu.h"
#include "tests/present/render_fixture.h"

#include <cmath>
#include <cstring>

// A block page whose squares are all texel 1, and colour tables whose entry 1
// is a colour of their own.
static uint16_t table_colour(int index)
{
    return uint16_t((index * 3) % 32 | (31 - index) << 5 | 16 << 10);
}

static void upload_block_texture()
{
    std::vector<uint16_t> page(64 * 64, 0x1111);
    RECT r = {320, 0, 64, 64};
    LoadImage(&r, page.data());
    std::vector<uint16_t> tables(16 * 16, 0);
    for (int index = 0; index < 16; index++) tables[16 * index + 1] = table_colour(index);
    RECT t = {0, 504, 256, 1};
    LoadImage(&t, tables.data());
    DrawSync(0);
}

// Where the default camera puts a world point: 330 lines over 40 degrees,
// the eye 570 in front of the field's middle.
static void screen_of(double x, double y, double z, double *sx, double *sy)
{
    double depth = 570 - z;
    *sx = 160 + x * 330 / depth;
    *sy = 120 + (154 - y) * 330 / depth;
}

// A modulated texel: the colour scaled by grey / 128, on 5 bits.
static uint16_t lit(uint16_t c, int grey)
{
    auto scale = [grey](int v) { return std::min(255, (v * 8 * grey) >> 7) >> 3; };
    return uint16_t(scale(c & 31) | scale((c >> 5) & 31) << 5 | scale((c >> 10) & 31) << 10);
}

class FieldRender : public PresentRenderTest {
  protected:
    void SetUp() override
    {
        PresentRenderTest::SetUp();
        reset_play_seams();
        *PlayWords.game_flags = GF_PLAYING_P1;
        upload_block_texture();
        init_view_matrices();
        set_default_camera();
        memset(PlayerRecords, 0, sizeof PlayerRecords);
        init_field_packets();
        PlayerRecord &p = PlayerRecords[0];
        p.scale_x = p.scale_y = 100;
        p.opponent = &PlayerRecords[1];
        for (int c = 0; c < 12; c++) p.field.cell[0][c] = KIND_GREY;
        for (int r = 0; r < 22; r++) p.field.cell[r][0] = p.field.cell[r][11] = KIND_GREY;
        FieldShade[0] = 0;
    }

    // The front face of a box spanning x0..x1, y0..y1 at z shows `colour` well
    // inside its projected edges, and the background just outside them.
    static void expect_box(const std::vector<uint16_t> &screen, int x0, int x1, int y0, int y1, int z, uint16_t colour)
    {
        double left, top, right, bottom;
        screen_of(x0, y1, z, &left, &top);
        screen_of(x1, y0, z, &right, &bottom);
        SCOPED_TRACE(::testing::Message() << "box " << x0 << "," << y0 << " at " << left << "," << top);
        for (int y = int(std::ceil(top)) + 1; y < int(bottom) - 1; y++)
            for (int x = int(std::ceil(left)) + 1; x < int(right) - 1; x++)
                ASSERT_EQ(screen[y * 320 + x] & 0x7FFF, colour) << x << "," << y;
    }
};

TEST_F(FieldRender, CellsAndTheFallingPieceLandAtTheirScreenPlaces)
{
    PlayerRecord &p = PlayerRecords[0];
    p.field.cell[1][1] = KIND_I;
    p.field.cell[1][2] = KIND_S;
    p.field.cell[2][1] = KIND_L;
    p.field.cell[1][10] = KIND_T;
    p.flags = PF_IN_GAME;
    p.active_piece = KIND_O;
    p.next_piece = KIND_J;
    p.x = 5;
    p.y = 12u << 16;
    p.lock_counter = 30;
    draw_field();
    draw_frame();
    std::vector<uint16_t> screen = read_vram(0, 0, 320, 240);
    // Field cell (row r, column k): x 14k - 84 .. 14k - 70, y 14r .. 14r + 14, front at z 5, grey 70.
    expect_box(screen, -70, -56, 14, 28, 5, lit(table_colour(KIND_I), 70));
    expect_box(screen, -56, -42, 14, 28, 5, lit(table_colour(KIND_S), 70));
    expect_box(screen, -70, -56, 28, 42, 5, lit(table_colour(KIND_L), 70));
    expect_box(screen, 56, 70, 14, 28, 5, lit(table_colour(KIND_T), 70));
    // The O at column 5, row 12: box columns 1 and 2, rows 1 and 2; grey 160 at a lock counter of 30.
    expect_box(screen, 0, 14, 154, 168, 5, lit(table_colour(KIND_O), 160));
    expect_box(screen, 14, 28, 140, 154, 5, lit(table_colour(KIND_O), 160));
    // Empty cells show the background.
    double x, y;
    screen_of(-7, 77, 5, &x, &y);
    EXPECT_EQ(screen[int(y) * 320 + int(x)] & 0x7FFF, 0);
    write_vram_png("field.png", 0, 0, 320, 240, 2);
}
