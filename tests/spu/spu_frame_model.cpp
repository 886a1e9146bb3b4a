/*
 * Computes the mixer's output frame by frame from the shared g_spu state. ModelSpuMix calls Frame,
 * which pulls a CD frame, steps the active voices through decoding, interpolation and envelope,
 * feeds their sum to the reverb, mixes both sides and captures the results into sound RAM. A run
 * changes g_spu just as mixing does, so a comparison must start both mixers from equal states. The
 * order of steps within a frame matters, because voices, reverb and capture share the same RAM.
 */
#include "spu_frame_model.h"

#include "quon/spu/libcd.h"
#include "quon/spu/spu_core.h"

#include <cstring>

namespace {

struct Rate {
    bool due;
    int32_t increase, decrease;
};

// Turns a rate index into a step size and the frames on which it applies. Below 48 a step is due
// every frame and grows as r falls: r = 0 adds 7 << 11 = 14336. From 48 the step stays small and
// the period doubles every four indices: r = 52 gives period 4, due when d & 3 is 2.
Rate EnvelopeRate(int r, uint32_t d)
{
    int shift = r >> 2;
    uint32_t period = r < 48 ? 1u : 1u << (shift - 11);
    int scale = r < 48 ? 11 - shift : 0;
    return {(d & (period - 1)) == (period >> 1), (7 - (r & 3)) * (1 << scale), (-8 + (r & 3)) * (1 << scale)};
}

int32_t Decrease(int32_t level, int32_t amount, bool exponential)
{
    // The amount is negative and the shift rounds down, so an exponential fall still loses at
    // least 1 from a positive level and reaches zero.
    return exponential ? level + ((level * amount) >> 15) : level + amount;
}

void EnvelopeStep(SpuVoice &v)
{
    // The counter runs on during a hold, so the hold does not shift the frames on which steps fall
    // due.
    uint32_t d = v.env_counter++;
    if (v.env_hold) {
        v.env_hold--;
        return;
    }
    if (v.released && v.env_phase != ENV_OFF) v.env_phase = ENV_RELEASE;
    if (v.env_phase == ENV_ATTACK) {
        int r = (v.adsr1 >> 8) & 0x7F;
        // Exponential rise is approximated by going four times slower from 0x6000: adding 8 to the
        // index quarters the step or lengthens the period to match.
        if ((v.adsr1 & 0x8000) && v.env_level >= 0x6000) r += 8;
        Rate rate = EnvelopeRate(r, d);
        if (!rate.due) return;
        v.env_level += rate.increase;
        // Decay starts on the next frame, since only one phase runs per call.
        if (v.env_level >= 0x7FFF) v.env_level = 0x7FFF, v.env_phase = ENV_DECAY;
    } else if (v.env_phase == ENV_DECAY) {
        Rate rate = EnvelopeRate(4 * ((v.adsr1 >> 4) & 0xF), d);
        if (!rate.due) return;
        v.env_level = Decrease(v.env_level, rate.decrease, true);
        if (v.env_level < 0) v.env_level = 0;
        // The sustain field counts in steps of 0x800: a field of 7 ends decay once the level is
        // below 0x4000.
        if (((v.env_level >> 11) & 0xF) <= (v.adsr1 & 0xF)) v.env_phase = ENV_SUSTAIN;
    } else if (v.env_phase == ENV_SUSTAIN) {
        int r = (v.adsr2 >> 6) & 0x7F;
        bool exponential = v.adsr2 & 0x8000;
        if (!(v.adsr2 & 0x4000)) {
            if (exponential && v.env_level >= 0x6000) r += 8;
            Rate rate = EnvelopeRate(r, d);
            if (rate.due) v.env_level = v.env_level + rate.increase > 0x7FFF ? 0x7FFF : v.env_level + rate.increase;
            return;
        }
        Rate rate = EnvelopeRate(r, d);
        if (!rate.due) return;
        v.env_level = Decrease(v.env_level, rate.decrease, exponential);
        // A sustain that falls to zero keeps the voice active; of the phases here, only release
        // switches it off.
        if (v.env_level < 0) v.env_level = 0;
    } else if (v.env_phase == ENV_RELEASE) {
        Rate rate = EnvelopeRate(4 * (v.adsr2 & 0x1F), d);
        if (!rate.due) return;
        v.env_level = Decrease(v.env_level, rate.decrease, v.adsr2 & 0x20);
        if (v.env_level <= 0) v.env_level = 0, v.env_phase = ENV_OFF, v.active = 0;
    }
}

int32_t Reg16(uint32_t offset)
{
    return (int16_t)SpuReg(offset);
}

// Maps a register value, in units of 8 bytes from the moving reverb cursor, into the work area
// between its base and the end of RAM. With base 0x70000, cursor 0x7FFF0 and value 4, the sum
// wraps to 0x10 and lands on 0x70010.
uint32_t WorkAddress(uint16_t value, int adjust)
{
    uint32_t base = (uint32_t)SpuReg(REG_REVERB_START) * 8;
    uint32_t a = (g_spu.reverb_address + 8u * value + (uint32_t)adjust) & SPU_RAM_MASK;
    if (a < base) a = (a + base) & SPU_RAM_MASK;
    return a;
}

int32_t ReadAt(uint32_t reg)
{
    return SpuRamSample(WorkAddress(SpuReg(reg), 0));
}

// Takes the register's value, whereas ReadAt takes its offset. With reverb writes disabled, the
// network still reads RAM and produces output.
void WriteAt(uint16_t value, int32_t sample)
{
    if (SpuReg(REG_CONTROL) & CONTROL_REVERB_WRITE) SpuRamStoreSample(WorkAddress(value, 0), (int16_t)sample);
}

int32_t Decimate(int side)
{
    static const int32_t taps[10] = {20492, -5920, 2664, -1232, 532, -206, 70, -20, 4, -2};
    // The newest input sits at offset 64, the same slot as 0, so the centre at 45 lies 19 frames
    // back and the filter spans offsets 26 to 64. Reverb must store the current input before this
    // runs.
    auto x = [&](int j) { return g_spu.reverb_in[(g_spu.sample_counter + j) & 63][side]; };
    int32_t sum = (x(45) * 32768) >> 15;
    for (int t = 0; t < 10; t++) {
        // Only odd distances from the centre have taps; the even ones are zero in this filter.
        int k = 2 * t + 1;
        sum += (x(45 - k) * taps[t]) >> 15;
        sum += (x(45 + k) * taps[t]) >> 15;
    }
    return SpuHalf(sum);
}

int32_t Interpolate(int side)
{
    static const int32_t taps[20] = {-2,    4,     -20,  70,    -206, 532,  -1232, 2664, -5920, 20492,
                                     20492, -5920, 2664, -1232, 532,  -206, 70,    -20,  4,     -2};
    uint32_t counter = g_spu.reverb_out_count[side];
    int32_t sum = 0;
    // The count is the next slot to write, so l = 0 reads the newest output. The even number of
    // taps puts the result halfway between the 10th and 11th newest.
    for (int l = 0; l < 20; l++) sum += (g_spu.reverb_out[side][(counter - 1 - l) & 31] * taps[l]) >> 14;
    return SpuHalf(sum);
}

// Mixes a delayed reflection with the input, then smooths it against the sample just before the
// destination. The two weights add up to about 0x8000: 0x6000 in register 0x1C4 gives an inverse
// of 0x2000.
int32_t Reflection(uint32_t src, uint32_t dst, int32_t in, int32_t inverse)
{
    int32_t wet = SpuHalf(SpuMul14(ReadAt(src), Reg16(0x1CE)) + in);
    int32_t before = SpuRamSample(WorkAddress(SpuReg(dst), -2));
    int32_t v = SpuHalf(SpuMul14(wet, Reg16(0x1C4)) + SpuMul14(before, inverse));
    WriteAt(SpuReg(dst), v);
    return v;
}

void Network(int s, int32_t input)
{
    uint32_t side = 2u * s, other = 2u * (1 - s);
    int32_t in = SpuMul14(Reg16(0x1FC + side), input);
    int32_t inverse = (int16_t)(uint16_t)((0x8000u - SpuReg(0x1C4)) & 0xFFFEu);
    Reflection(0x1E0 + side, 0x1D4 + side, in, inverse);
    // The second reflection reads the opposite side's source address, which crosses the channels.
    Reflection(0x1F0 + other, 0x1E4 + side, in, inverse);
    int32_t comb = SpuMul14(ReadAt(0x1D8 + side), Reg16(0x1C6)) + SpuMul14(ReadAt(0x1DC + side), Reg16(0x1C8)) +
                   SpuMul14(ReadAt(0x1E8 + side), Reg16(0x1CA)) + SpuMul14(ReadAt(0x1EC + side), Reg16(0x1CC));
    uint16_t apf1 = SpuReg(0x1F4 + side), apf2 = SpuReg(0x1F8 + side);
    int32_t x1 = SpuRamSample(WorkAddress((uint16_t)(apf1 - SpuReg(0x1C0)), 0));
    // The product is negated before the shift because shifting rounds down: -3 >> 1 is -2, but -(3
    // >> 1) is -1.
    int32_t a1 = SpuHalf(comb + ((-(Reg16(0x1D0) * x1)) >> 14));
    WriteAt(apf1, a1);
    int32_t x2 = SpuRamSample(WorkAddress((uint16_t)(apf2 - SpuReg(0x1C2)), 0));
    // Products shifted by 14 carry twice the weight of a 15-bit fraction, so x1 is doubled to
    // match them.
    int32_t a2 = SpuHalf(SpuMul14(a1, Reg16(0x1D0)) + 2 * x1 + ((-(Reg16(0x1D2) * x2)) >> 14));
    WriteAt(apf2, a2);
    int32_t out = SpuHalf(SpuMul14(a2, Reg16(0x1D2)) + 2 * x2);
    g_spu.reverb_out[s][g_spu.reverb_out_count[s] & 31] = (int16_t)out;
    g_spu.reverb_out_count[s]++;
    // The cursor moves only after the right side has run, so both sides of a pair work at the same
    // position and it advances one sample every two frames.
    if (s == 1) {
        uint32_t base = (uint32_t)SpuReg(REG_REVERB_START) * 8;
        uint32_t next = (g_spu.reverb_address + 2) & SPU_RAM_MASK;
        g_spu.reverb_address = next < base ? base : next;
    }
}

void Reverb(int32_t send_left, int32_t send_right, int32_t out[2])
{
    uint32_t counter = g_spu.sample_counter;
    g_spu.reverb_in[counter & 63][0] = SpuHalf(send_left);
    g_spu.reverb_in[counter & 63][1] = SpuHalf(send_right);
    // Each frame runs the network for one side, left on even counts and right on odd ones.
    int s = counter & 1, o = 1 - s;
    Network(s, Decimate(s));
    out[s] = Interpolate(s);
    // The side that did not run takes its 10th newest output unchanged, as adding 22 modulo 32 is
    // going back 10. That is the point just after the midpoint it interpolated one frame earlier.
    out[o] = g_spu.reverb_out[o][(g_spu.reverb_out_count[o] + 22) & 31];
}

void NextCdFrame(int32_t cd[2])
{
    // Tops up the ring once 1023 or fewer frames remain. A request stops at the end of the array,
    // so a refill that wraps takes a further call, and the returned count is capped at what was
    // asked for.
    if (g_spu.cd_count <= 1023) {
        uint32_t write = (g_spu.cd_read + g_spu.cd_count) & (CD_RING_FRAMES - 1);
        uint32_t room = CD_RING_FRAMES - g_spu.cd_count;
        uint32_t max = CD_RING_FRAMES - write < room ? CD_RING_FRAMES - write : room;
        int n = mix_cd_audio(g_spu.cd_ring[write], (int)max);
        if (n > 0) g_spu.cd_count += (uint32_t)n < max ? (uint32_t)n : max;
    }
    if (g_spu.cd_count == 0) {
        cd[0] = cd[1] = 0;
        return;
    }
    cd[0] = g_spu.cd_ring[g_spu.cd_read][0];
    cd[1] = g_spu.cd_ring[g_spu.cd_read][1];
    g_spu.cd_read = (g_spu.cd_read + 1) & (CD_RING_FRAMES - 1);
    g_spu.cd_count--;
}

// A block decoded by the rule as written, one nibble at a time.
void DecodeBlock(SpuVoice &v)
{
    // Filters 5 to 7 predict nothing, and the header's top bit is ignored.
    static const int pairs[8][2] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}, {0, 0}, {0, 0}, {0, 0}};
    uint32_t address = v.block_address & SPU_RAM_MASK;
    uint8_t block[16];
    // Each byte address is masked, so a block may run over the end of RAM.
    for (uint32_t i = 0; i < 16; i++) block[i] = g_spu.ram[(address + i) & SPU_RAM_MASK];
    int shift = block[0] & 0xF, f0 = pairs[(block[0] >> 4) & 7][0], f1 = pairs[(block[0] >> 4) & 7][1];
    v.block_flags = block[1];
    int32_t s1 = v.history[0], s2 = v.history[1];
    for (int i = 0; i < SPU_BLOCK_SAMPLES; i++) {
        int nibble = (block[2 + i / 2] >> (4 * (i & 1))) & 0xF;
        int32_t predicted = (((s1 * f0) >> 5) + ((s2 * f1) >> 5)) >> 1;
        int32_t sample = shift <= 12 ? predicted + (nibble >= 8 ? nibble - 16 : nibble) * (1 << (12 - shift))
                                     : predicted - (nibble >= 8 ? 128 : 0);
        sample = SpuSat(sample);
        v.decoded[i] = (int16_t)sample;
        s2 = s1;
        s1 = sample;
    }
    v.history[0] = (int16_t)s1;
    v.history[1] = (int16_t)s2;
    // Uses the address of this block, so it must be taken before block_address moves on.
    if (v.block_flags & BLOCK_LOOP_START) v.repeat_address = address;
    v.block_address = (address + 16) & SPU_RAM_MASK;
    v.block_needed = 0;
}

