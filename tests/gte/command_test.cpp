/*
 * Drives the geometry engine through raw command words and numbered registers, then checks what is
 * left in its registers. The first tests compare whole-state snapshots: one start state is loaded
 * twice, run once through the command decoder and once through the named function, and the results
 * must match byte for byte. The later tests load a few registers by hand, execute a word and
 * compare registers and FLAG with worked values. Engine state is global and outlives a call, so a
 * command sees what earlier lines left behind, and several tests reload registers between commands
 * for that reason.
 */
#include "tests/gte/gte_fixture.h"

#include <algorithm>

// Starts each test from zeroed registers plus the defaults, an identity rotation and no
// translation. Tests lean on this: a vertex register that is never loaded counts as (0, 0, 0).
class Commands : public testing::Test {
  protected:
    void SetUp() override
    {
        ResetEngine();
    }
};

TEST_F(Commands, EmptyOpcodesChangeNothing)
{
    const int real[] = {0x00, 0x01, 0x06, 0x0C, 0x10, 0x11, 0x12, 0x13, 0x14, 0x16, 0x1A, 0x1B,
                        0x1C, 0x1E, 0x20, 0x28, 0x29, 0x2A, 0x2D, 0x2E, 0x30, 0x3D, 0x3E, 0x3F};
    // The fixed seed makes the random states repeat from run to run.
    std::mt19937 rng(8);
    int empty = 0;
    for (uint32_t op = 0; op < 64; op++) {
        if (std::find(std::begin(real), std::end(real), (int)op) != std::end(real)) continue;
        empty++;
        LoadState(RandomState(rng));
        // The snapshot is taken from the engine rather than from the random bytes, because a load
        // ignores part of the block and the raw bytes need not read back unchanged.
        GeometryState before = SaveState();
        // Sets all the bits above the six-bit opcode, so an unassigned opcode must do nothing even
        // with every option bit on.
        ExecuteGeometryCommand(op | 0xFFFFFFC0u);
        EXPECT_EQ(SaveState(), before) << "opcode " << op;
    }
    // The list holds 24 opcodes and 64 - 24 = 40. A duplicated or dropped entry in the list would
    // change this count.
    EXPECT_EQ(empty, 40);
}

// Each opcode that names an operation runs exactly that operation with the whole word.
TEST_F(Commands, OpcodesRunTheirNamedOperations)
{
    // Operations that take no command word are wrapped in lambdas to fit the common signature. Two
    // pairs of opcodes share a handler: 0x00 with 0x01, and 0x1A with 0x29.
    const struct {
        uint32_t op;
        void (*named)(uint32_t);
    } cases[] = {
        {0x00, PerspectiveTransformCommand},
        {0x01, PerspectiveTransformCommand},
        {0x06, [](uint32_t) { ScreenWinding(); }},
        {0x0C, OuterProductCommand},
        {0x10, DepthCueColourCommand},
        {0x11, FarColourInterpolateCommand},
        {0x12, MatrixVectorCommand},
        {0x13, NormalColourDepthCommand},
        {0x14, ColourDepthCommand},
        {0x16, NormalColourDepthTripleCommand},
        {0x1A, DepthCueColourIRCommand},
        {0x29, DepthCueColourIRCommand},
        {0x1B, NormalColourColourCommand},
        {0x1C, ColourColourCommand},
        {0x1E, NormalColourCommand},
        {0x20, NormalColourTripleCommand},
        {0x28, SquareIRCommand},
        {0x2A, DepthCueColourTripleCommand},
        {0x2D, [](uint32_t) { AverageDepth3(); }},
        {0x2E, [](uint32_t) { AverageDepth4(); }},
        {0x30, PerspectiveTransformTripleCommand},
        {0x3D, InterpolateCommand},
        {0x3E, InterpolateWithBaseCommand},
        {0x3F, NormalColourColourTripleCommand},
    };
    std::mt19937 rng(9);
    for (const auto &c : cases)
        for (int n = 0; n < 50; n++) {
            GeometryState start = RandomState(rng);
            // Keeps 26 random upper bits and replaces the low six with the opcode, so shift, clamp
            // and selector bits vary over the 50 runs.
            uint32_t word = (rng() & ~0x3Fu) | c.op;
            LoadState(start);
            ExecuteGeometryCommand(word);
            GeometryState via_table = SaveState();
            // The first run has overwritten its own inputs, so the same state must go back in
            // before the second.
            LoadState(start);
            c.named(word);
            ASSERT_EQ(via_table, SaveState()) << "opcode " << c.op << " word " << word;
        }
}

