// Decoding: run-level blocks through the two-pass inverse transform to samples, samples to
// pixels of the decode's depth.
#include "quon/dma/motion_decoder.h"

#include "quon/dma/motion_decoder_internal.h"

#include <algorithm>
#include <cstdlib>

constexpr uint16_t PADDING = 0xFE00;

static const uint8_t k_zigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                     12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                     35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                     58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

static bool input_left(void)
{
    return Decoder.readBytes + 2 <= Decoder.inputBytes;
}

static uint16_t peek_halfword(void)
{
    // The low half of a word comes first. Reading moves two bytes at a time, so the shift is 0 or
    // 16.
    return static_cast<uint16_t>(Decoder.input[Decoder.readBytes / 4] >> (8 * (Decoder.readBytes % 4)));
}

// Looks ahead without moving the read position. True promises only a halfword that is not padding,
// not a whole block.
bool DecoderHasBlocks(void)
{
    for (uint32_t at = Decoder.readBytes; at + 2 <= Decoder.inputBytes; at += 2)
        if (static_cast<uint16_t>(Decoder.input[at / 4] >> (8 * (at % 4))) != PADDING) return true;
    return false;
}

static int32_t signed10(uint16_t h)
{
    // Bit 9 is the sign: 0x1FF is 511, 0x200 is -512 and 0x3FF is -1.
    return static_cast<int32_t>(static_cast<uint32_t>(h & 0x3FF) << 22) >> 22;
}

// Sums are taken modulo 2^17 and read back signed.
static int32_t wrap17(int64_t v)
{
    // Bit 16 becomes the sign, so 65535 stays as it is and 65536 turns into -65536.
    return static_cast<int32_t>(static_cast<uint32_t>(v) << 15) >> 15;
}

// A quantised value of magnitude m with the sign of `sign`: 0, 2m - 1, or 0x7FF past 0x400.
static int32_t dequantised(int64_t m, int32_t sign)
{
    if (m == 0) return 0;
    // At m = 0x400 the formula already gives 0x7FF, so the cap joins on without a jump. For m = 3
    // and a negative sign the result is -5.
    int32_t v = m > 0x400 ? 0x7FF : static_cast<int32_t>(2 * m - 1);
    return sign < 0 ? -v : v;
}

// Coefficients in natural order; -1 when the input runs out.
static int read_coefficients(int32_t *c, const uint8_t *q_table)
{
    while (input_left() && peek_halfword() == PADDING) Decoder.readBytes += 2;
    if (!input_left()) return -1;
    uint16_t head = peek_halfword();
    Decoder.readBytes += 2;
    int32_t q = head >> 10, dc = signed10(head);
    // The first halfword holds the block's scale in its top six bits and the DC level in the rest.
    // The scale does not multiply DC: a table entry of 2 and a level of 10 give m = 20 and so 39.
    // Scale 0 bypasses the table.
    c[0] = q == 0 ? 4 * dc : dequantised(static_cast<int64_t>(q_table[0]) * std::abs(dc), dc);
    for (int k = 0;;) {
        if (!input_left()) return -1;
        uint16_t h = peek_halfword();
        // The top six bits count the zeros to skip. From k = 0, 0x0805 skips two and puts level 5
        // at k = 3, natural position 16. Padding has a run of 63, which passes the end from any k,
        // so it also closes a block.
        k += (h >> 10) + 1;
        if (k > 63) return 0; // left for the next block, which skips it when it is padding
        Decoder.readBytes += 2;
        int32_t level = signed10(h);
        if (q == 0) {
            // With scale 0 the coefficients are stored in the order they arrive, without the
            // zigzag.
            c[k] = 4 * level;
        } else {
            // The magnitude is rounded to the nearest for positive levels and upwards for negative
            // ones. With a table entry of 9 and scale 1, level 1 gives w = 1 and value 1, level -1
            // gives w = 2 and value -3.
            int64_t w = (static_cast<int64_t>(q_table[k]) * q * std::abs(level) + (level < 0 ? 7 : 4)) >> 3;
            c[k_zigzag[k]] = dequantised(w, level);
        }
        if (k == 63) return 0;
    }
}

// The two passes, with the first and second copies of the scale table.
static void inverse_transform(const int32_t *c, int16_t *out, const DecoderTables &t)
{
    // Indexed by horizontal frequency, then by output row: the first pass sums over the vertical
    // frequencies, the second over the horizontal ones.
    int32_t columns[8][8] = {};
    for (int pos = 0; pos < 64; pos++) {
        if (!c[pos]) continue;
        int r = pos / 8, u = pos % 8;
        // Each product is shifted before it is added. Shifting the sum instead would round
        // differently and change pixels.
        for (int i = 0; i < 8; i++) columns[u][i] += (static_cast<int32_t>(t.scaleFirst[8 * r + i]) * c[pos]) >> 7;
    }
    // The wrap has to precede the shift; together they leave a signed 13-bit value for the second
    // pass.
    for (auto &column : columns)
        for (int32_t &v : column) v = wrap17(v) >> 4;
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            int64_t a = 0;
            for (int u = 0; u < 8; u++) a += (static_cast<int64_t>(columns[u][y]) * t.scaleSecond[8 * u + x]) >> 7;
            // Adding 128 rounds to the nearest: 384 becomes 2. The clamp keeps samples in the
            // signed 8-bit range that the pixel code expects.
            out[8 * y + x] = static_cast<int16_t>(std::clamp((wrap17(a) + 128) >> 8, -128, 127));
        }
}