void VoiceStep(SpuVoice &v)
{
    if (v.next_sample >= SPU_BLOCK_SAMPLES) {
        // Jumps only when a finished block leads on to the next. If block_needed is already set,
        // block_address was chosen elsewhere and must stand. Waiting until now lets a repeat
        // address changed during the last block still count.
        if (!v.block_needed && (v.block_flags & BLOCK_END)) v.block_address = v.repeat_address;
        v.block_needed = 1;
        v.next_sample = 0;
    }
    if (v.block_needed) DecodeBlock(v);
    v.ring[v.ring_pos & 3] = v.decoded[v.next_sample++];
    v.ring_pos = (v.ring_pos + 1) & 3;
}

int32_t SourceSample(SpuVoice &v, uint32_t step)
{
    if (v.start_delay) {
        v.start_delay--;
        return 0;
    }
    // An end flag without repeat silences the voice once 20 of the block's 28 samples have been
    // taken, not at its very end.
    if ((v.block_flags & 3) == BLOCK_END && v.next_sample >= 20) {
        v.active = 0, v.env_level = 0, v.env_phase = ENV_OFF;
        return 0;
    }
    // The phase has 16 fraction bits, and each whole unit takes one new sample. The top 8 fraction
    // bits then pick the weights, with ring_pos pointing at the oldest of the four samples.
    for (; v.phase >= 0x10000; v.phase -= 0x10000) VoiceStep(v);
    const int16_t *w = SpuGaussTable.rows[(v.phase >> 8) & 0xFF];
    int p = v.ring_pos;
    int32_t sum = SpuMul14(v.ring[p & 3], w[0]) + SpuMul14(v.ring[(p + 1) & 3], w[1]) +
                  SpuMul14(v.ring[(p + 2) & 3], w[2]) + SpuMul14(v.ring[(p + 3) & 3], w[3]);
    v.phase += step;
    return SpuHalf(sum);
}

