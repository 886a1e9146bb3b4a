// A line printed from the synthetic ROM set's BIOS font through the real renderer of
// video memory, read back pixel for pixel.
#include "platform/sdl3_video.h"
#include "port/kanji.h"
#include "quon/kernel/kernel.h"
#include "quon/kernel/vsync.h"
#include "quon/libgpu/libgpu.h"
#include "sdklib/environment.h"
#include "sdklib/kanji_glyph.h"
#include "tests/fixtures/romset_parts.h"
#include "tests/support/xvfb.h"

#include <gtest/gtest.h>

#include <vector>

constexpr int BOX_X = 16, BOX_Y = 16, BOX_W = 288, BOX_H = 48;
// Colours only: the mask bit a draw leaves is the renderer's business.
constexpr uint16_t GREY = 0x4210, WHITE = 0x7FFF, COLOUR = 0x7FFF;

struct Placed {
    uint32_t code;
    int x, y;
};

static bool font_bit(uint32_t code, int column, int row)
{
    const uint8_t *glyph = reinterpret_cast<const uint8_t *>(KanjiGlyphAddress(code));
    uint16_t bits = static_cast<uint16_t>(glyph[2 * row] << 8 | glyph[2 * row + 1]);
    return bits >> (15 - column) & 1;
}

TEST(KanjiRender, APrintedLineShowsItsGlyphsOverTheBlackBox)
{
    ASSERT_GE(TestXvfbStart(), 0);
    static const GpuKernelHooks hooks = {ResetInterrupts, SetDmaChannelCallback, GetVideoStandard};
    Quon_GpuSetKernelHooks(&hooks);
    Quon_VideoInstall();
    ResetGraph(0);
    RECT all = {0, 0, 1024, 512};
    ClearImage(&all, 0x80, 0x80, 0x80);
    DrawEnvironment env;
    PutDrawEnv(InitDrawEnvironment(&env, 0, 0, 320, 240));
    std::vector<uint8_t> bios = romset_bios();
    PortKanjiSetFont(bios.data());

    ASSERT_EQ(PortKanjiOpen(BOX_X, BOX_Y, BOX_W, BOX_H, 704, 0, 768, 256, 1, 64), 0u);
    PortKanjiPrint(0, "SKV %d\n~pStakko", 2);
    ASSERT_NE(PortKanjiFlush(0), nullptr);
    DrawSync(0);

    // Full-width S, K, V at 16 pixels each, a space, the digit; then in proportional
    // mode the capital keeps 16 pixels and each lower-case letter takes 12.
    const Placed glyphs[] = {{0x8272, 16, 16}, {0x826A, 32, 16}, {0x8275, 48, 16}, {0x8251, 80, 16}, {0x8272, 16, 32},
                             {0x8294, 32, 32}, {0x8281, 44, 32}, {0x828B, 56, 32}, {0x828B, 68, 32}, {0x828F, 80, 32}};
    std::vector<uint16_t> want(320 * 240, GREY);
    for (int y = BOX_Y; y < BOX_Y + BOX_H; y++)
        for (int x = BOX_X; x < BOX_X + BOX_W; x++) want[y * 320 + x] = 0;
    // A quad's right column and bottom row are not drawn; the glyph's 15 x 15 pixels are.
    for (const Placed &g : glyphs)
        for (int row = 0; row < 15; row++)
            for (int column = 0; column < 15; column++)
                if (font_bit(g.code, column, row)) want[(g.y + row) * 320 + g.x + column] = WHITE;

    RECT shown = {0, 0, 320, 240};
    std::vector<uint16_t> got(320 * 240, 0xDEAD);
    StoreImage(&shown, got.data());
    DrawSync(0);
    int white = 0;
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++) {
            ASSERT_EQ(got[y * 320 + x] & COLOUR, want[y * 320 + x]) << x << "," << y;
            white += (got[y * 320 + x] & COLOUR) == WHITE;
        }
    EXPECT_GT(white, 200) << "the glyphs are visible";
    Quon_VideoClose();
}
