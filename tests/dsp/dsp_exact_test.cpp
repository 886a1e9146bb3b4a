// The chip against the plain per-sample model over long randomised runs in
// both stereo modes: every output and every byte of the record must agree.
#include <cstddef>
#include <cstring>
#include <random>

#include "tests/dsp/dsp_rig.h"
#include "tests/dsp/dsp_sample_model.h"

namespace {

using Random = std::mt19937;

// Both ends are included, so Pick(rng, 0, 6) indexes an array of seven; lo must not exceed hi. The
// standard library chooses the distribution's algorithm, so one seed may give a different run on
// another platform.
int Pick(Random &rng, int lo, int hi)
{
    return std::uniform_int_distribution<int>(lo, hi)(rng);
}

// Mostly small values, with the extremes of 16 bits where products and sums
// reach their limits.
uint16_t Word(Random &rng)
{
    const uint16_t edges[] = {0x8000, 0x7FFF, 0xFFFF, 0x0000, 0x0001, 0xC000, 0x4000};
    // One roll in ten takes an edge, three in ten take any 16 bits, and six in ten take a value
    // within 0x800 of zero. A negative value wraps: -0x800 becomes 0xF800.
    int roll = Pick(rng, 0, 9);
    if (roll == 0) return edges[Pick(rng, 0, 6)];
    if (roll < 4) return static_cast<uint16_t>(rng());
    return static_cast<uint16_t>(Pick(rng, -0x800, 0x800));
}

// Pans mostly near the centre; now and then one near the end of the DSP ROM,
// where a gain's index wraps, or anywhere.
uint16_t Pan(Random &rng)
{
    // Thirty-eight draws in forty stay close to the centre pan 0x120, so the two rare cases do not
    // crowd out ordinary mixing.
    switch (Pick(rng, 0, 39)) {
    case 0: return static_cast<uint16_t>(Pick(rng, 0xE00, 0xFFF));
    case 1: return static_cast<uint16_t>(rng());
    default: return static_cast<uint16_t>(Pick(rng, 0x100, 0x140));
    }
}

// Pairs a register with the generator for its values, so that one table row settles both.
struct Register {
    int number;
    uint16_t (*value)(Random &);
};

uint16_t Any(Random &rng)
{
    return static_cast<uint16_t>(rng());
}
uint16_t Bank(Random &rng)
{
    return static_cast<uint16_t>(Pick(rng, 0, 7) | (Pick(rng, 0, 1) << 15));
}
// A quarter of the draws land on or beside 0x7FFF/0x8000 and 0xFFFF/0x0000, where a 16-bit address
// changes sign or wraps.
uint16_t Address(Random &rng)
{
    const uint16_t edges[] = {0x7FFF, 0x7FF0, 0x8000, 0x8010, 0xFFFF, 0x0000};
    return Pick(rng, 0, 3) ? static_cast<uint16_t>(rng()) : edges[Pick(rng, 0, 5)];
}
// A rate of 0x1000 steps one byte a sample, so four draws in five move at most three bytes a
// sample; the rest may be any rate.
uint16_t Rate(Random &rng)
{
    return Pick(rng, 0, 4) ? static_cast<uint16_t>(Pick(rng, 0, 0x3000)) : static_cast<uint16_t>(rng());
}
// The usual range reaches below mode 1's zero length at 0x554 and beyond the full lengths at 0x954
// (mode 1) and 0x93C (mode 2). The cast to int gives both arms of the conditional one type.
uint16_t EchoEnd(Random &rng)
{
    return static_cast<uint16_t>(Pick(rng, 0, 3) ? Pick(rng, 0x540, 0x960) : static_cast<int>(rng() & 0xFFFF));
}
// Delays of 0 to 50 fit the delay line's 51 entries; one draw in four may lie far outside it.
uint16_t Delay(Random &rng)
{
    return static_cast<uint16_t>(Pick(rng, 0, 3) ? Pick(rng, 0, 50) : static_cast<int>(rng() & 0xFFFF));
}
uint16_t Small(Random &rng)
{
    return static_cast<uint16_t>(Pick(rng, 0, 1));
}

// A register of one of the chip's fields, with a value it is likely to hold.
void WriteSome(Random &rng, DspState *a, DspState *b)
{
    // The table is rebuilt on every call because its register numbers depend on these draws: c
    // picks one of 16 voices, v one of three. Rows are equally likely, so 0x93 is written sixteen
    // times as often as the volume of one given voice. Register 0xE3 is absent because WriteState
    // handles it.
    int c = Pick(rng, 0, 15), v = Pick(rng, 0, 2);
    const Register registers[] = {
        {8 * c + 0, Bank},
        {8 * c + 1, Address},
        {8 * c + 2, Rate},
        {8 * c + 3, Any},
        {8 * c + 4, Word},
        {8 * c + 5, Address},
        {8 * c + 6, Word},
        {0xBA + c, Word},
        {0x80 + c, Pan},
        {0x90 + v, Pan},
        {0xCA + 4 * v, Any},
        {0xCB + 4 * v, Any},
        {0xCC + 4 * v, Bank},
        {0xCD + 4 * v, Word},
        {0xD6 + v, Small},
        {0x93, Word},
        {0xD9, EchoEnd},
        {0xDE + Pick(rng, 0, 3), Delay},
        {0xE2, Small},
        {0xE4 + Pick(rng, 0, 3), Word},
        {0xDA + Pick(rng, 0, 3), Any},
    };
    const Register &r = registers[Pick(rng, 0, static_cast<int>(std::size(registers)) - 1)];
    // Drawn once, outside the loop, so that both records receive the same value.
    uint16_t value = r.value(rng);
    for (DspState *dsp : {a, b}) {
        // The data bytes go first: they only fill the latch, and the register write then stores
        // the latch in the field.
        PortDspWrite(dsp, DSP_WRITE_DATA_HIGH, static_cast<uint8_t>(value >> 8));
        PortDspWrite(dsp, DSP_WRITE_DATA_LOW, static_cast<uint8_t>(value));
        PortDspWrite(dsp, DSP_WRITE_REGISTER, static_cast<uint8_t>(r.number));
    }
}

// Filter refreshes of either mode, re-initialisation, or nothing new.
uint16_t NextState(Random &rng)
{
    const uint16_t states[] = {DSP_STATE_REFRESH_1, DSP_STATE_REFRESH_2, DSP_STATE_INIT_2,
                               DSP_STATE_NORMAL_1,  DSP_STATE_NORMAL_2,  0x1234};
    return states[Pick(rng, 0, 5)];
}

void WriteState(uint16_t state, DspState *a, DspState *b)
{
    for (DspState *dsp : {a, b}) {
        PortDspWrite(dsp, DSP_WRITE_DATA_HIGH, static_cast<uint8_t>(state >> 8));
        PortDspWrite(dsp, DSP_WRITE_DATA_LOW, static_cast<uint8_t>(state));
        PortDspWrite(dsp, DSP_WRITE_REGISTER, 0xE3);
    }
}

// What a loaded state block may hold that no register write sets: any
// filter length with a position the loader lets through, extreme voice
// outputs, echo and delay positions.
void Restore(Random &rng, DspState *dsp)
{
    // Each filter has one chance in three of being refilled; otherwise it keeps its running
    // contents.
    for (DspFir *f : {&dsp->wet_fir[0], &dsp->wet_fir[1], &dsp->dry_fir[0], &dsp->dry_fir[1]}) {
        if (Pick(rng, 0, 2)) continue;
        f->tap_count = Pick(rng, 0, DSP_FIR_TAPS);
        // The history is one entry shorter than the taps, since the last tap weighs the input
        // itself. With 95 taps the position runs from 0 to 93; with two or fewer it stays 0.
        f->position = Pick(rng, 0, f->tap_count > 2 ? f->tap_count - 2 : 0);
        for (int16_t &t : f->taps) t = static_cast<int16_t>(Word(rng));
        for (int16_t &x : f->line) x = static_cast<int16_t>(Word(rng));
    }
    // About half the outputs sit at -32768, which drives the mix sums to their limits.
    for (int16_t &o : dsp->voice_out) o = static_cast<int16_t>(Pick(rng, 0, 1) ? Word(rng) : 0x8000);
    // The position may lie beyond the current echo length, which is left alone here, so the next
    // sample has to cope with it.
    dsp->echo_position = static_cast<int16_t>(Pick(rng, 0, DSP_ECHO_LINE - 1));
    dsp->echo_last = static_cast<int16_t>(Word(rng));
    for (int16_t &x : dsp->echo_line) x = static_cast<int16_t>(Word(rng));
    for (DspDelay *d : {&dsp->wet_delay[0], &dsp->wet_delay[1], &dsp->dry_delay[0], &dsp->dry_delay[1]}) {
        d->write_position = static_cast<int16_t>(Pick(rng, 0, DSP_DELAY_LINE - 1));
        d->read_position = static_cast<int16_t>(Pick(rng, 0, DSP_DELAY_LINE - 1));
        for (int16_t &x : d->line) x = static_cast<int16_t>(Word(rng));
    }
    dsp->state_counter = Pick(rng, 0, 5);
}

// The record's bytes from the data latch up to the register map.
bool SameRecord(const DspState &a, const DspState &b)
{
    // The map is left out because it holds the addresses of its own record's fields, which differ
    // between two records.
    size_t from = offsetof(DspState, data_latch), to = offsetof(DspState, map);
    return std::memcmp(reinterpret_cast<const uint8_t *>(&a) + from, reinterpret_cast<const uint8_t *>(&b) + from,
                       to - from) == 0;
}

} // namespace