int32_t VoiceVolume(uint16_t reg)
{
    // Shifting drops the unused bit and yields a signed value: 0x3FFF becomes 0x7FFE and 0x4000
    // becomes -32768. Values with the top bit set count as silence here, unlike the main volume.
    return (reg == 0 || (reg & 0x8000)) ? 0 : (int16_t)(uint16_t)(reg << 1);
}

int16_t OutputSide(int side, int32_t reverb, int32_t dry, int32_t cd)
{
    int32_t mixed = SpuMul14(Reg16(REG_REVERB_VOL_L + 2 * side), reverb) + dry;
    if (SpuReg(REG_CONTROL) & CONTROL_CD_AUDIO) mixed += SpuMul14(Reg16(REG_CD_VOL_L + 2 * side), cd);
    uint16_t main = SpuReg(REG_MAIN_VOL_L + 2 * side);
    int32_t out = SpuMul15((main & 0x8000) ? 0x7FFE : (int16_t)(uint16_t)(main << 1), SpuHalf(mixed));
    return (int16_t)(out > 0x7FFF ? 0x7FFF : out);
}

void Capture(const int32_t cd[2], const int32_t voice[2])
{
    uint32_t i = g_spu.capture_index & 0x3FE;
    SpuRamStoreSample(i, (int16_t)cd[0]);
    SpuRamStoreSample(i | 0x400, (int16_t)cd[1]);
    SpuRamStoreSample(i | 0x800, (int16_t)voice[0]);
    SpuRamStoreSample(i | 0xC00, (int16_t)voice[1]);
    g_spu.capture_index = (uint16_t)((i + 2) & 0x3FF);
    // Flips the status bit when the index enters either half of the 0x400-byte buffers: 0x1FE to
    // 0x200 flips it, and so does 0x3FE to 0x400, which is why the unwrapped sum is tested.
    if ((i ^ (i + 2)) & 0x200) SpuSetReg(REG_STATUS, SpuReg(REG_STATUS) ^ STATUS_CAPTURE_HALF);
}

