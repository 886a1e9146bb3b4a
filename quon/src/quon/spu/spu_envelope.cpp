/*
 * Advances a voice's envelope over a run of frames and writes one level per frame. SpuEnvelopeRun
 * cuts the run into segments at the end of a hold and at the key off, and RunPhase hands each
 * segment to the current phase's function, which returns early when the phase changes. Level,
 * counter and phase stay in the voice between calls. The counter moves on by one for each frame
 * run, even when the level is stuck, because it decides when steps are due.
 */
#include "quon/spu/spu_core.h"

#include <climits>

// One rate's timing and step sizes: a step is due in the frames whose counter
// has (counter & mask) == at.
struct EnvelopeRate {
    uint32_t mask, at;
    int32_t increase, decrease;
};

// Each 4 added to r halves the speed. Below 48 a step falls in every frame and its size shrinks;
// from 48 on the size stays and the period doubles. At r = 40 the increase is 14 in every frame,
// at r = 48 it is 7 in one frame of two.
static EnvelopeRate Rate(int r)
{
    int shift = r >> 2;
    uint32_t period = r < 48 ? 1u : 1u << (shift - 11);
    int scale = r < 48 ? 11 - shift : 0;
    return {period - 1, period >> 1, (7 - (r & 3)) * (1 << scale), (-8 + (r & 3)) * (1 << scale)};
}

static bool Due(const EnvelopeRate &rate, uint32_t counter)
{
    return (counter & rate.mask) == rate.at;
}

// A level that no step can move any more: the rest of the segment repeats it.
static int Hold(SpuVoice &v, int16_t *level, int k, int end)
{
    // The counter is left alone here, so callers advance it for the held frames.
    for (; k < end; k++) level[k] = (int16_t)v.env_level;
    return end;
}

// Each phase runs frames k..end-1 and returns the frame after the last one it
// ran, stopping early after the frame in which the phase changes.
static int Attack(SpuVoice &v, int16_t *level, int k, int end)
{
    int r = (v.adsr1 >> 8) & 0x7F;
    EnvelopeRate low = Rate(r), high = (v.adsr1 & 0x8000) ? Rate(r + 8) : low;
    int32_t x = v.env_level;
    uint32_t d = v.env_counter;
    for (; k < end; k++) {
        // Chosen again in each frame, since a step can carry the level to 0x6000, where r + 8
        // makes the rise four times slower.
        const EnvelopeRate &rate = x >= 0x6000 ? high : low;
        if (Due(rate, d++)) {
            x += rate.increase;
            if (x >= 0x7FFF) {
                // The break skips the store below and the loop's increment, so both are done here.
                level[k++] = (int16_t)(x = 0x7FFF);
                v.env_phase = ENV_DECAY;
                break;
            }
        }
        level[k] = (int16_t)x;
    }
    v.env_level = x;
    v.env_counter = d;
    return k;
}

static int Decay(SpuVoice &v, int16_t *level, int k, int end)
{
    EnvelopeRate rate = Rate(4 * ((v.adsr1 >> 4) & 0xF));
    int32_t sustain = v.adsr1 & 0xF, x = v.env_level;
    uint32_t d = v.env_counter;
    for (; k < end; k++) {
        if (Due(rate, d++)) {
            // The shift rounds down, so even a level of 1 loses 1 and the fall cannot stall above
            // zero.
            x += (x * rate.decrease) >> 15;
            if (x < 0) x = 0;
            // With sustain 7 the decay ends at the first step that lands below 0x4000; with 15 it
            // ends at its first step.
            if (((x >> 11) & 0xF) <= sustain) {
                level[k++] = (int16_t)x;
                v.env_phase = ENV_SUSTAIN;
                break;
            }
        }
        level[k] = (int16_t)x;
    }
    v.env_level = x;
    v.env_counter = d;
    return k;
}

