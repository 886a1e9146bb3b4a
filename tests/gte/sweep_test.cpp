/*
 * Runs a table of operations through one parameterised test. For each entry the loop loads a
 * random register state, lets the entry's function draw its arguments from the same generator,
 * then reads FLAG and the output registers back. The entry's kind decides how much is checked:
 * kind 0 just has to come back without a crash or sanitizer report, and the others must also leave
 * FLAG consistent. Since state and arguments share one random stream, a failure at run n is
 * reproduced by running from the start, not by starting at n.
 */
#include "tests/gte/gte_fixture.h"

// Every operation on random registers and random arguments. Under the sanitizer build
// this is the check that no input reaches undefined behaviour; in both builds it checks
// what must hold whatever the input.

namespace {

struct Args {
    // A pointer, so that the const methods can still advance the shared generator.
    std::mt19937 *rng;
    int32_t word() const
    {
        return (int32_t)(*rng)();
    }
    ShortVector sv() const
    {
        return ShortVector{(int16_t)word(), (int16_t)word(), (int16_t)word(), (int16_t)word()};
    }
    LongVector lv() const
    {
        return LongVector{word(), word(), word()};
    }
    TransformMatrix tm() const
    {
        TransformMatrix m;
        // k walks the 3 by 3 part row by row: k = 5 fills m[1][2].
        for (int k = 0; k < 9; k++) m.m[k / 3][k % 3] = (int16_t)word();
        m.pad = (int16_t)word();
        for (int32_t &t : m.t) t = word();
        return m;
    }
    ColourVector cv() const
    {
        return ColourVector{(uint8_t)word(), (uint8_t)word(), (uint8_t)word(), (uint8_t)word()};
    }
};

// kind: 0 leaves FLAG alone, 1 follows the summary rule, 2 projects (and follows it).
struct Operation {
    // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
    // or underscores.
    const char *name;
    int kind;
    // A plain function pointer: the lambdas in the table capture nothing and reach the generator
    // through Args.
    void (*run)(const Args &);
};

const Operation kOperations[] = {
    {"PerspectiveTransformCore", 2, [](const Args &) { PerspectiveTransformCore(); }},
    {"PerspectiveTransformTripleCore", 2, [](const Args &) { PerspectiveTransformTripleCore(); }},
    {"AverageDepth3", 1, [](const Args &) { AverageDepth3(); }},
    {"AverageDepth4Of", 1, [](const Args &a) { AverageDepth4Of(a.word(), a.word(), a.word(), a.word()); }},
    {"ScreenWinding", 1, [](const Args &) { ScreenWinding(); }},
    {"ScreenWindingOfPoints", 1,
     [](const Args &a) { ScreenWindingOfPoints((uint32_t)a.word(), (uint32_t)a.word(), (uint32_t)a.word()); }},
    {"OuterProducts", 0,
     [](const Args &a) {
         LongVector x = a.lv(), y = a.lv(), out;
         ShortVector s = a.sv(), t = a.sv(), o;
         OuterProduct0(&x, &y, &out);
         OuterProduct12(&x, &y, &out);
         OuterProductLong12(&x, &y, &out);
         OuterProductShort0(&s, &t, &out);
         OuterProductShort12(&s, &t, &out);
         OuterProductShortIR0(&s, &t, &o);
         OuterProductShortIR12(&s, &t, &o);
         OuterProductRegisters();
         OuterProductCommand((uint32_t)a.word());
     }},
    {"MatrixMaths", 0,
     [](const Args &a) {
         TransformMatrix m = a.tm(), out;
         ShortVector angles = a.sv(), v = a.sv();
         LongVector l = a.lv(), lo;
         SinFixed(a.word());
         CosFixed(a.word());
         Atan2Fixed(a.word(), a.word());
         MatrixFromAnglesXYZ(&angles, &out);
         MatrixFromAnglesYXZ(&angles, &out);
         MatrixFromAnglesZYX(&angles, &out);
         RotateMatrixAboutX(a.word(), &m);
         RotateMatrixAboutY(a.word(), &m);
         RotateMatrixAboutZ(a.word(), &m);
         ScaleMatrixColumns(&m, &l);
         ApplyMatrixShort(&m, &v, &lo);
         ApplyRotationShort(&v, &lo);
         // Source and destination are the same matrix, so the transpose has to cope with
         // overwriting its own input.
         TransposeMatrix(&m, &m);
         SetMatrixTranslation(&m, &l);
     }},
    {"MultiplyMatrix", 1,
     [](const Args &a) {
         TransformMatrix m = a.tm(), n = a.tm();
         MultiplyMatrix(&m, &n);
     }},
    {"MultiplyMatrixToRotation", 1,
     [](const Args &a) {
         TransformMatrix m = a.tm(), n = a.tm();
         MultiplyMatrixToRotation(&m, &n);
     }},
    {"ComposeTransform", 1,
     [](const Args &a) {
         TransformMatrix m = a.tm(), n = a.tm(), out;
         ComposeTransform(&m, &n, &out);
     }},
    {"ComposeTransformRegisters", 1,
     [](const Args &a) {
         TransformMatrix m = a.tm(), n = a.tm(), out;
         ComposeTransformRegisters(&m, &n, &out);
     }},
    {"ApplyMatrixLong", 1,
     [](const Args &a) {
         TransformMatrix m = a.tm();
         LongVector v = a.lv(), out;
         ApplyMatrixLong(&m, &v, &out);
     }},
    {"RotateTranslateVector", 1,
     [](const Args &a) {
         ShortVector v = a.sv();
         LongVector out;
         uint32_t flag;
         RotateTranslateVector(&v, &out, &flag);
     }},
    {"RegisterProducts", 1,
     [](const Args &a) {
         uint32_t (*const products[])() = {RotateVertex0,          RotateVertex1,
                                           RotateVertex2,          RotateTranslateVertex0,
                                           RotateTranslateVertex1, RotateTranslateVertex2,
                                           RotateVertex0PlusBack,  RotateVertex1PlusBack,
                                           RotateVertex2PlusBack,  RotateIR,
                                           LightColourTimesIR};
         // The cast comes before the remainder because a negative word would give a negative
         // index. With 11 functions, 3000 runs call each about 270 times.
         products[(uint32_t)a.word() % 11]();
     }},
    {"SquareRoots", 0,
     [](const Args &a) {
         // Random words are negative about half the time and the square roots warn on those, so
         // stderr is captured and dropped.
         testing::internal::CaptureStderr();
         SquareRoot0(a.word());
         // Shifting by 0 to 31 spreads the magnitudes; the sign survives, so negative arguments
         // are still tried.
         SquareRoot12(a.word() >> ((uint32_t)a.word() % 32));
         testing::internal::GetCapturedStderr();
         LongVector l = a.lv(), lo;
         ShortVector s = a.sv(), so;
         NormaliseVector(&l, &so);
         NormaliseVectorShort(&s, &so);
         NormaliseVectorLong(&l, &lo);
     }},
    {"LightingCommand", 1,
     [](const Args &a) {
         void (*const forms[])(uint32_t) = {NormalColourCommand,       NormalColourTripleCommand,
                                            NormalColourColourCommand, NormalColourColourTripleCommand,
                                            NormalColourDepthCommand,  NormalColourDepthTripleCommand,
                                            ColourColourCommand,       ColourDepthCommand,
                                            DepthCueColourCommand,     InterpolateWithBaseCommand};
         // One draw picks one of the 10 forms and another is the raw command word, with no bits
         // held to particular settings.
         forms[(uint32_t)a.word() % 10]((uint32_t)a.word());
     }},
    {"LightingWrappers", 1,
     [](const Args &a) {
         ShortVector n0 = a.sv(), n1 = a.sv(), n2 = a.sv();
         ColourVector c = a.cv();
         LongVector v = a.lv();
         uint32_t o0, o1, o2;
         // Values 0 to 11 have their own case and default is reached by 12 alone, so the modulus
         // has to grow with the cases.
         switch ((uint32_t)a.word() % 13) {
         case 0: DepthCueColour(); break;
         case 1: NormalColourColour(); break;
         case 2: InterpolateWithBase0(); break;
         case 3: InterpolateWithBase12(); break;
         case 4: NormalColourOf(&n0, &o0); break;
         case 5: NormalColourTripleOf(&n0, &n1, &n2, &o0, &o1, &o2); break;
         case 6: NormalColourColourOf(&n0, &c, &o0); break;
         case 7: NormalColourColourTripleOf(&n0, &n1, &n2, &c, &o0, &o1, &o2); break;
         case 8: NormalColourDepthOf(&n0, &c, a.word(), &o0); break;
         case 9: NormalColourDepthTripleOf(&n0, &n1, &n2, &c, a.word(), &o0, &o1, &o2); break;
         case 10: ColourDepthOf(&v, &c, a.word(), &o0); break;
         case 11: ColourColourOf(&v, &c, &o0); break;
         default: DepthCueColourOf(&c, a.word(), &o0); break;
         }
     }},
    {"ExecuteGeometryCommand", 0, [](const Args &a) { ExecuteGeometryCommand((uint32_t)a.word()); }},
    {"Composites", 0,
     [](const Args &a) {
         // Four vertices and three normals are drawn once and shared by the calls below; the
         // smaller forms use the first of them.
         ShortVector v[4] = {a.sv(), a.sv(), a.sv(), a.sv()}, n[3] = {a.sv(), a.sv(), a.sv()};
         ColourVector c = a.cv();
         uint32_t s[4], rgb[3], flag;
         int32_t p, otz, nclip;
         PerspectiveTransformQuad(&v[0], &v[1], &v[2], &v[3], &s[0], &s[1], &s[2], &s[3], &p, &flag);
         PerspectiveTransformCullAverage4(&v[0], &v[1], &v[2], &v[3], &s[0], &s[1], &s[2], &s[3], &p, &otz, &flag);
         PerspectiveTransformWindingAverage3(&v[0], &v[1], &v[2], &s[0], &s[1], &s[2], &p, &otz, &flag, &nclip);
         PerspectiveTransformLit(&v[0], &n[0], &c, &s[0], &rgb[0], &flag, &otz);
         PerspectiveTransformLitColourWindingAverage3(&v[0], &v[1], &v[2], &n[0], &n[1], &n[2], &c, &s[0], &s[1], &s[2],
                                                      &rgb[0], &rgb[1], &rgb[2], &otz, &flag, &nclip);
     }},
    {"RegisterAccess", 0,
     [](const Args &a) {
         // Remainders 32 to 39 lie past the 32 registers of each set, so about one write in five
         // goes to a number that names no register.
         WriteGeometryDataRegister((uint32_t)a.word() % 40, (uint32_t)a.word());
         WriteGeometryControlRegister((uint32_t)a.word() % 40, (uint32_t)a.word());
         ReadGeometryDataRegister((uint32_t)a.word());
         ReadGeometryControlRegister((uint32_t)a.word());
     }},
    {"Setters", 0,
     [](const Args &a) {
         testing::internal::CaptureStderr();
         // A signed remainder gives -2 to 2, so zero and negative values come up often here;
         // whatever the two calls print is dropped.
         SetFogNear(a.word(), a.word() % 3);
         SetFogNearFar(a.word(), a.word(), a.word() % 3);
         testing::internal::GetCapturedStderr();
         SetAmbientColour(a.word(), a.word(), a.word());
         SetFarColour(a.word(), a.word(), a.word());
         SetGeometryOffset(a.word(), a.word());
         SetScreenDistance(a.word());
         LongVector l = a.lv();
         LoadRotationDiagonal(&l);
         LoadVertex0Long(&l);
         LoadIRLong(&l);
     }},
};

class Sweep : public testing::TestWithParam<Operation> {};

TEST_P(Sweep, RandomRegistersAndArguments)
{
    const Operation &op = GetParam();
    // The same seed for each operation: its random input does not depend on which others ran, or
    // in what order.
    std::mt19937 rng(42);
    Args args{&rng};
    for (int n = 0; n < 3000; n++) {
        // A fresh state for each run, so that what an operation left in the registers does not
        // carry into the next.
        LoadState(RandomState(rng));
        // FLAG is cleared after the random load, so that the bits read below were set by this
        // operation.
        if (op.kind) WriteGeometryControlRegister(31, 0);
        op.run(args);
        if (!op.kind) continue;
        uint32_t flag = Flag();
        // The low 12 bits of FLAG carry no error and have to read as zero.
        ASSERT_EQ(flag & 0xFFFu, 0u) << "run " << n;
        // Bit 31 has to be set exactly when at least one of the FLAG_SUMMARISED bits is; a missing
        // summary and a stray one both fail.
        ASSERT_EQ((flag >> 31) != 0, (flag & FLAG_SUMMARISED) != 0) << std::hex << flag << " run " << n;
        if (op.kind == 2) {
            // Register 14 packs the newest screen point, x in the low half and y in the high half,
            // both clamped to -1024..1023.
            uint32_t xy = Data(14);
            ASSERT_TRUE(Low(xy) >= -1024 && Low(xy) <= 1023 && High(xy) >= -1024 && High(xy) <= 1023) << n;
            // 4096, or 1.0 with 12 fraction bits, is the upper limit; a negative value would read
            // as a huge unsigned number and fail as well.
            ASSERT_LE(Data(8), 4096u) << n;
            ASSERT_EQ(Data(15), xy) << n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(All, Sweep, testing::ValuesIn(kOperations),
                         [](const testing::TestParamInfo<Operation> &info) { return info.param.name; });

} // namespace
