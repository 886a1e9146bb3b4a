#include "quon/spu/spu_core.h"

#include <cstring>

static const int32_t k_filter[8][2] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}, {0, 0}, {0, 0}, {0, 0}};

static void ReadBlock(uint32_t address, uint8_t block[16])
{
    if (address <= SPU_RAM_SIZE - 16) {
        std::memcpy(block, g_spu.ram + address, 16);
        return;
    }
    for (uint32_t i = 0; i < 16; i++) block[i] = g_spu.ram[(address + i) & SPU_RAM_MASK];
}

// Each nibble's contribution: sign-extended and scaled, or for the shifts
// above 12, -128 when its top bit is set.
static void Terms(const uint8_t block[16], int32_t term[SPU_BLOCK_SAMPLES])
{
    int shift = block[0] & 0xF;
    int16_t top[SPU_BLOCK_SAMPLES];  // each nibble in the top four bits
    for (int i = 0; i < SPU_BLOCK_SAMPLES / 2; i++) {
        top[2 * i] = (int16_t)(uint16_t)(block[2 + i] << 12);
        top[2 * i + 1] = (int16_t)(uint16_t)((block[2 + i] & 0xF0) << 8);
    }
    if (shift <= 12) {
        for (int i = 0; i < SPU_BLOCK_SAMPLES; i++) term[i] = top[i] >> shift;
    } else {
        for (int i = 0; i < SPU_BLOCK_SAMPLES; i++) term[i] = top[i] < 0 ? -128 : 0;
    }
}

void SpuDecodeBlock(SpuVoice &v)
{
    uint32_t address = v.block_address & SPU_RAM_MASK;
    uint8_t block[16];
    ReadBlock(address, block);
    int32_t term[SPU_BLOCK_SAMPLES];
    Terms(block, term);
    const int32_t *f = k_filter[(block[0] >> 4) & 7];
    int32_t f0 = f[0], f1 = f[1], s1 = v.history[0], s2 = v.history[1];
    v.block_flags = block[1];
    if (f0 == 0 && f1 == 0) {
        for (int i = 0; i < SPU_BLOCK_SAMPLES; i++) v.decoded[i] = (int16_t)SpuSat(term[i]);
        s1 = v.decoded[SPU_BLOCK_SAMPLES - 1];
        s2 = v.decoded[SPU_BLOCK_SAMPLES - 2];
    } else {
        // ((s1 f0 >> 5) + (s2 f1 >> 5)) >> 1 plus the term, folded into one
        // shift of s1 f0 plus what the older samples give: each sample waits
        // for the one before, and this keeps that wait to a multiply, an add
        // and a shift. A rarely taken branch keeps the saturation off it too.
        for (int i = 0; i < SPU_BLOCK_SAMPLES; i++) {
            int32_t older = ((s2 * f1) >> 5) * 32 + term[i] * 64;
            int32_t sample = (s1 * f0 + older) >> 6;
            if (__builtin_expect((uint32_t)(sample + 32768) > 0xFFFF, 0)) sample = sample < 0 ? -32768 : 32767;
            v.decoded[i] = (int16_t)sample;
            s2 = s1;
            s1 = sample;
        }
    }
    v.history[0] = (int16_t)s1;
    v.history[1] = (int16_t)s2;
    if (v.block_flags & BLOCK_LOOP_START) v.repeat_address = address;
    v.block_address = (address + 16) & SPU_RAM_MASK;
    v.block_needed = 0;
}

void Quon_SpuVoiceStep(int voice) { SpuVoiceStep(g_spu.voices[voice]); }
