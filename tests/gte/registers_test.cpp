/*
 * Checks how values get in and out of the engine's registers: narrowing on load, colour scaling,
 * the matrix stack, fog setup, drawing packets and the saved state block. Setters are read back
 * through numbered registers, through getters or through SaveState, whose byte layout also reaches
 * the pads. Several tests plant marker values first, so that a call which writes too much or too
 * little is caught.
 */
#include "tests/gte/gte_fixture.h"

class Registers : public testing::Test {
  protected:
    void SetUp() override
    {
        ResetEngine();
    }
};

TEST_F(Registers, InitGeometrySetsOnlyTheDefaults)
{
    // The rotation, far colour and FLAG planted here must survive InitGeometry; the screen offset
    // is the one it must put back to 0.
    TransformMatrix m = IdentityMatrix();
    m.m[0][1] = 123;
    SetRotationMatrix(&m);
    SetFarColour(1, 2, 3);
    WriteGeometryControlRegister(31, 0x1234);
    SetGeometryOffset(7, 8);
    InitGeometry();
    GeometryState s = SaveState();
    // 341 is 4096 / 12 and 256 is 4096 / 16, so the sum of three or four equal depths comes out as
    // about a quarter of one depth.
    EXPECT_EQ(StateField<int16_t>(s, AT_ZSF3), 341);
    EXPECT_EQ(StateField<int16_t>(s, AT_ZSF3 + 2), 256);
    EXPECT_EQ(StateField<uint16_t>(s, AT_H), 1000);
    EXPECT_EQ(StateField<int16_t>(s, AT_DQA), -4194);
    EXPECT_EQ(StateField<int32_t>(s, AT_DQB), 320);
    EXPECT_EQ(StateField<int32_t>(s, AT_OFX), 0);
    EXPECT_EQ(StateField<int32_t>(s, AT_OFX + 4), 0);
    EXPECT_EQ(StateField<int16_t>(s, AT_ROTATION + 2), 123);
    // A record is nine 16-bit elements, a 16-bit pad at 18 and three translation words from 20, so
    // this is far red, 1 x 16.
    EXPECT_EQ(StateField<int32_t>(s, AT_LIGHT_COLOUR + 20), 16);
    EXPECT_EQ(Flag(), 0x1234u);
}

TEST_F(Registers, SettersNarrowToSixteenBits)
{
    SetGeometryOffset(40000, -1);
    int32_t x, y;
    ReadGeometryOffset(&x, &y);
    EXPECT_EQ(x, -25536);
    EXPECT_EQ(y, -1);
    SetScreenDistance(40000);
    EXPECT_EQ(ReadScreenDistance(), -25536);
    EXPECT_EQ(ReadGeometryControlRegister(26), 40000u);
    LoadIR0(0x12345);
    EXPECT_EQ(Data(8), 0x2345u);
    LoadDepthFifo4(0x10001, 2, 3, -1);
    EXPECT_EQ(Data(16), 1u);
    EXPECT_EQ(Data(19), 0xFFFFu);
}

TEST_F(Registers, ColoursAreStoredTimesSixteen)
{
    SetAmbientColour(128, 128, -1);
    EXPECT_EQ(ReadGeometryControlRegister(13), 2048u);
    EXPECT_EQ(ReadGeometryControlRegister(14), 2048u);
    EXPECT_EQ((int32_t)ReadGeometryControlRegister(15), -16);
    SetFarColour(200, 0, 1);
    TransformMatrix lc;
    ReadLightColourMatrix(&lc);
    // The far colour sits in the light colour record as its translation: 200 x 16 = 3200. Colours
    // are not clamped on the way in, as the -16 above shows.
    EXPECT_EQ(lc.t[0], 3200);
    EXPECT_EQ(lc.t[2], 16);
}

