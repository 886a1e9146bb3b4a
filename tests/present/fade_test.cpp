// Fade ramps frame by frame, as the overlay tile linked into entry 0 shows them.
#include "game/present/fade.h"
#include "game/present/palette_cycle.h"
#include "port/sched.h"
#include "quon/libgpu/libgpu.h"
#include "tests/present/ot_walk.h"
#include "tests/present/present_fixture.h"

#include <cstring>
#include <vector>

// What one frame's overlay looks like: nothing, or the tile's grey and blend.
struct Overlay {
    bool drawn;
    int grey;
    bool semi;
    uint32_t mode;
    bool operator==(const Overlay &o) const
    {
        // Two frames without an overlay are equal whatever their other fields hold.
        return drawn == o.drawn && (!drawn || (grey == o.grey && semi == o.semi && mode == o.mode));
    }
};

// Lets a failed comparison print the overlay in words; the mode is in hex, and the stream is set
// back to decimal afterwards.
static std::ostream &operator<<(std::ostream &out, const Overlay &o)
{
    if (!o.drawn) return out << "nothing";
    return out << "grey " << o.grey << (o.semi ? " blended" : " opaque") << " mode " << std::hex << o.mode << std::dec;
}

class Fades : public PresentTest {
  protected:
    void SetUp() override
    {
        PresentTest::SetUp();
        // stop_fade itself sets done to 1, so the flag is cleared after it and a test can see a
        // fade set it.
        stop_fade();
        Fade.done = 0;
    }
    // Runs one frame of the fade into a fresh buffer and reads what it linked.
    static Overlay frame()
    {
        // Switches buffers first, because run_fade links into the buffer being built and an old
        // overlay left there would be counted.
        next_frame();
        run_fade();
        std::vector<LinkedPacket> linked = entry_packets(current_display_buffer, OT_FADE);
        if (linked.empty()) return {false, 0, false, 0};
        // A drawing-mode word comes first, then the tile, since the mode has to be in force when
        // the tile is drawn.
        EXPECT_EQ(linked.size(), 2u);
        EXPECT_EQ(linked[0].code(), 0xE1);
        const LinkedPacket &tile = linked.back();
        // Bit 1 of the code is the blending bit, reported separately as semi; without it the code
        // must be 0x60, a plain tile.
        EXPECT_EQ(tile.code() & ~2, 0x60);
        EXPECT_EQ(tile.words()[1], 0u);
        // Height in the upper half, width in the lower: 512 by 240 from the corner, which covers
        // the widest 240-line screen.
        EXPECT_EQ(tile.words()[2], 0x00F00200u);
        uint32_t rgb = tile.words()[0] & 0xFFFFFF;
        // Red, green and blue must be equal; the product repeats the low byte in all three.
        EXPECT_EQ(rgb, (rgb & 0xFF) * 0x010101u);
        return {true, int(rgb & 0xFF), (tile.code() & 2) != 0, uint32_t(linked[0].words()[0])};
    }
    static std::vector<Overlay> frames(int n)
    {
        std::vector<Overlay> out;
        for (int i = 0; i < n; i++) out.push_back(frame());
        return out;
    }
};

// Drawing-mode words that differ in bits 5 and 6, the blend mode: 2 subtracts the tile from the
// picture, 1 adds it.
constexpr uint32_t SUBTRACT = 0xE1000240u, ADD = 0xE1000220u;

static Overlay blended(int grey, uint32_t mode = SUBTRACT)
{
    return {true, grey, true, mode};
}
static Overlay opaque(int grey, uint32_t mode = SUBTRACT)
{
    return {true, grey, false, mode};
}
static const Overlay nothing = {false, 0, false, 0};

TEST_F(Fades, ADarkeningRampsUpAndHoldsBlack)
{
    ASSERT_EQ(start_fade(FADE_DARKEN, 0, 3), 0);
    // The step is 0xFF0000 / 3 = 0x550000, or 85 a frame. At 255 the subtraction already gives
    // black, and from the next frame an opaque black tile holds it. done stays 0 until that tile
    // has come.
    std::vector<Overlay> want = {blended(0), blended(85), blended(170), blended(255), opaque(0), opaque(0)};
    EXPECT_EQ(frames(4), std::vector<Overlay>(want.begin(), want.begin() + 4));
    EXPECT_EQ(Fade.done, 0);
    EXPECT_EQ(frames(2), std::vector<Overlay>(want.begin() + 4, want.end()));
    EXPECT_EQ(Fade.done, 1);
    EXPECT_EQ(Fade.step, 0x550000u);
    // The end state is in both buffers' tiles.
    for (const TileRecord &t : Fade.tile) EXPECT_EQ(t.code, 0x60000000u);
}

