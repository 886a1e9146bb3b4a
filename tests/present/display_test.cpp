// The display records at their fixed places, as the frame loop and the port's
// ordering-table hooks expect them.
#include "game/present/display.h"
#include "port/board_memory.h"
#include "quon/libgpu/libgpu.h"
#include "quon/libgte/gte.h"
#include "tests/present/ot_walk.h"
#include "tests/present/present_fixture.h"

#include <cstring>

// Expected contents of one display record; offset counts from the start of ConsoleRamImage, and
// dfe is the flag that allows drawing into the shown area.
struct BufferBytes {
    uint32_t offset;
    RECT clip, disp;
    int16_t ofs_x, ofs_y;
    uint8_t dfe;
};

static void expect_rect(const RECT &r, const RECT &want, const char *what)
{
    EXPECT_EQ(memcmp(&r, &want, sizeof r), 0) << what << ": (" << r.x << "," << r.y << "," << r.w << "," << r.h << ")";
}

static void expect_buffers(const BufferBytes (&want)[2])
{
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        const uint8_t *bytes = ConsoleRamImage + want[i].offset;
        const DisplayBufferRecord *b = reinterpret_cast<const DisplayBufferRecord *>(bytes);
        // Stops here if the record is not at its fixed address, since the checks below would then
        // read unrelated bytes.
        ASSERT_EQ(b, display_buffer(i));
        expect_rect(b->disp.disp, want[i].disp, "disp");
        expect_rect(b->draw.clip, want[i].clip, "clip");
        const RECT zero = {0, 0, 0, 0};
        expect_rect(b->disp.screen, zero, "screen");
        expect_rect(b->draw.tw, zero, "texture window");
        EXPECT_EQ(b->draw.ofs[0], want[i].ofs_x);
        EXPECT_EQ(b->draw.ofs[1], want[i].ofs_y);
        // An OR is 0 only if both flags are 0.
        EXPECT_EQ(b->disp.isinter | b->disp.isrgb24, 0);
        EXPECT_EQ(b->draw.tpage, 10);
        // Dithering, drawing into the shown area, a background cleared to black.
        const uint8_t *draw = bytes + 24;
        // Offsets within the drawing environment: clip takes 8 bytes, the offset 4, the texture
        // window 8 and the page 2, which puts the dither flag at 22. The draw flag, the clear flag
        // and the three colour bytes follow.
        EXPECT_EQ(draw[22], 1);
        EXPECT_EQ(draw[23], want[i].dfe);
        EXPECT_EQ(draw[24], 1);
        EXPECT_EQ(draw[25] | draw[26] | draw[27], 0);
    }
}

TEST_F(PresentTest, BuffersDrawWhereTheOtherIsShown)
{
    expect_buffers({{0x1E8000, {0, 0, 320, 240}, {0, 240, 320, 240}, 0, 0, 1},
                    {0x1EC260, {0, 240, 320, 240}, {0, 0, 320, 240}, 0, 240, 1}});
    EXPECT_EQ(current_display_index, 0);
    EXPECT_EQ(current_display_buffer, display_buffer(0));
    int32_t x, y;
    ReadGeometryOffset(&x, &y);
    EXPECT_EQ(x, 160);
    // The projection centre is 8 lines below the middle of the 240-line picture.
    EXPECT_EQ(y, 128);
    EXPECT_EQ(ReadScreenDistance(), 800);
    TransformMatrix light;
    ReadLightColourMatrix(&light);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) EXPECT_EQ(light.m[i][j], 4096) << i << "," << j;
}

TEST_F(PresentTest, AnInterlacedScreenUsesTheTopOfVideoMemoryForBoth)
{
    init_display(640, 480, 800);
    // Two pictures of 480 lines do not fit the 512 lines of video memory, so both records draw and
    // show the same area, and the flag for drawing into it is off.
    expect_buffers({{0x1E8000, {0, 0, 640, 480}, {0, 0, 640, 480}, 0, 0, 0},
                    {0x1EC260, {0, 0, 640, 480}, {0, 0, 640, 480}, 0, 0, 0}});
}

TEST_F(PresentTest, BothTablesHoldEmptyEntriesAndVideoMemoryIsBlack)
{
    // The marked pixel, x 700 and y 300, lies outside both 320x240 buffers, so it turns black only
    // if the clear reaches the rest of video memory.
    Vram.pixels[300][700] = 0x7FFF;
    init_display(320, 240, 800);
    DrawSync(0);
    for (int i = 0; i < 2; i++) {
        const DisplayBufferRecord *b = display_buffer(i);
        EXPECT_EQ(reinterpret_cast<const uint8_t *>(b->ot) - ConsoleRamImage, i ? 0x1EC320 : 0x1E80C0);
        EXPECT_TRUE(walk_ot(b).empty());
        // Each entry points to the one below it, and drawing starts at the top. Entry 0 ends the
        // chain, so the loop begins at 1.
        for (int e = 1; e < DISPLAY_OT_ENTRIES; e++)
            ASSERT_EQ(b->ot[e].next, reinterpret_cast<uint64_t>(&b->ot[e - 1])) << e;
    }
    EXPECT_EQ(Vram.pixels[300][700], 0);
}

TEST_F(PresentTest, ALowerEntryIsDrawnAfterAHigherOne)
{
    PacketHeader a = {}, b = {}, c = {};
    // The fade packet is linked first and still drawn last, because its entry is the lower one.
    // Within one entry a new packet goes to the front, so c comes before b.
    PortLinkPrimitive(current_ot_entry(OT_FADE), &a);
    PortLinkPrimitive(current_ot_entry(OT_DIGITS), &b);
    PortLinkPrimitive(current_ot_entry(OT_DIGITS), &c);
    std::vector<LinkedPacket> order = walk_ot(current_display_buffer);
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0].packet, reinterpret_cast<uint8_t *>(&c));
    EXPECT_EQ(order[1].packet, reinterpret_cast<uint8_t *>(&b));
    EXPECT_EQ(order[2].packet, reinterpret_cast<uint8_t *>(&a));
    EXPECT_EQ(order[2].entry, OT_FADE);
}
