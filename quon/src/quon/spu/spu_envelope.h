/*
 * Moves a voice's envelope on by one frame. SpuEnvelopeStep takes the counter, gives a hold and
 * then a release precedence, and calls the current phase's function, which changes the level only
 * when its rate is due. A phase change made in one step takes effect in the next call.
 */
#pragma once
// Envelope steps, one call per voice and output frame; inline because the
// mixer runs them 24 times a frame.

#include "quon/spu/spu_core.h"

// One rate's timing and step sizes; D is the voice's frame counter before this frame.
struct EnvelopeRate {
    bool due;
    int32_t increase;
    int32_t decrease;
};

inline EnvelopeRate SpuEnvelopeRate(int r, uint32_t d)
{
    int shift = r >> 2;
    uint32_t period = r < 48 ? 1u : 1u << (shift - 11);
    int scale = r < 48 ? 11 - shift : 0;
    // At r = 52 the period is 4, so a step is due when d & 3 is 2; a period of 1 makes both sides
    // 0 and each frame due.
    return {(d & (period - 1)) == (period >> 1), (7 - (r & 3)) * (1 << scale), (-8 + (r & 3)) * (1 << scale)};
}

// The amount is negative. At level 100, an amount of -8 gives 92 when linear but 99 when
// exponential, as -800 >> 15 is -1. The result can fall below zero, so callers clamp it.
inline int32_t SpuEnvelopeDecrease(int32_t level, int32_t amount, bool exponential)
{
    return exponential ? level + ((level * amount) >> 15) : level + amount;
}

inline void SpuEnvelopeAttack(SpuVoice &v, uint32_t d)
{
    int r = (v.adsr1 >> 8) & 0x7F;
    if ((v.adsr1 & 0x8000) && v.env_level >= 0x6000) r += 8;
    EnvelopeRate rate = SpuEnvelopeRate(r, d);
    if (!rate.due) return;
    v.env_level += rate.increase;
    if (v.env_level >= 0x7FFF) {
        v.env_level = 0x7FFF;
        v.env_phase = ENV_DECAY;
    }
}

inline void SpuEnvelopeDecay(SpuVoice &v, uint32_t d)
{
    EnvelopeRate rate = SpuEnvelopeRate(4 * ((v.adsr1 >> 4) & 0xF), d);
    if (!rate.due) return;
    v.env_level = SpuEnvelopeDecrease(v.env_level, rate.decrease, true);
    if (v.env_level < 0) v.env_level = 0;
    // Tested only after a due step, so a level that is already low enough still waits for one.
    if (((v.env_level >> 11) & 0xF) <= (v.adsr1 & 0xF)) v.env_phase = ENV_SUSTAIN;
}

inline void SpuEnvelopeSustain(SpuVoice &v, uint32_t d)
{
    int r = (v.adsr2 >> 6) & 0x7F;
    // On a rise this bit only slows the part from 0x6000 up; on a fall it makes each step
    // proportional to the level.
    bool exponential = v.adsr2 & 0x8000;
    if (!(v.adsr2 & 0x4000)) {
        if (exponential && v.env_level >= 0x6000) r += 8;
        EnvelopeRate rate = SpuEnvelopeRate(r, d);
        if (rate.due) v.env_level = v.env_level + rate.increase > 0x7FFF ? 0x7FFF : v.env_level + rate.increase;
        return;
    }
    EnvelopeRate rate = SpuEnvelopeRate(r, d);
    if (!rate.due) return;
    v.env_level = SpuEnvelopeDecrease(v.env_level, rate.decrease, exponential);
    if (v.env_level < 0) v.env_level = 0;
}

inline void SpuEnvelopeRelease(SpuVoice &v, uint32_t d)
{
    EnvelopeRate rate = SpuEnvelopeRate(4 * (v.adsr2 & 0x1F), d);
    if (!rate.due) return;
    v.env_level = SpuEnvelopeDecrease(v.env_level, rate.decrease, v.adsr2 & 0x20);
    if (v.env_level <= 0) {
        v.env_level = 0;
        v.env_phase = ENV_OFF;
        v.active = 0;
    }
}

inline void SpuEnvelopeStep(SpuVoice &v)
{
    // Taken before the hold test, so held frames still advance the step timing.
    uint32_t d = v.env_counter++;
    if (v.env_hold) {
        v.env_hold--;
        return;
    }
    if (v.released && v.env_phase != ENV_OFF) v.env_phase = ENV_RELEASE;
    switch (v.env_phase) {
    case ENV_ATTACK: SpuEnvelopeAttack(v, d); break;
    case ENV_DECAY: SpuEnvelopeDecay(v, d); break;
    case ENV_SUSTAIN: SpuEnvelopeSustain(v, d); break;
    case ENV_RELEASE: SpuEnvelopeRelease(v, d); break;
    default: break;
    }
}