TEST_F(Fades, ADarkeningOfNoFramesIsBlackAtOnce)
{
    // With no frames there is no ramp: the first frame shows the opaque end state and sets done.
    start_fade(FADE_DARKEN, 0, 0);
    EXPECT_EQ(frame(), opaque(0));
    EXPECT_EQ(Fade.done, 1);
    start_fade(FADE_DARKEN, 0, -4);
    EXPECT_EQ(frame(), opaque(0));
}

TEST_F(Fades, AnUndarkeningRampsDownAndRemovesItself)
{
    ASSERT_EQ(start_fade(FADE_UNDARKEN, 0, 20), 0);
    std::vector<Overlay> got = frames(21);
    // 0xFF0000 / 20 a frame from full grey.
    std::vector<Overlay> want;
    // The grey is the whole part of a 16.16 value. After one frame it is 255 - 12.75 = 242.25,
    // shown as 242; after 19 it is 12.75, shown as 12.
    for (int i = 0; i <= 20; i++) want.push_back(blended(int((0xFF0000u - uint32_t(i) * 0xCC000u) >> 16)));
    EXPECT_EQ(got, want);
    EXPECT_EQ(want[1].grey, 242);
    EXPECT_EQ(want[4].grey, 204);
    EXPECT_EQ(want[19].grey, 12);
    EXPECT_EQ(want[20].grey, 0);
    // The ending takes two frames after the ramp: the first draws nothing and sets done, the
    // second clears active. A new fade is accepted once active is 0.
    EXPECT_EQ(frame(), nothing);
    EXPECT_EQ(Fade.done, 1);
    EXPECT_EQ(Fade.active, 1);
    EXPECT_EQ(frame(), nothing);
    EXPECT_EQ(Fade.active, 0);
    EXPECT_EQ(start_fade(FADE_DARKEN, 0, 5), 0);
}

TEST_F(Fades, AnUndarkeningStartsBelowFullWhenTheLengthLeavesARemainder)
{
    struct Start {
        int frames, grey;
    };
    // The ramp starts at the step times the length, so that it ends exactly at 0. 0xFF0000 / 7 is
    // 2387382 with a remainder, and 7 times that is 0xFEFFFA, whose whole part is 254. The other
    // lengths divide evenly and start at 255.
    for (Start s : {Start{20, 255}, Start{30, 255}, Start{60, 255}, Start{7, 254}, Start{1, 255}}) {
        // The fade of the previous round is still active and would make start_fade refuse this
        // one.
        stop_fade();
        start_fade(FADE_UNDARKEN, 0, s.frames);
        EXPECT_EQ(frame(), blended(s.grey)) << s.frames;
    }
}

TEST_F(Fades, AnUndarkeningOfNoFramesEndsAtOnceAndDrawsNothing)
{
    start_fade(FADE_UNDARKEN, 0, 0);
    // No ramp to show, so done is set by the first frame, and active falls with the second, as at
    // the end of a longer one.
    EXPECT_EQ(frame(), nothing);
    EXPECT_EQ(Fade.done, 1);
    EXPECT_EQ(frame(), nothing);
    EXPECT_EQ(Fade.active, 0);
}

TEST_F(Fades, BrighteningAddsAndEndsWhite)
{
    start_fade(FADE_BRIGHTEN, 0, 2);
    // The step is 127.5, cut to 127 in the second frame. After the ramp an opaque white tile holds
    // the end state; the reverse fade ends with no tile at all.
    EXPECT_EQ(frames(4),
              (std::vector<Overlay>{blended(0, ADD), blended(127, ADD), blended(255, ADD), opaque(255, ADD)}));
    stop_fade();
    start_fade(FADE_UNBRIGHTEN, 0, 2);
    EXPECT_EQ(frames(4), (std::vector<Overlay>{blended(255, ADD), blended(127, ADD), blended(0, ADD), nothing}));
}

