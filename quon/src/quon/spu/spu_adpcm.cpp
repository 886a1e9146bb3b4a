#include "quon/spu/spu_core.h"

#include <emmintrin.h>

#include <cstring>

static const int32_t k_filter[8][2] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}, {0, 0}, {0, 0}, {0, 0}};

// Out of line: rare, and it would keep registers busy in the common path.
static __attribute__((noinline)) void ReadWrappedBlock(uint32_t address, uint8_t block[16])
{
    for (uint32_t i = 0; i < 16; i++) block[i] = g_spu.ram[(address + i) & SPU_RAM_MASK];
}

static void ReadBlock(uint32_t address, uint8_t block[16])
{
    if (address <= SPU_RAM_SIZE - 16)
        std::memcpy(block, g_spu.ram + address, 16);
    else
        ReadWrappedBlock(address, block);
}

// Each nibble's contribution: sign-extended and scaled, or for the shifts
// above 12, -128 when its top bit is set. Sixteen bits hold every term; the
// last four of the 32 are spare.
static void Terms(const uint8_t block[16], int16_t term[32])
{
    int shift = block[0] & 0xF;
    __m128i bytes = _mm_srli_si128(_mm_loadu_si128((const __m128i *)block), 2), zero = _mm_setzero_si128();
    __m128i top[4]; // each nibble in the top four bits, the low one first
    for (int h = 0; h < 2; h++) {
        __m128i b = h ? _mm_unpackhi_epi8(bytes, zero) : _mm_unpacklo_epi8(bytes, zero);
        __m128i lo = _mm_slli_epi16(b, 12), hi = _mm_slli_epi16(_mm_and_si128(b, _mm_set1_epi16(0xF0)), 8);
        top[2 * h] = _mm_unpacklo_epi16(lo, hi), top[2 * h + 1] = _mm_unpackhi_epi16(lo, hi);
    }
    __m128i *out = (__m128i *)term;
    if (shift <= 12)
        for (int j = 0; j < 4; j++) _mm_storeu_si128(out + j, _mm_sra_epi16(top[j], _mm_cvtsi32_si128(shift)));
    else
        for (int j = 0; j < 4; j++)
            _mm_storeu_si128(out + j, _mm_and_si128(_mm_srai_epi16(top[j], 15), _mm_set1_epi16(-128)));
}

// The term rule of a block's shift, as term_shift and term_mask: the
// nibble shifted by the shift and times 64, or for the shifts above 12 -128
// times 64 when its top bit is set.
static void TermRule(SpuDecodeLanes &l, int j)
{
    int shift = l.block[j][0] & 0xF;
    l.term_shift[j] = shift <= 12 ? 10 + shift : 31;
    l.term_mask[j] = shift <= 12 ? -1 : -128 * 64;
}

// A block's header into lane j.
static void Start(SpuVoice &v, SpuDecodeLanes &l, int j)
{
    uint32_t address = v.block_address & SPU_RAM_MASK;
    ReadBlock(address, l.block[j]);
    TermRule(l, j);
    const int32_t *f = k_filter[(l.block[j][0] >> 4) & 7];
    l.f0[j] = f[0] & 0xFFFF, l.f1[j] = f[1] & 0xFFFF;
    l.s1[j] = v.history[0], l.s2[j] = v.history[1];
    l.address[j] = address;
    v.block_flags = l.block[j][1];
}

static void Finish(SpuVoice &v, uint32_t address)
{
    v.history[0] = v.decoded[SPU_BLOCK_SAMPLES - 1];
    v.history[1] = v.decoded[SPU_BLOCK_SAMPLES - 2];
    if (v.block_flags & BLOCK_LOOP_START) v.repeat_address = address;
    v.block_address = (address + 16) & SPU_RAM_MASK;
    v.block_needed = 0;
}

static __m128i Load(const int32_t *p)
{
    return _mm_load_si128((const __m128i *)p);
}

// Samples 4c..4c+3 of lanes 4g..4g+3 as four vectors, each term times 64.
static void TermVectors(const int16_t (*terms)[32], int g, int c, __m128i t[4])
{
    const int16_t(*term)[32] = terms + 4 * g;
    auto row = [&](int j) { return _mm_loadl_epi64((const __m128i *)(term[j] + 4 * c)); };
    __m128i ab = _mm_unpacklo_epi16(row(0), row(1)), cd = _mm_unpacklo_epi16(row(2), row(3));
    __m128i lo = _mm_unpacklo_epi32(ab, cd), hi = _mm_unpackhi_epi32(ab, cd), zero = _mm_setzero_si128();
    // A term in the top half, shifted down ten, is the term times 64.
    t[0] = _mm_srai_epi32(_mm_unpacklo_epi16(zero, lo), 10);
    t[1] = _mm_srai_epi32(_mm_unpackhi_epi16(zero, lo), 10);
    t[2] = _mm_srai_epi32(_mm_unpacklo_epi16(zero, hi), 10);
    t[3] = _mm_srai_epi32(_mm_unpackhi_epi16(zero, hi), 10);
}