// The four words differ in opcode (0 or 1) and in unrelated bits, but share bit 19 (sf) set and
// bit 10 (lm) clear. Under those two settings the command must equal the core routine whatever the
// other bits hold.
TEST_F(Commands, PlainProjectionWordIsTheCore)
{
    std::mt19937 rng(10);
    for (uint32_t word : {0x80001u, 0x80000u, 0x41u | 0x80000u, 0xFFFFFBC1u}) {
        for (int n = 0; n < 100; n++) {
            GeometryState start = RandomState(rng);
            LoadState(start);
            ExecuteGeometryCommand(word);
            GeometryState a = SaveState();
            LoadState(start);
            PerspectiveTransformCore();
            ASSERT_EQ(a, SaveState()) << word;
            LoadState(start);
            // Swaps the opcode for 0x30 and keeps the upper bits, which puts the same option bits
            // through the three-vertex form.
            ExecuteGeometryCommand((word & ~0x3Fu) | 0x30);
            a = SaveState();
            LoadState(start);
            PerspectiveTransformTripleCore();
            ASSERT_EQ(a, SaveState()) << word;
        }
    }
}

// V0 is zero after the reset, so the third sum is just the translation, -5. With lm set, IR3
// clamps to 0, yet -5 lies within the signed 16-bit range and the IR3 flag stays clear. The depth
// also clamps to 0, and dividing by it raises the divide flag.
TEST_F(Commands, LmProjectionClampsIR3WithoutItsFlag)
{
    SetTranslation(0, 0, -5);
    ExecuteGeometryCommand(0x80401);
    EXPECT_EQ(Data(11), 0u);
    EXPECT_EQ(Data(19), 0u);
    EXPECT_EQ(Flag() & (FLAG_IR3_SATURATED | FLAG_DEPTH | FLAG_DIVIDE), FLAG_DEPTH | FLAG_DIVIDE);
}

// With sf clear the sums keep their 12 fraction bits: 1 * 4096 = 4096, and 1000 * 4096 = 4096000
// for the third. The depth is still 4096000 >> 12 = 1000, which equals the default screen
// distance, so the projection scale is 1 and the point (4096, -4096) clamps to (1023, -1024). Bits
// 14 and 13 of FLAG record the two clamps.
TEST_F(Commands, UnshiftedProjectionSaturatesFromTheWideSums)
{
    SetTranslation(0, 0, 1000);
    ShortVector v{1, -1, 0, 0};
    LoadVertex0(&v);
    ExecuteGeometryCommand(0x00001);
    EXPECT_EQ((int32_t)Data(25), 4096);
    EXPECT_EQ((int32_t)Data(27), 4096000);
    EXPECT_EQ(Data(9), 4096u);
    EXPECT_EQ((int32_t)Data(10), -4096);
    EXPECT_EQ(Data(11), 0x7FFFu) << "IR3 clamps the unshifted MAC3";
    EXPECT_EQ(Flag() & FLAG_IR3_SATURATED, 0u) << "but its flag follows the shifted sum";
    EXPECT_EQ(Data(19), 1000u) << "the depth is the shifted sum whatever sf";
    EXPECT_EQ(Data(14), Point(1023, -1024)) << "the point is formed from the wide IR values";
    EXPECT_EQ(Flag() & 0xE000u, 0x6000u);
}

