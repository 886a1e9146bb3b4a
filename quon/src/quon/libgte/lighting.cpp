// Colour and lighting: normals lit through the light matrices, base colours, depth cueing.
// Each command form clears FLAG first and summarises it at the end.

#include "quon/libgte/gte_internal.h"

// Turns normals or preloaded IR1-3 into colours on the FIFO, through stages that pass their
// results on in g_gte. LightStage leaves the light matrix times a normal in IR1-3, and ColourStage
// replaces that with the light-colour product plus back colour. The result is then pushed as it
// is, multiplied by RGBC, or moved toward the far colour by IR0. The stages cannot be reordered,
// because each reads the IR values the one before it left. The functions ending in Of load their
// operands first, run a command with a fixed word, and read the FIFO last.
static void LightStage(int index, int sf, int lm)
{
    const ShortVector &v = g_gte.v[index];
    MatrixVectorCore(sf, lm, g_gte.light.m, v.x, v.y, v.z, 0, 0, 0);
}

// The light-colour matrix times IR1-3 on top of the back colour.
static void ColourStage(int sf, int lm)
{
    // The back colour sits in the translation slot of the light record, not of the light-colour
    // record, whose own slot holds the far colour.
    const int32_t *bk = g_gte.light.t;
    MatrixVectorCore(sf, lm, g_gte.light_colour.m, g_gte.ir[1], g_gte.ir[2], g_gte.ir[3], bk[0], bk[1], bk[2]);
}

// Both steps read MAC1-3: the colour comes from MAC >> 4, not from the saturated IR. MAC1 = 4096
// gives 256, which is clamped to 255 and flagged.
static void PushSaturated(int lm)
{
    GteIRFromMac(lm);
    GtePushColour();
}

// With sf = 1, IR1 = 4096 and a red byte of 128, 4096 * 128 << 4 is 8388608, >> 12 is 2048, and
// the push stores 2048 >> 4 = 128, so an IR of 4096 leaves the base colour unchanged.
static void ModulateStage(int sf, int lm)
{
    // The product is at most 32768 * 255 * 16 in size, which fits 32 bits, so no MAC test is
    // needed.
    for (int k = 0; k < 3; k++)
        g_gte.mac[k + 1] = GteShl(g_gte.ir[k + 1] * (int32_t)GteColourByte(g_gte.rgbc, k), 4) >> (sf ? 12 : 0);
    PushSaturated(lm);
}

// IR0 = 0 keeps the start and 4096 reaches the far colour, as long as the step does not saturate.
// With sf = 1, start 128 << 16, far 0 and IR0 = 2048, the step is -2048, MAC becomes (8388608 -
// 4194304) >> 12 = 1024, and the pushed byte is 64.
void GteFarColourBody(const int64_t start[3], int sf, int lm)
{
    int shift = sf ? 12 : 0;
    for (int k = 0; k < 3; k++) {
        int64_t toward = (int64_t)g_gte.light_colour.t[k] * 4096 - start[k];
        GteTestMac(k, toward);
        int32_t step = (int32_t)(toward >> shift);
        // The step is clamped to the full signed range whatever lm says, because it is negative
        // when the far colour is the darker one. A flag set here stays even if the final IR value
        // fits.
        if (step < INT16_MIN || step > INT16_MAX) {
            g_gte.flag |= FLAG_IR1_SATURATED >> k;
            step = step < 0 ? INT16_MIN : INT16_MAX;
        }
        // The unsigned arithmetic wraps modulo 2^32, and the cast back to signed in the next line
        // makes the shift arithmetic.
        uint32_t sum = (uint32_t)step * (uint32_t)(int32_t)g_gte.ir[0] + (uint32_t)(int32_t)start[k];
        g_gte.mac[k + 1] = (int32_t)sum >> shift;
    }
    PushSaturated(lm);
}

// Depth cue from the lit colour: base (colour << 4) x IR of the colour stage.
static void DepthStageLit(int sf, int lm)
{
    int64_t start[3];
    // The widening to 64 bits has to come before the multiply: in unsigned 32-bit arithmetic a
    // negative IR would become a large positive start value.
    for (int k = 0; k < 3; k++) start[k] = (int64_t)(GteColourByte(g_gte.rgbc, k) << 4) * g_gte.ir[k + 1];
    GteFarColourBody(start, sf, lm);
}