TEST_F(Registers, RotationAndTranslationAreSetSeparately)
{
    TransformMatrix m{};
    for (int k = 0; k < 9; k++) m.m[k / 3][k % 3] = (int16_t)(k + 1);
    m.pad = 77;
    m.t[0] = 10, m.t[1] = 20, m.t[2] = 30;
    SetRotationMatrix(&m);
    TransformMatrix out;
    ReadRotationMatrix(&out);
    EXPECT_EQ(out.m[2][2], 9);
    EXPECT_EQ(out.pad, 0) << "the record's pad is not set by the element setter";
    EXPECT_EQ(out.t[0], 0);
    SetTranslationVector(&m);
    ReadRotationMatrix(&out);
    EXPECT_EQ(out.t[2], 30);
    SetTranslationZ(-5);
    LongVector tr;
    ReadTranslation(&tr);
    EXPECT_EQ(tr.x, 10);
    EXPECT_EQ(tr.z, -5);
}

TEST_F(Registers, PushesTwentyThenRefusesAndPopsInReverse)
{
    TransformMatrix m = IdentityMatrix();
    // Each entry gets its own number, 0 to 19, so a pop shows which one it took. The count relies
    // on an empty stack after the reset.
    for (int i = 0; i < 20; i++) {
        m.t[0] = i;
        SetTranslationVector(&m);
        PushMatrix();
    }
    TransformMatrix before;
    ReadRotationMatrix(&before);
    std::string full = CaptureStderr([] { PushMatrix(); });
    EXPECT_NE(full.find("[E]["), std::string::npos);
    EXPECT_NE(full.find("][PushMatrix] Can't push matrix,stack(max 20) is full!"), std::string::npos) << full;

    // Clears the registers so that the matrix checked below can only have come from the stack.
    TransformMatrix zero{};
    SetRotationMatrix(&zero);
    SetTranslation(0, 0, 0);
    PopMatrix();
    TransformMatrix top;
    ReadRotationMatrix(&top);
    EXPECT_EQ(std::memcmp(&top, &before, sizeof top), 0) << "the 21st push must not have overwritten entry 20";
    // With the pop above this makes 20 pops: the last takes entry 0 and leaves the stack empty for
    // the refused pop.
    for (int i = 18; i >= 0; i--) PopMatrix();
    ReadRotationMatrix(&top);
    EXPECT_EQ(top.t[0], 0);

    m.t[0] = 999;
    SetTranslationVector(&m);
    std::string empty = CaptureStderr([] { PopMatrix(); });
    EXPECT_NE(empty.find("][PopMatrix] Can't pop matrix,stack is empty!"), std::string::npos) << empty;
    ReadRotationMatrix(&top);
    EXPECT_EQ(top.t[0], 999);
}

TEST_F(Registers, PushCopiesTheWholeRecordPadIncluded)
{
    WriteGeometryControlRegister(4, 0x7777FFFF); // R33 only; the pad is reached by the state block
    GeometryState s = SaveState();
    s[AT_ROTATION + 18] = 0x34;
    s[AT_ROTATION + 19] = 0x12;
    LoadState(s);
    PushMatrix();
    // Only the low pad byte is cleared, so the engine holds 0x1200 until the pop brings 0x1234
    // back.
    s[AT_ROTATION + 18] = 0;
    LoadState(s);
    PopMatrix();
    EXPECT_EQ(StateField<uint16_t>(SaveState(), AT_ROTATION + 18), 0x1234);
}

