/*
 * Checks lighting and depth cueing against values worked by hand. A normal passes through the
 * light matrix into the IR registers, then through the colour matrix with the ambient colour
 * added, and optionally on through a base and a far colour, before the result is pushed on the
 * colour FIFO. The tests read registers 9 to 11 (IR), 25 to 27 (MAC), the newest colour in 22 and
 * FLAG. Values are fixed point with 4096 as 1.0, and some tests build on what the previous call
 * left in the registers.
 */
#include "tests/gte/gte_fixture.h"

class Lighting : public testing::Test {
  protected:
    void SetUp() override
    {
        ResetEngine();
        // Only the first light is lit, along X, and the identity colour matrix sends it to red
        // alone. A normal's X is therefore the red intensity.
        TransformMatrix light{}, colour = IdentityMatrix();
        light.m[0][0] = 4096;
        SetLightMatrix(&light);
        SetLightColourMatrix(&colour);
        ColourVector code{0, 0, 0, 0x34};
        LoadColourCode(&code);
    }
};

// Full light gives 4096, and 4096 / 16 = 256 is one too many for a colour byte, so red clamps to
// 255. That sets bit 21, which does not feed the summary bit 31.
TEST_F(Lighting, NormalColourSaturatesTheColourNotTheSummary)
{
    ShortVector normal{4096, 0, 0, 0};
    uint32_t out = 0;
    EXPECT_EQ(NormalColourOf(&normal, &out), 0x340000FFu);
    EXPECT_EQ(out, 0x340000FFu);
    EXPECT_EQ(Data(9), 4096u);
    EXPECT_EQ(Data(25), 4096u);
    EXPECT_EQ(Flag(), 0x00200000u);
}

// The intensity -4096 clamps to 0 in the first stage, setting bit 24 and the summary. The second
// stage then works from 0 and clamps nothing further.
TEST_F(Lighting, BackFacingNormalClampsToZeroWithLm)
{
    ShortVector normal{-4096, 0, 0, 0};
    uint32_t out;
    NormalColourOf(&normal, &out);
    EXPECT_EQ(out, 0x34000000u);
    EXPECT_EQ(Flag(), 0x81000000u);
}

TEST_F(Lighting, DepthCueMovesTowardTheFarColour)
{
    SetFarColour(200, 200, 200);
    ColourVector base{100, 100, 100, 0x20};
    const struct {
        int32_t factor;
        uint32_t colour;
    } cases[] = {{0, 0x20646464}, {2048, 0x20969696}, {4096, 0x20C8C8C8}};
    for (const auto &c : cases) {
        uint32_t out;
        EXPECT_EQ(DepthCueColourOf(&base, c.factor, &out), c.colour) << c.factor;
        EXPECT_EQ(Flag(), 0u);
        // Runs again from registers: the base colour is still in RGBC, as the result went to the
        // FIFO.
        LoadIR0(c.factor);
        DepthCueColour();
        EXPECT_EQ(Data(22), c.colour) << "the plain wrapper works on RGBC and IR0 as they stand";
    }
}

TEST_F(Lighting, LitDepthCueUsesTheLitColourAsBase)
{
    // Light 1 white through LC, base colour (64, 128, 255), no far colour: full depth cue
    // gives black, none gives the lit colour modulated by the base.
    ShortVector normal{2048, 0, 0, 0};
    TransformMatrix lc{};
    // Spreads light 1 equally over red, green and blue, where the fixture's identity matrix would
    // light red alone.
    lc.m[0][0] = lc.m[1][0] = lc.m[2][0] = 4096;
    SetLightColourMatrix(&lc);
    ColourVector base{64, 128, 255, 0x3C};
    uint32_t out;
    NormalColourDepthOf(&normal, &base, 0, &out);
    EXPECT_EQ(out, 0x3C7F4020u) << "half light: (32, 64, 127)";
    NormalColourColourOf(&normal, &base, &out);
    EXPECT_EQ(out, 0x3C7F4020u) << "modulation alone gives the same";
    NormalColourDepthOf(&normal, &base, 4096, &out);
    EXPECT_EQ(out, 0x3C000000u);
}