TEST_F(Fades, OneFadeAtATime)
{
    start_fade(FADE_DARKEN, 7, 0);
    frame();
    // A copy of the whole state: a refused start must not change a single byte of it, the
    // parameter 7 included.
    FadeState before = Fade;
    EXPECT_EQ(start_fade(FADE_UNDARKEN, 1, 30), 1);
    EXPECT_EQ(memcmp(&before, &Fade, sizeof Fade), 0);
    stop_fade();
    EXPECT_EQ(Fade.done, 1);
    // One OR for five fields: it is 0 only if stop_fade cleared them all.
    EXPECT_EQ(Fade.type | Fade.parameter | Fade.phase | Fade.frames | Fade.counter, 0);
    EXPECT_EQ(frame(), nothing);
    EXPECT_EQ(start_fade(FADE_UNDARKEN, 1, 30), 0);
    EXPECT_EQ(Fade.done, 0);
    EXPECT_EQ(Fade.parameter, 1);
}

TEST_F(Fades, AnUnknownTypeStartsNothing)
{
    // Values above and below the known types are refused with 1, and the fade stays inactive.
    for (int type : {7, 200, -1}) {
        EXPECT_EQ(start_fade(type, 0, 10), 1);
        EXPECT_EQ(Fade.active, 0);
    }
    // Type 4 is not among the refused values above, yet it links no overlay.
    start_fade(4, 0, 10);
    EXPECT_EQ(frame(), nothing);
    // A type damaged after the start (a restored state) runs nothing either.
    Fade.type = 9;
    EXPECT_EQ(frame(), nothing);
}

TEST_F(Fades, EachFrameWritesOnlyTheBufferBeingBuilt)
{
    start_fade(FADE_DARKEN, 0, 4);
    frame();
    uint32_t before[2] = {Fade.tile[0].code, Fade.tile[1].code};
    frame();
    int built = current_display_index;
    // The grey moves by 63.75 a frame, so the tile of the buffer being built must change. The
    // other buffer's tile may still be in use for drawing and has to keep its word.
    EXPECT_NE(Fade.tile[built].code, before[built]);
    EXPECT_EQ(Fade.tile[built ^ 1].code, before[built ^ 1]);
}

TEST_F(Fades, AFlashSweepsABandDownTheScreenAndStartsAgain)
{
    start_fade(FADE_FLASH, 0, 0);
    std::vector<int> tops;
    // Long enough for one sweep, the wait at the bottom and the restart. The frame helper is no
    // use here, as it expects a flat tile.
    for (int i = 0; i < 170; i++) {
        next_frame();
        run_fade();
        std::vector<LinkedPacket> linked = entry_packets(current_display_buffer, OT_FADE);
        ASSERT_EQ(linked.size(), 2u);
        // 0x3A is a shaded four-point polygon, 0x38, with the blending bit.
        EXPECT_EQ(linked[1].code(), 0x3A);
        // The upper half of the word is the y of the first corner; the signed cast keeps tops
        // above the screen negative.
        tops.push_back(int16_t(linked[1].words()[1] >> 16));
    }
    EXPECT_EQ(tops[0], -64);
    EXPECT_EQ(tops[1], -62);
    // The band moves 2 lines a frame: -64 + 152 * 2 = 240, just below the picture. It is still
    // there at frame 168 and back at -64 one frame later.
    EXPECT_EQ(tops[152], 240);
    EXPECT_EQ(Fade.done, 1);
    EXPECT_EQ(tops[168], 240);
    EXPECT_EQ(tops[169], -64);
}

class Palettes : public PresentTest {};

// Packs three 5-bit components into a video memory pixel, red in the low bits.
static uint16_t colour(int r, int g, int b)
{
    return uint16_t(r | g << 5 | b << 10);
}

