// The fast mixer against the per-frame model over long randomised runs: every
// output sample and every bit of the processor state must agree.

#include "spu_fixture.h"
#include "spu_frame_model.h"

#include <cstring>
#include <random>

namespace {

using Random = std::mt19937;

int Pick(Random &rng, int lo, int hi)
{
    return std::uniform_int_distribution<int>(lo, hi)(rng);
}

uint8_t BlockFlags(Random &rng)
{
    int roll = Pick(rng, 0, 99);
    if (roll < 70) return 0;
    if (roll < 80) return BLOCK_LOOP_START;
    if (roll < 90) return BLOCK_END | BLOCK_REPEAT;
    if (roll < 95) return BLOCK_END;
    return (uint8_t)rng();
}

void FillRam(Random &rng)
{
    for (uint32_t a = 0; a < SPU_RAM_SIZE; a += 16) {
        g_spu.ram[a] = (uint8_t)rng();
        g_spu.ram[a + 1] = BlockFlags(rng);
        for (int i = 2; i < 16; i++) g_spu.ram[a + i] = (uint8_t)rng();
    }
}

// Most samples sit above the capture area and below the reverb work area; some
// start inside either, where the mix itself rewrites what the voice reads.
uint16_t SampleAddress(Random &rng)
{
    int roll = Pick(rng, 0, 9);
    if (roll == 0) return (uint16_t)Pick(rng, 0, 0x1FF);
    if (roll == 1) return (uint16_t)Pick(rng, 0x8000, 0xFFFF);
    return (uint16_t)Pick(rng, 0x200, 0x7FFF);
}

uint16_t ReverbStart(Random &rng)
{
    const uint16_t starts[] = {0x0000, 0x0100, 0x4000, 0x8000, 0xA000, 0xC000, 0xE000, 0xFFF0};
    return Pick(rng, 0, 3) ? starts[Pick(rng, 0, 7)] : (uint16_t)rng();
}

void SetVoice(Random &rng, int v)
{
    uint32_t base = 16u * v;
    const uint16_t pitches[] = {0x1000, 0x0800, 0x2000, 0x3FFF, 0x4000, 0xFFFF, 0x0001, 0x0000};
    Quon_SpuWrite(base + 0x0, (uint16_t)(Pick(rng, 0, 5) ? rng() & 0x7FFF : rng()));
    Quon_SpuWrite(base + 0x2, (uint16_t)(Pick(rng, 0, 5) ? rng() & 0x7FFF : rng()));
    Quon_SpuWrite(base + 0x4, Pick(rng, 0, 2) ? (uint16_t)Pick(rng, 0, 0x4800) : pitches[Pick(rng, 0, 7)]);
    Quon_SpuWrite(base + 0x6, SampleAddress(rng));
    Quon_SpuWrite(base + 0xE, SampleAddress(rng));
    Quon_SpuWrite(base + 0x8, (uint16_t)rng());
    Quon_SpuWrite(base + 0xA, (uint16_t)rng());
}

// Some taps share an address, where one side reads or overwrites what the
// other has just written.
void SetReverb(Random &rng)
{
    for (uint32_t off = 0x1C0; off < 0x200; off += 2) Quon_SpuWrite(off, (uint16_t)rng());
    for (int shared = Pick(rng, -2, 3); shared > 0; shared--) {
        uint32_t from = (uint32_t)(0x1D4 + 2 * Pick(rng, 0, 19)), to = (uint32_t)(0x1D4 + 2 * Pick(rng, 0, 19));
        Quon_SpuWrite(to, Quon_SpuRead(from));
    }
    Quon_SpuWrite(REG_REVERB_START, ReverbStart(rng));
}

// A third of the time the reverb is not heard at all.
void SetReverbVolumes(Random &rng)
{
    bool silent = Pick(rng, 0, 2) == 0;
    Quon_SpuWrite(REG_REVERB_VOL_L, silent ? 0 : (uint16_t)rng());
    Quon_SpuWrite(REG_REVERB_VOL_R, silent ? 0 : (uint16_t)rng());
}

uint16_t Control(Random &rng)
{
    uint16_t c = (uint16_t)(rng() & ~(CONTROL_VOICES_ON | CONTROL_REVERB_WRITE | CONTROL_CD_AUDIO));
    if (Pick(rng, 0, 7)) c |= CONTROL_VOICES_ON;
    if (Pick(rng, 0, 2)) c |= CONTROL_REVERB_WRITE;
    if (Pick(rng, 0, 1)) c |= CONTROL_CD_AUDIO;
    return c;
}

void StartAll(Random &rng)
{
    FillRam(rng);
    Quon_SpuWrite(REG_CONTROL, Control(rng));
    const uint32_t volumes[] = {REG_MAIN_VOL_L, REG_MAIN_VOL_R, REG_REVERB_VOL_L,   REG_REVERB_VOL_R,
                                REG_CD_VOL_L,   REG_CD_VOL_R,   REG_REVERB_SEND_LO, REG_REVERB_SEND_HI,
                                0x194,          0x196};
    for (uint32_t off : volumes) Quon_SpuWrite(off, (uint16_t)rng());
    SetReverbVolumes(rng);
    SetReverb(rng);
    for (int v = 0; v < SPU_VOICES; v++) SetVoice(rng, v);
    Quon_SpuWrite(REG_KEY_ON_LO, 0xFFFF);
    Quon_SpuWrite(REG_KEY_ON_HI, 0x00FF);
}

// A voice as a loaded state block may leave it: any value the loader lets through.
void Restored(Random &rng, SpuVoice &v)
{
    const uint32_t phases[] = {0x4FFFF, 0x50000, 0x123456, 0xFFFFFFFF};
    v.phase = Pick(rng, 0, 1) ? (uint32_t)rng() & 0x7FFFF : phases[Pick(rng, 0, 3)];
    v.next_sample = (uint32_t)Pick(rng, 0, SPU_BLOCK_SAMPLES);
    v.block_needed = (uint32_t)Pick(rng, 0, 1);
    v.block_flags = Pick(rng, 0, 1) ? (uint32_t)(rng() & 0xFF) : (uint32_t)BLOCK_END;
    v.ring_pos = (uint32_t)Pick(rng, 0, 3);
    v.env_level = Pick(rng, 0, 0x7FFF);
    v.env_phase = Pick(rng, ENV_ATTACK, ENV_OFF);
    v.env_counter = (uint32_t)rng();
    v.env_hold = (uint32_t)Pick(rng, 0, 1) * (uint32_t)Pick(rng, 0, 255);
    v.start_delay = (uint32_t)Pick(rng, 0, 1) * (uint32_t)Pick(rng, 0, 255);
    v.keyoff_delay = (uint32_t)Pick(rng, 0, 1) * (uint32_t)Pick(rng, 0, 255);
    v.released = (uint32_t)Pick(rng, 0, 1);
    v.active = 1;
    if (Pick(rng, 0, 1)) g_spu.ram[(v.block_address + 1) & SPU_RAM_MASK] = BLOCK_END; // a one-shot next
}

// What happens between two mixes: notes start and stop, registers change.
void Events(Random &rng)
{
    int events = Pick(rng, 0, 6);
    if (Pick(rng, 0, 3) == 0) Restored(rng, g_spu.voices[Pick(rng, 0, SPU_VOICES - 1)]);
    for (int e = 0; e < events; e++) {
        switch (Pick(rng, 0, 9)) {
        case 0: Quon_SpuWrite(REG_KEY_ON_LO, (uint16_t)(rng() & rng())); break;
        case 1: Quon_SpuWrite(REG_KEY_ON_HI, (uint16_t)(rng() & 0xFF)); break;
        case 2: Quon_SpuWrite(REG_KEY_OFF_LO, (uint16_t)rng()); break;
        case 3: Quon_SpuWrite(REG_KEY_OFF_HI, (uint16_t)rng()); break;
        case 4: SetVoice(rng, Pick(rng, 0, SPU_VOICES - 1)); break;
        case 5: Quon_SpuWrite(16u * Pick(rng, 0, SPU_VOICES - 1) + 2 * Pick(rng, 0, 2), (uint16_t)rng()); break;
        case 6: Quon_SpuWrite(REG_CONTROL, Control(rng)); break;
        case 7: Quon_SpuWrite((uint32_t)(0x180 + 2 * Pick(rng, 0, 31)), (uint16_t)rng()); break;
        case 8:
            Pick(rng, 0, 3) ? Quon_SpuWrite((uint32_t)(0x1C0 + 2 * Pick(rng, 0, 31)), (uint16_t)rng()) : SetReverb(rng);
            if (Pick(rng, 0, 3) == 0) SetReverbVolumes(rng);
            break;
        default: Quon_SpuSetOutputGain(Pick(rng, 0, 1) ? 1.0f : (float)Pick(rng, 0, 100) / 100.0f); break;
        }
    }
    if (Pick(rng, 0, 9) == 0) {
        for (auto &f : g_spu.cd_ring) f[0] = (int16_t)rng(), f[1] = (int16_t)rng();
        g_spu.cd_read = (uint32_t)Pick(rng, 0, CD_RING_FRAMES - 1);
        g_spu.cd_count = (uint32_t)Pick(rng, 0, CD_RING_FRAMES);
    }
}

int Frames(Random &rng)
{
    switch (Pick(rng, 0, 4)) {
    case 0: return Pick(rng, 1, 3);
    case 1: return Pick(rng, 1, 64);
    case 2: return Pick(rng, 1, 800);
    default: return Pick(rng, 1, 5000);
    }
}

struct Snapshot {
    std::vector<uint8_t> state;
    std::vector<int16_t> cd_ring;
    uint32_t cd_read, cd_count;
};

Snapshot Take()
{
    Snapshot s{std::vector<uint8_t>(Quon_SpuStateSize(1)), {}, g_spu.cd_read, g_spu.cd_count};
    Quon_SpuStateSave(s.state.data(), 1);
    s.cd_ring.assign(&g_spu.cd_ring[0][0], &g_spu.cd_ring[0][0] + 2 * CD_RING_FRAMES);
    return s;
}

void Restore(const Snapshot &s)
{
    Quon_SpuStateLoad(s.state.data(), 1);
    std::memcpy(g_spu.cd_ring, s.cd_ring.data(), sizeof g_spu.cd_ring);
    g_spu.cd_read = s.cd_read;
    g_spu.cd_count = s.cd_count;
}

bool Same(const Snapshot &a, const Snapshot &b)
{
    return a.state == b.state && a.cd_ring == b.cd_ring && a.cd_read == b.cd_read && a.cd_count == b.cd_count;
}

struct Agreement {
    bool samples, state;
};

// n frames from the fast mixer and, from the same state, from the model; the
// model's state stays.
Agreement MixBoth(int n)
{
    Snapshot before = Take();
    std::vector<int16_t> fast(2 * (size_t)n), model(2 * (size_t)n);
    Quon_SpuMix(fast.data(), n);
    Snapshot fast_after = Take();
    Restore(before);
    ModelSpuMix(model.data(), n);
    return {fast == model, Same(fast_after, Take())};
}

} // namespace