TEST_F(Registers, FogFromNearAndFar)
{
    SetFogNear(1000, 1000);
    EXPECT_EQ((int32_t)ReadGeometryControlRegister(27), -320);
    EXPECT_EQ(ReadGeometryControlRegister(28), 0x1400000u);

    InitGeometry();
    // A far of five times near matches the near-only form: 1000 x 5000 / 4000 x 256 / 1000 = 320,
    // and 5000 / 4000 x 2^24 = 0x1400000.
    SetFogNearFar(1000, 5000, 1000);
    EXPECT_EQ((int32_t)ReadGeometryControlRegister(27), -320);
    EXPECT_EQ(ReadGeometryControlRegister(28), 0x1400000u);

    InitGeometry();
    // A gap of 99 changes nothing and the registers keep their defaults; the InitGeometry before
    // it stops the last fog from hiding that.
    SetFogNearFar(1000, 1099, 1000);
    EXPECT_EQ((int32_t)ReadGeometryControlRegister(27), -4194);
    EXPECT_EQ(ReadGeometryControlRegister(28), 320u);

    // A slope beyond 16 bits is clamped.
    SetFogNearFar(10000, 20000, 1);
    // Unclamped, the slope would be -(10000 x 20000 / 10000 x 256 / 1) = -5120000.
    EXPECT_EQ((int32_t)ReadGeometryControlRegister(27), -0x8000);
}

TEST_F(Registers, FogWithZeroScreenDistanceIsRefusedWithAWarning)
{
    std::string near = CaptureStderr([] { SetFogNear(1000, 0); });
    std::string far = CaptureStderr([] { SetFogNearFar(1000, 5000, 0); });
    EXPECT_NE(near.find("[W]["), std::string::npos) << near;
    EXPECT_NE(far.find("screen distance 0"), std::string::npos) << far;
    EXPECT_EQ((int32_t)ReadGeometryControlRegister(27), -4194);
    EXPECT_EQ(ReadGeometryControlRegister(28), 320u);
    SetFogNear(1 << 25, -1); // -(near x 320) wraps to INT32_MIN: a 32-bit INT32_MIN / -1 would trap
    // INT32_MIN negated is 2^31, whose low 16 bits are 0, and DQA keeps no more than those.
    EXPECT_EQ(ReadGeometryControlRegister(27), 0u);
    EXPECT_EQ(ReadGeometryControlRegister(28), 0x1400000u);
}

TEST_F(Registers, ColourFifoLoadsAndStores)
{
    ColourVector c0{1, 2, 3, 4}, c1{5, 6, 7, 8}, c2{9, 10, 11, 0x2C};
    LoadColourFifo(&c0, &c1, &c2);
    EXPECT_EQ(Data(6), 0x2C0B0A09u) << "RGBC takes the third colour";
    uint32_t a, b, c;
    ReadColourFifo(&a, &b, &c);
    EXPECT_EQ(a, 0x04030201u);
    EXPECT_EQ(c, 0x2C0B0A09u);

    uint8_t packet[48];
    // A fill other than 0 shows up stray writes around the colours.
    std::memset(packet, 0xEE, sizeof packet);
    StoreColoursShaded(packet);
    uint32_t w;
    std::memcpy(&w, packet + 12, 4);
    EXPECT_EQ(w, 0xEEEEEEEEu) << "the header is not touched";
    std::memcpy(&w, packet + 24, 4);
    EXPECT_EQ(w, 0x08070605u);
    EXPECT_EQ(packet[35], 0x2C) << "the third word's top byte is the packet's command byte";
    EXPECT_EQ(packet[36], 0xEE);
    StoreColoursShadedTextured(packet);
    std::memcpy(&w, packet + 40, 4);
    EXPECT_EQ(w, 0x2C0B0A09u);
}

TEST_F(Registers, MatrixColumnMovesThroughIR)
{
    TransformMatrix m{};
    // The 9 lies in column 1 and must not travel: only column 0 goes through IR.
    m.m[0][0] = 1, m.m[1][0] = -2, m.m[2][0] = 3, m.m[0][1] = 9;
    LoadMatrixColumnToIR(&m);
    TransformMatrix out{};
    StoreIRToMatrixColumn(&out);
    EXPECT_EQ(out.m[1][0], -2);
    EXPECT_EQ(out.m[2][0], 3);
    EXPECT_EQ(out.m[0][1], 0);
}