static int SustainRise(SpuVoice &v, int16_t *level, int k, int end)
{
    int r = (v.adsr2 >> 6) & 0x7F;
    EnvelopeRate low = Rate(r), high = (v.adsr2 & 0x8000) ? Rate(r + 8) : low;
    int32_t x = v.env_level;
    uint32_t d = v.env_counter;
    for (; k < end && x < 0x7FFF; k++) {
        const EnvelopeRate &rate = x >= 0x6000 ? high : low;
        if (Due(rate, d++)) x = x + rate.increase > 0x7FFF ? 0x7FFF : x + rate.increase;
        level[k] = (int16_t)x;
    }
    v.env_level = x;
    // Counts the frames left to Hold as well, which keeps later steps on time.
    v.env_counter = d + (uint32_t)(end - k);
    return Hold(v, level, k, end);
}

static int SustainFall(SpuVoice &v, int16_t *level, int k, int end)
{
    EnvelopeRate rate = Rate((v.adsr2 >> 6) & 0x7F);
    bool exponential = v.adsr2 & 0x8000;
    int32_t x = v.env_level;
    uint32_t d = v.env_counter;
    // Reaching zero ends only the stepping: the voice stays active in sustain.
    for (; k < end && x > 0; k++) {
        if (Due(rate, d++)) {
            x += exponential ? (x * rate.decrease) >> 15 : rate.decrease;
            if (x < 0) x = 0;
        }
        level[k] = (int16_t)x;
    }
    v.env_level = x;
    v.env_counter = d + (uint32_t)(end - k);
    return Hold(v, level, k, end);
}

static int Release(SpuVoice &v, int16_t *level, int k, int end)
{
    EnvelopeRate rate = Rate(4 * (v.adsr2 & 0x1F));
    bool exponential = v.adsr2 & 0x20;
    int32_t x = v.env_level;
    uint32_t d = v.env_counter;
    for (; k < end; k++) {
        if (Due(rate, d++)) {
            x += exponential ? (x * rate.decrease) >> 15 : rate.decrease;
            if (x <= 0) {
                level[k++] = (int16_t)(x = 0);
                v.env_phase = ENV_OFF;
                // This also stops the loop in SpuEnvelopeRun, so the frame at level 0 is the last
                // one counted.
                v.active = 0;
                break;
            }
        }
        level[k] = (int16_t)x;
    }
    v.env_level = x;
    v.env_counter = d;
    return k;
}

static int Off(SpuVoice &v, int16_t *level, int k, int end)
{
    v.env_counter += (uint32_t)(end - k);
    return Hold(v, level, k, end);
}

static int RunPhase(SpuVoice &v, int16_t *level, int k, int end)
{
    switch (v.env_phase) {
    case ENV_ATTACK: return Attack(v, level, k, end);
    case ENV_DECAY: return Decay(v, level, k, end);
    case ENV_SUSTAIN: return (v.adsr2 & 0x4000) ? SustainFall(v, level, k, end) : SustainRise(v, level, k, end);
    case ENV_RELEASE: return Release(v, level, k, end);
    default: return Off(v, level, k, end);
    }
}

int SpuEnvelopeRun(SpuVoice &v, int16_t *level, int frames)
{
    // The key off counts down before each frame's step, so the release shows
    // in frame keyoff_delay - 1.
    int release_at = v.keyoff_delay ? (int)v.keyoff_delay - 1 : INT_MAX;
    int k = 0;
    while (k < frames && v.active) {
        // A hold freezes level and phase, and even a release waits until it runs out.
        if (v.env_hold) {
            int n = (int)v.env_hold < frames - k ? (int)v.env_hold : frames - k;
            v.env_counter += (uint32_t)n;
            v.env_hold -= (uint32_t)n;
            k = Hold(v, level, k, k + n);
            continue;
        }
        bool released = v.released || k >= release_at;
        // A finished envelope must stay off rather than enter release again.
        if (released && v.env_phase != ENV_OFF) v.env_phase = ENV_RELEASE;
        // Ending the segment at release_at lets the next pass switch phase in exactly that frame.
        k = RunPhase(v, level, k, !released && release_at < frames ? release_at : frames);
    }
    // A delay of 5 with 3 frames run leaves 2, so the next call releases in its frame 1.
    if (v.keyoff_delay) {
        if ((uint32_t)k >= v.keyoff_delay) v.released = 1;
        v.keyoff_delay = (uint32_t)k >= v.keyoff_delay ? 0 : v.keyoff_delay - (uint32_t)k;
    }
    return k;
}