// The intensities 1.0, 0.5 and 0.25 give 256, 128 and 64 before clamping, so just the first
// overflows. With a base of 255 they become 255, 127 and 63, the fractions being cut off.
TEST_F(Lighting, TripleFormsFillTheFifoOldestFirst)
{
    ShortVector n0{4096, 0, 0, 0}, n1{2048, 0, 0, 0}, n2{1024, 0, 0, 0};
    uint32_t c0, c1, c2;
    EXPECT_EQ(NormalColourTripleOf(&n0, &n1, &n2, &c0, &c1, &c2), c2);
    EXPECT_EQ(c0, 0x340000FFu);
    EXPECT_EQ(c1, 0x34000080u);
    EXPECT_EQ(c2, 0x34000040u);
    EXPECT_EQ(Flag(), 0x00200000u) << "bits of every vertex accumulate";
    EXPECT_EQ(Data(9), 1024u) << "IR keeps the third vertex";

    ColourVector white{255, 255, 255, 0x10};
    uint32_t d0, d1, d2;
    NormalColourColourTripleOf(&n0, &n1, &n2, &white, &d0, &d1, &d2);
    EXPECT_EQ(d0, 0x100000FFu);
    EXPECT_EQ(d2, 0x1000003Fu);
    NormalColourDepthTripleOf(&n0, &n1, &n2, &white, 0, &d0, &d1, &d2);
    EXPECT_EQ(d1, 0x1000007Fu);
}

// The ambient colour is held times 16: red is 1024 + 160 = 1184, green 320, and blue -4096 + 480
// is negative and clamps. Halved by the base and divided by 16, red is 37 and green 10. The blue
// clamp sets bit 22, which stays out of the summary bit.
TEST_F(Lighting, ColourStagesOnIR)
{
    SetAmbientColour(10, 20, 30);
    ColourVector base{128, 128, 128, 0};
    LongVector ir{1024, 0, -4096};
    uint32_t out;
    ColourColourOf(&ir, &base, &out);
    EXPECT_EQ(out, 0x00000A25u) << "LC . IR + BK = (1184, 320, <0) times 128/256";
    EXPECT_EQ(Flag(), 0x00400000u);
    SetFarColour(0, 0, 0);
    ColourDepthOf(&ir, &base, 2048, &out);
    EXPECT_EQ(out, 0x00000512u) << "half way from the lit colour to black";
}

TEST_F(Lighting, InterpolateWithBaseShiftsOnlyWithSf)
{
    WriteGeometryDataRegister(25, 100);
    WriteGeometryDataRegister(26, 200);
    WriteGeometryDataRegister(27, 300);
    WriteGeometryDataRegister(9, 16);
    WriteGeometryDataRegister(10, 0);
    WriteGeometryDataRegister(11, 0);
    LoadIR0(4096);
    InterpolateWithBase0();
    EXPECT_EQ((int32_t)Data(25), 100 + 16 * 4096);
    EXPECT_EQ((int32_t)Data(26), 200);
    EXPECT_EQ(Data(9), 0x7FFFu);
    EXPECT_EQ(Flag(), 0x81200000u);

    // The first call replaced MAC1 and the IR registers, so they are reloaded. MAC2 and MAC3 still
    // hold 200 and 300, since their products were 0.
    WriteGeometryDataRegister(25, 100);
    WriteGeometryDataRegister(9, 16);
    WriteGeometryDataRegister(10, 0);
    WriteGeometryDataRegister(11, 0);
    InterpolateWithBase12();
    EXPECT_EQ((int32_t)Data(25), 116);
    EXPECT_EQ((int32_t)Data(26), 200);
    EXPECT_EQ(Data(22) & 0xFFFFFF, 0x120C07u);

    // IR1 still holds 116 from the call above, and that matters: 0x7FFFFFFF * 4096 is 2^43 - 4096,
    // just under the limit, and the product 116 * 4096 carries it over.
    WriteGeometryDataRegister(25, 0x7FFFFFFF);
    InterpolateWithBase12();
    EXPECT_EQ(Flag() & 0xC0000000u, 0xC0000000u) << "MAC x 4096 reaches 2^43";
}

// Neither stage shifts, so the scale of 4096 is applied twice: the first gives IR1 = 4096, the
// second 4096 * 4096. IR1 and the red byte then both clamp.
TEST_F(Lighting, ShiftlessFormsKeepTheWideValues)
{
    ShortVector normal{1, 0, 0, 0};
    LoadVertex0(&normal);
    NormalColourCommand(0x1E); // sf 0, lm 0
    EXPECT_EQ((int32_t)Data(25), 4096 * 4096);
    EXPECT_EQ(Data(9), 0x7FFFu);
    EXPECT_EQ(Flag(), 0x81200000u);
}