static void NormalColourVertex(int index, uint32_t command)
{
    LightStage(index, GteSf(command), GteLm(command));
    ColourStage(GteSf(command), GteLm(command));
    // The matrix core has already saturated IR1-3 from the same MAC values, so the push alone is
    // enough.
    GtePushColour();
}

static void NormalColourColourVertex(int index, uint32_t command)
{
    LightStage(index, GteSf(command), GteLm(command));
    ColourStage(GteSf(command), GteLm(command));
    ModulateStage(GteSf(command), GteLm(command));
}

// Needs IR0 set beforehand; the light and colour stages leave it alone.
static void NormalColourDepthVertex(int index, uint32_t command)
{
    LightStage(index, GteSf(command), GteLm(command));
    ColourStage(GteSf(command), GteLm(command));
    DepthStageLit(GteSf(command), GteLm(command));
}

static void RunOnce(void (*vertex)(int, uint32_t), uint32_t command)
{
    g_gte.flag = 0;
    vertex(0, command);
    GteFinishFlag();
}

// FLAG is cleared once, so it gathers the bits of all three vertices. The three pushes replace the
// whole FIFO, leaving vertex i's colour in rgb[i].
static void RunTriple(void (*vertex)(int, uint32_t), uint32_t command)
{
    g_gte.flag = 0;
    for (int i = 0; i < 3; i++) vertex(i, command);
    GteFinishFlag();
}

void NormalColourCommand(uint32_t command)
{
    RunOnce(NormalColourVertex, command);
}
void NormalColourTripleCommand(uint32_t command)
{
    RunTriple(NormalColourVertex, command);
}
void NormalColourColourCommand(uint32_t command)
{
    RunOnce(NormalColourColourVertex, command);
}
void NormalColourColourTripleCommand(uint32_t command)
{
    RunTriple(NormalColourColourVertex, command);
}
void NormalColourDepthCommand(uint32_t command)
{
    RunOnce(NormalColourDepthVertex, command);
}
void NormalColourDepthTripleCommand(uint32_t command)
{
    RunTriple(NormalColourDepthVertex, command);
}

// Starts at the colour stage, so IR1-3 must already hold the light intensities; V0 is not used.
void ColourColourCommand(uint32_t command)
{
    g_gte.flag = 0;
    ColourStage(GteSf(command), GteLm(command));
    ModulateStage(GteSf(command), GteLm(command));
    GteFinishFlag();
}

// Takes its intensities from IR1-3 and its blend factor from IR0, both loaded beforehand.
void ColourDepthCommand(uint32_t command)
{
    g_gte.flag = 0;
    ColourStage(GteSf(command), GteLm(command));
    DepthStageLit(GteSf(command), GteLm(command));
    GteFinishFlag();
}

void DepthCueColourCommand(uint32_t command)
{
    g_gte.flag = 0;
    int64_t start[3];
    // Byte << 16 is the scale the lit path reaches with an IR of 4096: (c << 4) * 4096.
    for (int k = 0; k < 3; k++) start[k] = (int64_t)GteColourByte(g_gte.rgbc, k) << 16;
    GteFarColourBody(start, GteSf(command), GteLm(command));
    GteFinishFlag();
}

// Adds IR * IR0 to the MAC values left by an earlier operation. With sf = 1, MAC1 = 1000, IR1 =
// 2000 and IR0 = 2048, the sum is 4096000 + 4096000, and >> 12 gives 2000.
void InterpolateWithBaseCommand(uint32_t command)
{
    g_gte.flag = 0;
    for (int k = 0; k < 3; k++) {
        int32_t weighted = g_gte.ir[k + 1] * g_gte.ir[0];
        if (GteSf(command)) {
            int64_t sum = (int64_t)g_gte.mac[k + 1] * 4096 + weighted;
            GteTestMac(k, sum);
            g_gte.mac[k + 1] = (int32_t)(sum >> 12);
        } else {
            // Without the shift the sum wraps at 32 bits and the 44-bit test is not made.
            g_gte.mac[k + 1] = (int32_t)((uint32_t)g_gte.mac[k + 1] + (uint32_t)weighted);
        }
    }
    PushSaturated(GteLm(command));
    GteFinishFlag();
}