// Bits 17-18 of the word pick the matrix, bits 15-16 the vector and bits 13-14 the translation.
// The four commands below cover each matrix choice and each translation choice once.
TEST_F(Commands, MatrixVectorSelectors)
{
    TransformMatrix light = IdentityMatrix(), lc{};
    light.m[0][0] = 8192;
    lc.m[0][0] = lc.m[1][0] = lc.m[2][0] = 0x7FFF;
    lc.m[1][1] = 4096;
    SetLightMatrix(&light);
    SetLightColourMatrix(&lc);
    ShortVector v1{10, 20, 30, 0};
    ShortVector none{0, 0, 0, 0};
    LoadVertices(&none, &v1, &none);
    SetAmbientColour(1, 2, 3);
    // light matrix, V1, back colour, shifted
    ExecuteGeometryCommand(0x80012 | 1 << 17 | 1 << 15 | 1 << 13);
    // The light matrix scales X by 8192 / 4096 = 2, giving 20, and the ambient colour is held
    // times 16, so 1 adds 16. Blue is 30 + 3 * 16.
    EXPECT_EQ((int32_t)Data(25), 20 + 16);
    EXPECT_EQ((int32_t)Data(27), 30 + 48);
    EXPECT_EQ(Flag(), 0u);

    // light colour, V1, far colour: the far colour and column 0 only raise flags.
    SetFarColour(0x7FFFFFF, 0, 0);
    // The far colour times 16 and times 4096 is 2^43 - 65536. Adding column 0, 32767 * 10 =
    // 327670, passes 2^43 and raises the MAC1 overflow bit with the summary bit. The result then
    // comes from the other two columns: 0 for red and 20 for green.
    ExecuteGeometryCommand(0x80012 | 2 << 17 | 1 << 15 | 2 << 13);
    EXPECT_EQ((int32_t)Data(25), 0);
    EXPECT_EQ((int32_t)Data(26), 20);
    EXPECT_EQ(Flag(), 0xC0000000u);

    // built matrix, V0, no translation, unshifted.
    ColourVector red{1, 0, 0, 0};
    LoadColourCode(&red);
    LoadIR0(0);
    WriteGeometryControlRegister(1, 0x00000123); // R13
    WriteGeometryControlRegister(2, 0x00000045); // R22
    ShortVector v0{1, 1, 0, 0};
    LoadVertex0(&v0);
    // The built matrix repeats R13 along its second row and R22 along its third, so V0 = (1, 1, 0)
    // yields twice each value. The first row's two terms cancel to 0.
    ExecuteGeometryCommand(0x00012 | 3 << 17 | 0 << 15 | 3 << 13);
    EXPECT_EQ((int32_t)Data(25), 0);
    EXPECT_EQ((int32_t)Data(26), 2 * 0x123);
    EXPECT_EQ((int32_t)Data(27), 2 * 0x45);

    // rotation, IR as the vector, translation.
    WriteGeometryDataRegister(9, 7);
    // The control writes above overwrote part of the rotation matrix, so the identity has to be
    // restored. IR2 and IR3 still hold earlier results, which is why the check stops at MAC1: 7 +
    // 100.
    TransformMatrix identity = IdentityMatrix();
    SetRotationMatrix(&identity);
    SetTranslation(100, 0, 0);
    ExecuteGeometryCommand(0x80012 | 0 << 17 | 3 << 15 | 0 << 13);
    EXPECT_EQ((int32_t)Data(25), 107);
}

// Unshifted, 0x100 squared is 65536 and saturates IR1, while 181 squared is 32761 and just fits
// under 32767. Shifted right by 12 the squares become 16, 0 and 7, and nothing clamps.
TEST_F(Commands, SquareIR)
{
    WriteGeometryDataRegister(9, 0x100);
    WriteGeometryDataRegister(10, (uint32_t)-3);
    WriteGeometryDataRegister(11, 181);
    ExecuteGeometryCommand(0x28);
    EXPECT_EQ(Data(25), 65536u);
    EXPECT_EQ(Data(26), 9u);
    EXPECT_EQ(Data(27), 32761u);
    EXPECT_EQ(Data(9), 0x7FFFu);
    EXPECT_EQ(Flag(), 0x81000000u);
    // The first command replaced the IR registers with the squares, so the inputs are loaded
    // again.
    WriteGeometryDataRegister(9, 0x100);
    WriteGeometryDataRegister(10, (uint32_t)-3);
    WriteGeometryDataRegister(11, 181);
    ExecuteGeometryCommand(0x80028);
    EXPECT_EQ(Data(25), 16u);
    EXPECT_EQ(Data(26), 0u);
    EXPECT_EQ(Data(27), 7u);
    EXPECT_EQ(Flag(), 0u);
}

