#include "quon/spu/spu_core.h"

static const int32_t k_filter[8][2] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}, {0, 0}, {0, 0}, {0, 0}};

void SpuDecodeBlock(SpuVoice &v)
{
    uint32_t address = v.block_address & SPU_RAM_MASK;
    uint8_t block[16];
    for (uint32_t i = 0; i < 16; i++) block[i] = g_spu.ram[(address + i) & SPU_RAM_MASK];
    int shift = block[0] & 0xF;
    const int32_t *f = k_filter[(block[0] >> 4) & 7];
    v.block_flags = block[1];
    int32_t s1 = v.history[0], s2 = v.history[1];
    for (int i = 0; i < SPU_BLOCK_SAMPLES; i++) {
        int nibble = (block[2 + i / 2] >> ((i & 1) * 4)) & 0xF;
        int32_t predicted = (((s1 * f[0]) >> 5) + ((s2 * f[1]) >> 5)) >> 1;
        int32_t sample;
        if (shift <= 12)
            sample = predicted + ((nibble ^ 8) - 8) * (1 << (12 - shift));
        else
            sample = nibble & 8 ? predicted - 128 : predicted;
        sample = SpuSat(sample);
        v.decoded[i] = (int16_t)sample;
        s2 = s1;
        s1 = sample;
    }
    v.history[0] = (int16_t)s1;
    v.history[1] = (int16_t)s2;
    if (v.block_flags & BLOCK_LOOP_START) v.repeat_address = address;
    v.block_address = (address + 16) & SPU_RAM_MASK;
    v.block_needed = 0;
}

void Quon_SpuVoiceStep(int voice) { SpuVoiceStep(g_spu.voices[voice]); }