TEST_F(Palettes, OneEntryOfTheBlockTablesPulsesEvery29Frames)
{
    PortSchedReset();
    ASSERT_EQ(PortSchedAdd(palette_cycle_task, 0, 0, 0, 0, 0), 1);
    // One round of the pulse: 31, then 29 down to 15, then 13 down to 1. The values 30 and 14 are
    // skipped, which makes 1 + 15 + 13 = 29 steps.
    std::vector<int> want = {31};
    for (int v = 29; v >= 15; v--) want.push_back(v);
    for (int v = 13; v >= 1; v--) want.push_back(v);
    ASSERT_EQ(want.size(), 29u);
    // The first run of the task changes no colour; the pulse begins with the second.
    PortSchedRun();
    EXPECT_EQ(Vram.pixels[504][21], 0);
    // Two rounds, so that the step from 1 back to 31 is covered.
    for (int frame = 0; frame < 2 * 29; frame++) {
        PortSchedRun();
        int v = want[frame % 29];
        for (int index = 1; index <= 10; index++) {
            // A table has 16 colours, so this is entry 5 of table number index. Three rows hold
            // tables with red, blue and green kept at 31, and the next three repeat them.
            const int x = 16 * index + 5;
            ASSERT_EQ(Vram.pixels[504][x], colour(31, v, v)) << frame << " " << index;
            ASSERT_EQ(Vram.pixels[507][x], colour(31, v, v));
            ASSERT_EQ(Vram.pixels[505][x], colour(v, v, 31));
            ASSERT_EQ(Vram.pixels[508][x], colour(v, v, 31));
            ASSERT_EQ(Vram.pixels[506][x], colour(v, 31, v));
            ASSERT_EQ(Vram.pixels[509][x], colour(v, 31, v));
        }
        // Neighbours that must stay untouched: entry 4 of table 1, then entry 5 of tables 0 and
        // 11, just outside the range of 1 to 10.
        EXPECT_EQ(Vram.pixels[504][4 + 16], 0);
        EXPECT_EQ(Vram.pixels[504][5], 0);
        EXPECT_EQ(Vram.pixels[504][16 * 11 + 5], 0);
    }
    // Takes the task off the scheduler, so that it does not run on in later tests.
    PortSchedReset();
}

TEST_F(Palettes, ARowFadesFromSourceToTargetAndFreesItsSlot)
{
    stop_clut_fade(-1);
    // Three cases: a source of 0 stays 0 whatever its target is, an ordinary colour blends by
    // component, and a colour with bit 15 set keeps that bit.
    const uint16_t source[3] = {0x0000, colour(31, 0, 0), uint16_t(0x8000 | colour(0, 0, 31))};
    const uint16_t target[3] = {0x7FFF, colour(0, 31, 0), uint16_t(0x8000 | colour(31, 0, 0))};
    uint16_t slot = start_clut_fade(MakeClutWord(0, 300), 16, source, target, 3, 4);
    EXPECT_EQ(slot, 0);
    step_clut_fades();
    EXPECT_EQ(Vram.pixels[300][16], 0);
    // A quarter of the way: red falls to 31 * 3 / 4 = 23 and green rises to 31 / 4 = 7, both cut
    // to whole numbers.
    EXPECT_EQ(Vram.pixels[300][17], colour(23, 7, 0));
    EXPECT_EQ(Vram.pixels[300][18], 0x8000 | colour(7, 0, 23));
    for (int i = 0; i < 3; i++) step_clut_fades();
    EXPECT_EQ(Vram.pixels[300][16], 0);
    EXPECT_EQ(Vram.pixels[300][17], target[1]);
    EXPECT_EQ(Vram.pixels[300][18], target[2]);
    // The four steps are over, so the slot must be free and a further step must leave this value
    // alone.
    Vram.pixels[300][17] = 0x1234;
    step_clut_fades();
    EXPECT_EQ(Vram.pixels[300][17], 0x1234);
    EXPECT_EQ(start_clut_fade(MakeClutWord(0, 300), 0, source, target, 3, 4), 0);
}

TEST_F(Palettes, ThirtyTwoFadesAtATime)
{
    stop_clut_fade(-1);
    const uint16_t source[1] = {1}, target[1] = {2};
    for (int i = 0; i < CLUT_FADE_SLOTS; i++) EXPECT_EQ(start_clut_fade(0, 0, source, target, 1, 10), i);
    EXPECT_EQ(start_clut_fade(0, 0, source, target, 1, 10), CLUT_FADE_NONE);
    // With the table full, slot 5 is the one free place, so the next start has to get it.
    stop_clut_fade(5);
    EXPECT_EQ(start_clut_fade(0, 0, source, target, 1, 10), 5);
    stop_clut_fade(-1);
    EXPECT_EQ(start_clut_fade(0, 0, source, target, 1, 10), 0);
    // A fade of no steps is refused although slots are free.
    EXPECT_EQ(start_clut_fade(0, 0, source, target, 1, 0), CLUT_FADE_NONE);
    // The slots are shared between tests, so they are emptied again.
    stop_clut_fade(-1);
}