class MixExact : public SpuTest {
  protected:
    void RunAgainstModel();
};

void MixExact::RunAgainstModel()
{
    for (unsigned seed = 1; seed <= 6; seed++) {
        SetUp();
        Random rng(seed);
        StartAll(rng);
        for (int round = 0; round < 250; round++) {
            Events(rng);
            int n = Frames(rng);
            Agreement agree = MixBoth(n);
            ASSERT_TRUE(agree.samples) << "seed " << seed << " round " << round << " frames " << n;
            ASSERT_TRUE(agree.state) << "seed " << seed << " round " << round << " frames " << n;
        }
    }
}

// Once with the narrow vector forms and, where the processor has them, once
// with the wide ones.
TEST_F(MixExact, LongRandomRunsMatchThePerFrameModel)
{
    for (bool wide : {false, true}) {
        if (SpuUseWideVectors(wide) != wide) continue;
        SCOPED_TRACE(wide ? "wide vectors" : "narrow vectors");
        RunAgainstModel();
    }
    SpuUseWideVectors(true);
}

// A voice restored inside a one-shot block at a phase that pushes 19 samples
// in its first frame leaves the block for its repeat address at the start of
// RAM, and plays on through blocks that the capture rewrites during the mix.
TEST_F(MixExact, FastVoiceLeavesAOneShotBlockIntoTheCaptureArea)
{
    Random rng(99);
    FillRam(rng);
    for (uint32_t a = 0; a < 0x1000; a += 16) g_spu.ram[a + 1] = 0;
    Quon_SpuWrite(REG_CONTROL, CONTROL_VOICES_ON);
    Quon_SpuWrite(REG_MAIN_VOL_L, 0x3FFF);
    Quon_SpuWrite(REG_MAIN_VOL_R, 0x3FFF);
    Quon_SpuWrite(0x0, 0x3FFF);
    Quon_SpuWrite(0x2, 0x3FFF);
    Quon_SpuWrite(0x4, 0x1000);
    SetupVoice(0, 0x2000, 0, 0x000F, 0);
    KeyOn(0);
    Mix(8);
    SpuVoice &v = g_spu.voices[0];
    v.block_flags = BLOCK_END;
    v.block_needed = 0;
    v.next_sample = 10;
    v.phase = 0x130000;
    Agreement agree = MixBoth(600);
    EXPECT_TRUE(agree.samples);
    EXPECT_TRUE(agree.state);
    EXPECT_EQ(g_spu.voices[0].active, 1u);
    EXPECT_GT(g_spu.voices[0].block_address, 0x100u);
    EXPECT_LT(g_spu.voices[0].block_address, 0x1000u);
}