// Four samples of four lanes, one lane to a row, into each lane's arrays.
static void StoreSamples(const SpuDecodeLanes &l, int g, int c, const __m128i p[4])
{
    __m128i r01 = _mm_unpacklo_epi16(p[0], p[1]), r23 = _mm_unpacklo_epi16(p[2], p[3]);
    __m128 rows[2] = {_mm_castsi128_ps(_mm_unpacklo_epi32(r01, r23)), _mm_castsi128_ps(_mm_unpackhi_epi32(r01, r23))};
    for (int j = 0; j < 4; j++) {
        int lane = 4 * g + j;
        for (int16_t *to : {l.dest[lane] + 4 * c, l.copy[lane] + 4 * c})
            if (j & 1)
                _mm_storeh_pi((__m64 *)to, rows[j >> 1]);
            else
                _mm_storel_pi((__m64 *)to, rows[j >> 1]);
    }
}

// ((s1 f0 >> 5) + (s2 f1 >> 5)) >> 1 plus the term, folded into one shift of
// s1 f0 plus what the older samples give, so that each sample waits on the
// one before only for a multiply-add, an add, a shift and the clamp.
template <int G>
static void DecodeLanes(const SpuDecodeLanes &l)
{
    static int16_t terms[8][32];
    for (int j = 0; j < 4 * G; j++) Terms(l.block[j], terms[j]);
    __m128i f0[G], f1[G], s1[G], s2[G];
    for (int g = 0; g < G; g++)
        f0[g] = Load(l.f0 + 4 * g), f1[g] = Load(l.f1 + 4 * g), s1[g] = Load(l.s1 + 4 * g), s2[g] = Load(l.s2 + 4 * g);
    for (int c = 0; c < SPU_BLOCK_SAMPLES / 4; c++) {
        __m128i t[G][4], p[G][4];
        for (int g = 0; g < G; g++) TermVectors(terms, g, c, t[g]);
        for (int i = 0; i < 4; i++)
            for (int g = 0; g < G; g++) {
                __m128i s2f1 = _mm_and_si128(_mm_madd_epi16(s2[g], f1[g]), _mm_set1_epi32(-32));
                __m128i older = _mm_add_epi32(s2f1, t[g][i]);
                __m128i x = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(s1[g], f0[g]), older), 6);
                p[g][i] = _mm_packs_epi32(x, x);
                s2[g] = s1[g];
                s1[g] = _mm_unpacklo_epi16(p[g][i], p[g][i]);
            }
        for (int g = 0; g < G; g++) StoreSamples(l, g, c, p[g]);
    }
}

void SpuDecode8Sse2(const SpuDecodeLanes &l)
{
    DecodeLanes<2>(l);
}

// Voices v[0..count-1], at most eight; copy[j], when not null, gets voice j's
// samples too. Lanes without a voice, or a copy, write to a spare block.
static void DecodeGroup(SpuVoice *const v[], int16_t *const copy[], int count)
{
    static SpuDecodeLanes l;
    static int16_t spare[SPU_BLOCK_SAMPLES];
    int lanes = count > 4 ? 8 : 4;
    for (int j = 0; j < lanes; j++) {
        if (j < count) {
            Start(*v[j], l, j);
            l.dest[j] = v[j]->decoded, l.copy[j] = copy && copy[j] ? copy[j] : spare;
        } else {
            std::memset(l.block[j], 0, sizeof l.block[j]);
            TermRule(l, j);
            l.f0[j] = l.f1[j] = l.s1[j] = l.s2[j] = 0;
            l.dest[j] = l.copy[j] = spare;
        }
    }
    if (lanes == 8)
        g_spu_kernels.decode8(l);
    else
        DecodeLanes<1>(l);
    for (int j = 0; j < count; j++) Finish(*v[j], l.address[j]);
}

void SpuDecodeBlocks(SpuVoice *const v[], int16_t *const copy[], int count)
{
    for (int first = 0; first < count; first += 8)
        DecodeGroup(v + first, copy ? copy + first : nullptr, count - first < 8 ? count - first : 8);
}

void SpuDecodeBlock(SpuVoice &v)
{
    SpuVoice *one[1] = {&v};
    SpuDecodeBlocks(one, nullptr, 1);
}

void Quon_SpuVoiceStep(int voice)
{
    SpuVoiceStep(g_spu.voices[voice]);
}