int MotionDecoderDecodeBlock(int16_t *output, const uint8_t *quantisation)
{
    // Must start at zero, because reading stores only the coefficients present in the input. On
    // failure the output is left untouched.
    int32_t c[64] = {};
    if (read_coefficients(c, quantisation) != 0) return -1;
    inverse_transform(c, output, Decoder.decodeTables);
    return 0;
}

static bool signed_output(void)
{
    return Decoder.decodeCommand & (1u << 26);
}

static void emit_block(const int16_t *s, int depth)
{
    if (depth == 0) {
        for (int k = 0; k < 64; k += 2) {
            uint8_t pair = 0;
            for (int h = 0; h < 2; h++) {
                // The cap is needed because 127 rounds up to 8, which four bits would read as -8.
                // The low end needs none: -128 gives exactly -8. The first sample of a pair goes
                // into the low nibble.
                uint8_t p = static_cast<uint8_t>(std::min((s[k + h] + 8) >> 4, 7) & 0xF);
                pair |= static_cast<uint8_t>((signed_output() ? p : p ^ 8) << (4 * h));
            }
            Decoder.output[k / 2] = pair;
        }
        Decoder.produced = 32;
        return;
    }
    // Flipping the top bit moves -128..127 to 0..255 for unsigned output.
    for (int k = 0; k < 64; k++) Decoder.output[k] = static_cast<uint8_t>(signed_output() ? s[k] : s[k] ^ 0x80);
    Decoder.produced = 64;
}

struct Rgb {
    int32_t r, g, b;
};

// One pixel's colour before rounding, in units of 1/256.
static Rgb colour_of(int32_t y, int32_t cr, int32_t cb)
{
    int32_t l = y * 256;
    // In green, the Cr product is lowered to a multiple of 32 before the sum: Cr = 1 gives -192
    // rather than -183.
    return {wrap17(l + 359 * cr), wrap17(l + ((-183 * cr) & ~31) - 88 * cb), wrap17(l + 454 * cb)};
}

static uint8_t channel24(int32_t v)
{
    int32_t c = std::clamp((v + 128) >> 8, -128, 127);
    return static_cast<uint8_t>(signed_output() ? c : c ^ 0x80);
}

static uint16_t channel15(int32_t v)
{
    // Keeps five bits: a v of 16384 rounds to 8, which unsigned output turns into 24.
    int32_t c = std::clamp((v + 1024) >> 11, -16, 15) & 31;
    return static_cast<uint16_t>(signed_output() ? c : c ^ 16);
}

// Cr and Cb cover the macroblock at half resolution; Y0..Y3 its quarters.
static void emit_macroblock(int16_t blocks[6][64], int depth)
{
    uint16_t top = Decoder.decodeCommand & (1u << 25) ? 0x8000 : 0;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            // Pixel x = 9, y = 3 takes its colour from sample 12 of blocks 0 and 1, and its
            // brightness from sample 25 of block 3.
            int half = (y / 2) * 8 + x / 2, quarter = 2 + (y / 8) * 2 + x / 8;
            Rgb v = colour_of(blocks[quarter][(y % 8) * 8 + x % 8], blocks[0][half], blocks[1][half]);
            int p = y * 16 + x;
            if (depth == 2) {
                Decoder.output[3 * p] = channel24(v.r);
                Decoder.output[3 * p + 1] = channel24(v.g);
                Decoder.output[3 * p + 2] = channel24(v.b);
            } else {
                // Red takes the low five bits, then green and blue; the bytes are stored low first
                // whatever the host's order.
                uint16_t w = channel15(v.r) | channel15(v.g) << 5 | channel15(v.b) << 10 | top;
                Decoder.output[2 * p] = static_cast<uint8_t>(w);
                Decoder.output[2 * p + 1] = static_cast<uint8_t>(w >> 8);
            }
        }
    Decoder.produced = depth == 2 ? 768 : 512;
}

bool DecoderNextUnit(void)
{
    int depth = Decoder.decodeCommand >> 27 & 3;
    // Emptied before decoding, so a unit that fails halfway leaves no stale bytes to hand out.
    Decoder.produced = Decoder.consumed = 0;
    int16_t blocks[6][64];
    if (depth < 2) {
        if (MotionDecoderDecodeBlock(blocks[0], Decoder.decodeTables.luminance) != 0) return false;
        emit_block(blocks[0], depth);
        return true;
    }
    // The input order is fixed: Cr, Cb, then the four Y blocks, the first two with the colour
    // table. All six must decode before a pixel is written.
    for (int b = 0; b < 6; b++) {
        const uint8_t *q = b < 2 ? Decoder.decodeTables.colour : Decoder.decodeTables.luminance;
        if (MotionDecoderDecodeBlock(blocks[b], q) != 0) return false;
    }
    emit_macroblock(blocks, depth);
    return true;
}