TEST_F(Registers, StateBlockLayoutByteForByte)
{
    ShortVector v1{-2, 3, 4, 0}, v0{1, 2, 3, 0}, v2{5, 6, 7, 0};
    LoadVertices(&v0, &v1, &v2);
    ColourVector code{0x11, 0x22, 0x33, 0x44};
    LoadColourCode(&code);
    LoadScreenXYTriple(Point(10, 11), Point(12, 13), Point(-14, 15));
    WriteGeometryDataRegister(24, 0xA0A0A0A0);
    WriteGeometryDataRegister(23, 0xCAFEBABE);
    WriteGeometryControlRegister(0, 0x00020001);
    WriteGeometryControlRegister(7, 0x0BADF00D);
    WriteGeometryControlRegister(15, 0x01020304);
    WriteGeometryControlRegister(21, 0xFFFFFFF0);
    SetGeometryOffset(160, 120);
    WriteGeometryControlRegister(31, 0x80001000);
    GeometryState s = SaveState();
    // V1 starts 8 bytes after V0, since a vector is three 16-bit components and a pad. V2.z is
    // then at 16 + 4 = 0x14.
    EXPECT_EQ(StateField<int16_t>(s, AT_V0 + 8), -2);
    EXPECT_EQ(StateField<int16_t>(s, AT_V0 + 0x14), 7);
    EXPECT_EQ(StateField<uint32_t>(s, AT_RGBC), 0x44332211u);
    EXPECT_EQ(StateField<int16_t>(s, AT_SXY0 + 8), -14);
    EXPECT_EQ(StateField<int16_t>(s, AT_SXYP), -14);
    EXPECT_EQ(StateField<int16_t>(s, AT_SXYP + 2), 15);
    EXPECT_EQ(StateField<uint16_t>(s, 0x3E), 0);
    EXPECT_EQ(StateField<uint32_t>(s, AT_MAC0), 0xA0A0A0A0u);
    EXPECT_EQ(StateField<uint32_t>(s, AT_RES1), 0xCAFEBABEu);
    // Control register 0 packs two elements, the first in the low half, so the 2 in the upper half
    // is at byte 2.
    EXPECT_EQ(StateField<int16_t>(s, AT_ROTATION + 2), 2);
    EXPECT_EQ(StateField<uint32_t>(s, AT_ROTATION + 28), 0x0BADF00Du);
    EXPECT_EQ(StateField<uint32_t>(s, AT_LIGHT + 28), 0x01020304u);
    EXPECT_EQ(StateField<int32_t>(s, AT_LIGHT_COLOUR + 20), -16);
    EXPECT_EQ(StateField<int32_t>(s, AT_OFX), 160);
    EXPECT_EQ(StateField<int32_t>(s, AT_OFX + 4), 120);
    EXPECT_EQ(StateField<uint32_t>(s, AT_FLAG), 0x80001000u);
}

TEST_F(Registers, StateRoundTripRestoresEveryRegisterButNotTheStack)
{
    std::mt19937 rng(5);
    GeometryState wanted = RandomState(rng);
    // SaveState writes these two bytes as 0, so the random values there must go before the
    // comparison.
    wanted[0x3E] = wanted[0x3F] = 0;
    LoadState(wanted);
    PushMatrix();
    GeometryState saved = SaveState();
    EXPECT_EQ(saved, wanted) << "pads of V0-V2 and of the records included";
    EXPECT_EQ(SaveState(), saved) << "two saves of one state are byte-identical";

    // Overwrites the registers with other values, so the next check depends on what LoadState
    // brings back and not on what was there.
    LoadState(RandomState(rng));
    LoadState(saved);
    EXPECT_EQ(SaveState(), wanted);

    GeometryState junk = wanted;
    junk[0x3E] = 0x55;
    LoadState(junk);
    EXPECT_EQ(SaveState()[0x3E], 0) << "the word at 0x3E is written as 0 whatever was loaded";
    PopMatrix();
}