// The far colour is held times 16, so 200 becomes 3200 and factor 2048 goes half way: (1000 +
// 3200) / 2 = 2100. Colour bytes are MAC / 16, here 131, 162 and 96, with the top byte copied from
// RGBC.
TEST_F(Commands, FarColourInterpolations)
{
    SetFarColour(200, 200, 200);
    WriteGeometryDataRegister(9, 1000);
    WriteGeometryDataRegister(10, 2000);
    WriteGeometryDataRegister(11, (uint32_t)-100);
    LoadIR0(2048);
    WriteGeometryDataRegister(6, 0x30000000);
    ExecuteGeometryCommand(0x80011);
    EXPECT_EQ(Data(25), 2100u);
    EXPECT_EQ(Data(26), 2600u);
    EXPECT_EQ(Data(27), 1550u);
    EXPECT_EQ(Data(22), 0x3060A283u);
    EXPECT_EQ(Flag(), 0u);

    // Opcode 0x29 first multiplies the base colour by IR. Red is 128 * 16 * 1.0 = 2048, and moving
    // a quarter of the way to black leaves 1536. Blue is halved by IR3 first: 256, then 192.
    SetFarColour(0, 0, 0);
    WriteGeometryDataRegister(6, 0x3C204080);
    WriteGeometryDataRegister(9, 4096);
    WriteGeometryDataRegister(10, 4096);
    WriteGeometryDataRegister(11, 2048);
    LoadIR0(1024);
    ExecuteGeometryCommand(0x80029);
    EXPECT_EQ(Data(25), 1536u);
    EXPECT_EQ(Data(26), 768u);
    EXPECT_EQ(Data(27), 192u);
    EXPECT_EQ(Data(22), 0x3C0C3060u);
}

// Factor 0 leaves the colours unchanged, so what shows is the top byte: the codes 01, 02 and 03
// all give way to the one in RGBC, and the order of the entries is kept.
TEST_F(Commands, DepthCueTripleRecodesTheWholeFifo)
{
    const uint32_t colours[3] = {0x01102030, 0x02405060, 0x03708090};
    LoadColourFifoWords(colours);
    WriteGeometryDataRegister(6, 0x7F000000);
    LoadIR0(0);
    ExecuteGeometryCommand(0x8002A);
    EXPECT_EQ(Data(20), 0x7F102030u);
    EXPECT_EQ(Data(21), 0x7F405060u);
    EXPECT_EQ(Data(22), 0x7F708090u);
}

// With lm set, IR2 clamps to 0 while MAC2 keeps -8. The colour conversion takes -8 >> 4 = -1,
// which clamps too, so FLAG carries bit 23 for IR2 and bit 20 for green.
TEST_F(Commands, InterpolateIRByIR0)
{
    WriteGeometryDataRegister(9, 1600);
    WriteGeometryDataRegister(10, (uint32_t)-16);
    WriteGeometryDataRegister(11, 0);
    LoadIR0(2048);
    WriteGeometryDataRegister(6, 0x11000000);
    ExecuteGeometryCommand(0x8003D | 0x400);
    EXPECT_EQ(Data(25), 800u);
    EXPECT_EQ((int32_t)Data(26), -8);
    EXPECT_EQ(Data(10), 0u);
    EXPECT_EQ(Data(22), 0x11000032u);
    EXPECT_EQ(Flag(), 0x80900000u);
}

