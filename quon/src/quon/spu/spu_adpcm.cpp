#include "quon/spu/spu_core.h"

#include <emmintrin.h>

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
// above 12, -128 when its top bit is set. Sixteen bits hold every term; the
// last four of the 32 are spare.
static void Terms(const uint8_t block[16], int16_t term[32])
{
    int shift = block[0] & 0xF;
    __m128i bytes = _mm_srli_si128(_mm_loadu_si128((const __m128i *)block), 2), zero = _mm_setzero_si128();
    for (int h = 0; h < 2; h++) {
        __m128i b = h ? _mm_unpackhi_epi8(bytes, zero) : _mm_unpacklo_epi8(bytes, zero);
        // Each nibble in the top four bits, the low one first.
        __m128i lo = _mm_slli_epi16(b, 12), hi = _mm_slli_epi16(_mm_and_si128(b, _mm_set1_epi16(0xF0)), 8);
        __m128i top[2] = {_mm_unpacklo_epi16(lo, hi), _mm_unpackhi_epi16(lo, hi)};
        for (int j = 0; j < 2; j++) {
            __m128i t = shift <= 12 ? _mm_sra_epi16(top[j], _mm_cvtsi32_si128(shift))
                                    : _mm_and_si128(_mm_srai_epi16(top[j], 15), _mm_set1_epi16(-128));
            _mm_storeu_si128((__m128i *)(term + 16 * h + 8 * j), t);
        }
    }
}

// A block's header and terms; returns its address.
static uint32_t Start(SpuVoice &v, int16_t term[32], int32_t &f0, int32_t &f1)
{
    uint32_t address = v.block_address & SPU_RAM_MASK;
    uint8_t block[16];
    ReadBlock(address, block);
    Terms(block, term);
    const int32_t *f = k_filter[(block[0] >> 4) & 7];
    f0 = f[0], f1 = f[1];
    v.block_flags = block[1];
    return address;
}

static void Finish(SpuVoice &v, uint32_t address, int32_t s1, int32_t s2)
{
    v.history[0] = (int16_t)s1;
    v.history[1] = (int16_t)s2;
    if (v.block_flags & BLOCK_LOOP_START) v.repeat_address = address;
    v.block_address = (address + 16) & SPU_RAM_MASK;
    v.block_needed = 0;
}

// ((s1 f0 >> 5) + (s2 f1 >> 5)) >> 1 plus the term, folded into one shift of
// s1 f0 plus what the older samples give: each sample waits for the one
// before, and this keeps that wait to a multiply, an add and a shift. A rarely
// taken branch keeps the saturation off it too.
static int32_t Filtered(int32_t s1, int32_t s2, int32_t f0, int32_t f1, int32_t term)
{
    int32_t older = ((s2 * f1) >> 5) * 32 + term * 64;
    int32_t sample = (s1 * f0 + older) >> 6;
    if (__builtin_expect((uint32_t)(sample + 32768) > 0xFFFF, 0)) sample = sample < 0 ? -32768 : 32767;
    return sample;
}

void SpuDecodeBlock(SpuVoice &v)
{
    int16_t term[32];
    int32_t f0, f1;
    uint32_t address = Start(v, term, f0, f1);
    int32_t s1 = v.history[0], s2 = v.history[1];
    if (f0 == 0 && f1 == 0) {
        for (int i = 0; i < SPU_BLOCK_SAMPLES; i++) v.decoded[i] = (int16_t)SpuSat(term[i]);
        s1 = v.decoded[SPU_BLOCK_SAMPLES - 1];
        s2 = v.decoded[SPU_BLOCK_SAMPLES - 2];
    } else {
        for (int i = 0; i < SPU_BLOCK_SAMPLES; i++) {
            int32_t sample = Filtered(s1, s2, f0, f1, term[i]);
            v.decoded[i] = (int16_t)sample;
            s2 = s1;
            s1 = sample;
        }
    }
    Finish(v, address, s1, s2);
}

// Two voices' blocks in one loop, so that their sample chains overlap. With
// no filter the rule gives each term, saturated, as the plain path does.
void SpuDecodeBlockPair(SpuVoice &a, SpuVoice &b)
{
    int16_t ta[32], tb[32];
    int32_t fa0, fa1, fb0, fb1;
    uint32_t address_a = Start(a, ta, fa0, fa1), address_b = Start(b, tb, fb0, fb1);
    int32_t a1 = a.history[0], a2 = a.history[1], b1 = b.history[0], b2 = b.history[1];
    for (int i = 0; i < SPU_BLOCK_SAMPLES; i++) {
        int32_t sa = Filtered(a1, a2, fa0, fa1, ta[i]), sb = Filtered(b1, b2, fb0, fb1, tb[i]);
        a.decoded[i] = (int16_t)sa;
        b.decoded[i] = (int16_t)sb;
        a2 = a1, a1 = sa, b2 = b1, b1 = sb;
    }
    Finish(a, address_a, a1, a2);
    Finish(b, address_b, b1, b2);
}

void Quon_SpuVoiceStep(int voice) { SpuVoiceStep(g_spu.voices[voice]); }