void Frame(int16_t *out)
{
    int32_t cd[2];
    NextCdFrame(cd);
    int32_t dry[2] = {}, send[2] = {}, capture[2] = {};
    uint32_t sends = SpuReg(REG_REVERB_SEND_LO) | (uint32_t)(SpuReg(REG_REVERB_SEND_HI) & 0xFF) << 16;
    for (int i = 0; i < SPU_VOICES; i++) {
        SpuVoice &v = g_spu.voices[i];
        if (!v.active) continue;
        if (v.keyoff_delay && --v.keyoff_delay == 0) v.released = 1;
        uint32_t pitch = SpuReg(16u * i + 4);
        // The pitch is capped at 0x3FFF. A pitch of 0x1000 gives 0x10000, one source sample per
        // frame.
        int32_t sample = SourceSample(v, 16 * (pitch > 0x3FFF ? 0x3FFF : pitch));
        // Runs after the sample is fetched: a voice that just ended has level 0 and an off phase,
        // so it adds nothing.
        EnvelopeStep(v);
        int32_t o = (int16_t)((sample * v.env_level) >> 15);
        // Voices 1 and 3 are captured after the envelope but before their volume.
        if (i == 1) capture[0] = o;
        if (i == 3) capture[1] = o;
        for (int s = 0; s < 2; s++) {
            int32_t part = SpuMul14(VoiceVolume(SpuReg(16u * i + 2 * s)), o);
            dry[s] += part;
            if ((sends >> i) & 1) send[s] += part;
        }
    }
    // Voices have still advanced and been captured; only their sound and reverb sends are dropped,
    // while CD audio and the reverb tail go on.
    if (!(SpuReg(REG_CONTROL) & CONTROL_VOICES_ON)) dry[0] = dry[1] = send[0] = send[1] = 0;
    int32_t reverb[2];
    Reverb(send[0], send[1], reverb);
    out[0] = OutputSide(0, reverb[0], dry[0], cd[0]);
    out[1] = OutputSide(1, reverb[1], dry[1], cd[1]);
    Capture(cd, capture);
    g_spu.sample_counter++;
}

} // namespace

void ModelSpuMix(int16_t *buffer, int frames)
{
    if (!g_spu.initialised) {
        if (frames > 0) std::memset(buffer, 0, (size_t)frames * 4);
        return;
    }
    if (frames < 1) return;
    bool ran[SPU_VOICES];
    // Remembers who was active at the start, so a voice that ends during the run still reports its
    // final level and idle voices keep their register.
    for (int v = 0; v < SPU_VOICES; v++) ran[v] = g_spu.voices[v].active;
    for (int i = 0; i < frames; i++) Frame(buffer + 2 * i);
    for (int v = 0; v < SPU_VOICES; v++)
        if (ran[v]) SpuSetReg(16u * v + 0xC, (uint16_t)g_spu.voices[v].env_level);
    // The gain has 16 fraction bits, so 0x10000 leaves samples as they are and 0x8000 halves them,
    // rounding down.
    if (g_spu_output_gain == 0x10000) return;
    for (int i = 0; i < 2 * frames; i++) buffer[i] = (int16_t)(((int32_t)buffer[i] * (int32_t)g_spu_output_gain) >> 16);
}