TEST_F(Commands, DataRegistersByNumber)
{
    ShortVector v{-1, 2, -3, 0};
    LoadVertices(&v, &v, &v);
    EXPECT_EQ(Data(0), 0x0002FFFFu);
    EXPECT_EQ(Data(5), 0xFFFFFFFDu) << "VZ is sign-extended";
    WriteGeometryDataRegister(7, 0xFFFFFFFF);
    EXPECT_EQ(Data(7), 0xFFFFu) << "OTZ is zero-extended";
    WriteGeometryDataRegister(16, 0x12345678);
    EXPECT_EQ(Data(16), 0x5678u);
    WriteGeometryDataRegister(8, 0x8000);
    EXPECT_EQ(Data(8), 0xFFFF8000u);
    LoadScreenXYTriple(Point(1, 1), Point(2, 2), Point(3, 3));
    WriteGeometryDataRegister(15, Point(9, 9));
    EXPECT_EQ(Data(14), Point(3, 3)) << "SXYP written alone";
    EXPECT_EQ(Data(15), Point(9, 9));
    // Four distinct depths make a shift visible: a push would leave 4 in register 18.
    LoadDepthFifo4(1, 2, 3, 4);
    WriteGeometryDataRegister(19, 44);
    EXPECT_EQ(Data(18), 3u) << "no FIFO move";
    EXPECT_EQ(Data(19), 44u);
    WriteGeometryDataRegister(23, 0xABCDEF01);
    EXPECT_EQ(Data(23), 0xABCDEF01u);
    // Register 28 and numbers past the end drop writes and read as 0, so a bad index must not
    // disturb the state.
    GeometryState before = SaveState();
    WriteGeometryDataRegister(28, 1);
    WriteGeometryDataRegister(0xFFFFFFFF, 1);
    EXPECT_EQ(SaveState(), before);
    EXPECT_EQ(Data(28), 0u);
    EXPECT_EQ(Data((uint32_t)-1), 0u);
}

TEST_F(Commands, ControlRegistersByNumber)
{
    EXPECT_EQ(ReadGeometryControlRegister(27), (uint32_t)-4194);
    EXPECT_EQ(ReadGeometryControlRegister(26), 1000u);
    EXPECT_EQ(ReadGeometryControlRegister(29), 341u);

    // The offsets are 16.16 fixed point. 0xFFFF0000 is -1 whole pixel, and the fraction 0x1234
    // written to register 25 reads back as 0.
    WriteGeometryControlRegister(24, 0xFFFF0000);
    int32_t x, y;
    ReadGeometryOffset(&x, &y);
    EXPECT_EQ(x, -1);
    WriteGeometryControlRegister(25, 0x00A01234);
    EXPECT_EQ(ReadGeometryControlRegister(25), 0x00A00000u);

    WriteGeometryControlRegister(31, 0x1000);
    EXPECT_EQ(Flag(), 0x1000u) << "bit 31 is not recomputed";

    // Registers 0 to 23 form three groups of eight. The fifth in each (4, 12, 20) holds a lone
    // 16-bit matrix element and reads back sign-extended. The chosen values have bit 15 set there,
    // for example 0x8002 at 4, so the extension is visible.
    for (uint32_t n = 0; n < 24; n++) {
        uint32_t value = 0x80017FFEu + n;
        WriteGeometryControlRegister(n, value);
        uint32_t want = n % 8 == 4 ? (uint32_t)(int32_t)(int16_t)value : value;
        EXPECT_EQ(ReadGeometryControlRegister(n), want) << n;
    }
    TransformMatrix lc;
    ReadLightColourMatrix(&lc);
    EXPECT_EQ(lc.m[0][2], (int16_t)0x800F) << "number 17 holds LR3 in its low half";
    EXPECT_EQ(lc.m[1][0], (int16_t)0x8001) << "and LG1 in its high half";
    EXPECT_EQ(lc.pad, 0) << "the pad after LB3 is not touched";

    GeometryState before = SaveState();
    WriteGeometryControlRegister(32, 5);
    EXPECT_EQ(SaveState(), before);
    EXPECT_EQ(ReadGeometryControlRegister(32), 0u);
}