TEST_F(DspRig, LongRandomRunsMatchThePlainModel)
{
    for (unsigned seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Random rng(seed);
        for (auto &b : samples) b = static_cast<uint8_t>(rng());
        for (auto &w : rom) w = Word(rng);
        DspState model;
        PowerOn();
        PortDspInit(&model, samples.data(), kSampleRomSize, rom.data());
        int16_t model_out[2];
        Sample();
        ModelDspSample(&model, model_out);
        // Even seeds ask for mode 2 while start-up is still under way; odd seeds let it run on
        // into mode 1.
        if (seed % 2 == 0) WriteState(DSP_STATE_INIT_2, &dsp, &model);
        for (int i = 0; i < 10; ++i) {
            Sample();
            ModelDspSample(&model, model_out);
        }
        ASSERT_EQ(dsp.state, seed % 2 ? DSP_STATE_NORMAL_1 : DSP_STATE_NORMAL_2);
        for (int i = 0; i < 200; ++i) WriteSome(rng, &dsp, &model);
        for (int step = 0; step < 60000; ++step) {
            // A quarter of the samples follow a register write. A state write and a restore each
            // come about once in a thousand, or some sixty times a seed.
            int roll = Pick(rng, 0, 999);
            if (roll < 250) WriteSome(rng, &dsp, &model);
            if (roll == 998) WriteState(NextState(rng), &dsp, &model);
            if (roll == 999) {
                Restore(rng, &dsp);
                size_t from = offsetof(DspState, data_latch), to = offsetof(DspState, map);
                // Only one record is filled at random and then copied, since a second Restore
                // would draw other values. The copy stops before the map; otherwise the model's
                // register writes would land in the chip's fields.
                std::memcpy(reinterpret_cast<uint8_t *>(&model) + from, reinterpret_cast<uint8_t *>(&dsp) + from,
                            to - from);
            }
            Sample();
            ModelDspSample(&model, model_out);
            ASSERT_EQ(out[0], model_out[0]) << "sample " << step;
            ASSERT_EQ(out[1], model_out[1]) << "sample " << step;
            ASSERT_TRUE(SameRecord(dsp, model)) << "sample " << step;
        }
        EXPECT_TRUE(dsp.state == DSP_STATE_NORMAL_1 || dsp.state == DSP_STATE_NORMAL_2);
    }
}