void DepthCueColour()
{
    DepthCueColourCommand(0x780010);
}
void NormalColourColour()
{
    NormalColourColourCommand(0x108041B);
}
void InterpolateWithBase0()
{
    // Bit 19 is clear in this word, so sf = 0; the word used by InterpolateWithBase12 has it set.
    InterpolateWithBaseCommand(0x1A0003E);
}
void InterpolateWithBase12()
{
    InterpolateWithBaseCommand(0x1A8003E);
}

static uint32_t Colour2(uint32_t *out)
{
    *out = g_gte.rgb[2];
    return g_gte.rgb[2];
}

static uint32_t ColourFifo(uint32_t *out0, uint32_t *out1, uint32_t *out2)
{
    ReadColourFifo(out0, out1, out2);
    return g_gte.rgb[2];
}

// The code byte of the result comes from whatever RGBC already holds, since no colour is loaded
// here.
uint32_t NormalColourOf(const ShortVector *normal, uint32_t *out)
{
    LoadVertex0(normal);
    NormalColourCommand(0xC8041E);
    return Colour2(out);
}

uint32_t NormalColourTripleOf(const ShortVector *n0, const ShortVector *n1, const ShortVector *n2, uint32_t *out0,
                              uint32_t *out1, uint32_t *out2)
{
    LoadVertices(n0, n1, n2);
    NormalColourTripleCommand(0xD80420);
    // The return value is the newest entry, which is the colour of n2.
    return ColourFifo(out0, out1, out2);
}

uint32_t NormalColourColourOf(const ShortVector *normal, const ColourVector *colour, uint32_t *out)
{
    LoadVertex0(normal);
    LoadColourCode(colour);
    NormalColourColourCommand(0x108041B);
    return Colour2(out);
}

uint32_t NormalColourColourTripleOf(const ShortVector *n0, const ShortVector *n1, const ShortVector *n2,
                                    const ColourVector *colour, uint32_t *out0, uint32_t *out1, uint32_t *out2)
{
    LoadVertices(n0, n1, n2);
    LoadColourCode(colour);
    NormalColourColourTripleCommand(0x118043F);
    return ColourFifo(out0, out1, out2);
}

uint32_t NormalColourDepthOf(const ShortVector *normal, const ColourVector *colour, int32_t factor, uint32_t *out)
{
    LoadVertex0(normal);
    LoadColourCode(colour);
    LoadIR0(factor);
    NormalColourDepthCommand(0xE80413);
    return Colour2(out);
}

uint32_t NormalColourDepthTripleOf(const ShortVector *n0, const ShortVector *n1, const ShortVector *n2,
                                   const ColourVector *colour, int32_t factor, uint32_t *out0, uint32_t *out1,
                                   uint32_t *out2)
{
    LoadVertices(n0, n1, n2);
    LoadColourCode(colour);
    LoadIR0(factor);
    NormalColourDepthTripleCommand(0xF80416);
    return ColourFifo(out0, out1, out2);
}

// The vector enters as IR1-3, cut to 16 bits, and so bypasses the light matrix.
uint32_t ColourDepthOf(const LongVector *v, const ColourVector *colour, int32_t factor, uint32_t *out)
{
    LoadIRLong(v);
    LoadColourCode(colour);
    LoadIR0(factor);
    ColourDepthCommand(0x1280414);
    return Colour2(out);
}

uint32_t ColourColourOf(const LongVector *v, const ColourVector *colour, uint32_t *out)
{
    LoadIRLong(v);
    LoadColourCode(colour);
    ColourColourCommand(0x138041C);
    return Colour2(out);
}

uint32_t DepthCueColourOf(const ColourVector *colour, int32_t factor, uint32_t *out)
{
    LoadColourCode(colour);
    LoadIR0(factor);
    DepthCueColourCommand(0x780010);
    return Colour2(out);
}
