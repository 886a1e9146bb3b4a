// Fades drawn through the real renderer: each frame's overlay subtracts its grey
// from the picture under it.
#include "game/present/fade.h"
#include "port/model_render.h"
#include "quon/libgpu/libgpu.h"
#include "tests/present/render_fixture.h"

#include <algorithm>

class FadeRender : public PresentRenderTest {
  protected:
    void SetUp() override
    {
        PresentRenderTest::SetUp();
        stop_fade();
        Fade.done = 0;
    }
    // One frame over a picture of (248, 200, 120): the colour a pixel ends with.
    static uint16_t frame()
    {
        PortClearOTagHook(current_display_buffer->ot, DISPLAY_OT_ENTRIES);
        run_fade();
        PutDrawEnv(&current_display_buffer->draw);
        RECT screen = {0, 0, 320, 240};
        ClearImage(&screen, 248, 200, 120);
        DrawOTag(&current_display_buffer->ot[DISPLAY_OT_ENTRIES - 1]);
        DrawSync(0);
        std::vector<uint16_t> p = read_vram(0, 0, 320, 240);
        for (uint16_t c : p) EXPECT_EQ(c & 0x7FFF, p[0] & 0x7FFF) << "the overlay covers the whole screen";
        return p[0] & 0x7FFF;
    }
};

// The picture less a grey, each 5-bit component held at 0.
static uint16_t darkened(int grey)
{
    int g = grey >> 3;
    return uint16_t(std::max(31 - g, 0) | std::max(25 - g, 0) << 5 | std::max(15 - g, 0) << 10);
}

TEST_F(FadeRender, ADarkeningTakesItsGreyOffThePictureFrameByFrame)
{
    start_fade(FADE_DARKEN, 0, 3);
    for (int grey : {0, 85, 170, 255}) EXPECT_EQ(frame(), darkened(grey)) << grey;
    EXPECT_EQ(frame(), 0);
    EXPECT_EQ(frame(), 0);
}

TEST_F(FadeRender, AnUndarkeningGivesThePictureBackFrameByFrame)
{
    start_fade(FADE_UNDARKEN, 0, 20);
    for (int i = 0; i <= 20; i++) {
        int grey = int((0xFF0000u - uint32_t(i) * 0xCC000u) >> 16);
        EXPECT_EQ(frame(), darkened(grey)) << "frame " << i;
    }
    EXPECT_EQ(frame(), darkened(0));
    EXPECT_EQ(Fade.active, 1);
    EXPECT_EQ(frame(), darkened(0));
    EXPECT_EQ(Fade.active, 0);
}
