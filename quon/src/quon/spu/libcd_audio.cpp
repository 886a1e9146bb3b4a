/*
 * Fills stereo frames from the open track file, either as plain CD-DA samples or as XA sectors
 * that are decoded and resampled, then applies the volume matrix. mix_cd_audio chooses the path
 * from the mode, and MixDa and MixXa count on the audio lock it takes, since position, buffers and
 * histories all live in g_cd. XA data passes from sector to decoded buffer to a four-frame
 * history, from which each output frame is interpolated. The kernel is reached only through hooks,
 * any of which may be null.
 */
#include "quon/spu/libcd.h"

#include "platform/sdl3_audio.h"
#include "quon/log/log.h"

#include <cmath>
#include <cstring>

CdState g_cd;

static CdKernelHooks g_cd_kernel;

void Quon_CdSetKernelHooks(const CdKernelHooks *hooks)
{
    Quon_AudioLock();
    // A null argument unbinds every hook.
    g_cd_kernel = hooks ? *hooks : CdKernelHooks{};
    Quon_AudioUnlock();
}

void CdRaiseEvent(void)
{
    if (g_cd_kernel.raise) g_cd_kernel.raise(0xF0000003u, 0x1000u);
}

void CdSetInterruptHandler(int line, CdHandler handler)
{
    if (g_cd_kernel.set_interrupt_handler) g_cd_kernel.set_interrupt_handler(line, handler);
}

void CdSetDmaCallback(CdHandler callback)
{
    if (g_cd_kernel.set_dma_callback) g_cd_kernel.set_dma_callback(3, callback);
}

void cd_track_end()
{
    // The callback gets eight zero bytes of its own, so g_cd.result still holds the last command's
    // answer.
    uint8_t result[8] = {};
    if (g_cd.ready_callback) g_cd.ready_callback(CD_INTR_DATA_END, result);
    CdRaiseEvent();
}

static int16_t Clamp16(int32_t v)
{
    return (int16_t)(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

static int MixDa(int16_t *out, int n)
{
    if (n == 0 || !g_cd.playing || !g_cd.track_file) return 0;
    int written = 0;
    while (written < n) {
        if (g_cd.da_position >= g_cd.da_fill) {
            size_t got = std::fread(g_cd.da_buffer, 1, sizeof g_cd.da_buffer, g_cd.track_file);
            if (got == 0) {
                // Cleared before the post, so that the next call returns at the top instead of
                // posting the end again.
                g_cd.playing = 0;
                // Gives up the hold taken in mix_cd_audio while the hook runs. State may change
                // meanwhile, so the loop is left straight after relocking and reads none of it.
                Quon_AudioUnlock();
                if (g_cd_kernel.post)
                    g_cd_kernel.post(cd_track_end);
                else
                    QUON_LOGW("no kernel bound: track end dropped");
                Quon_AudioLock();
                break;
            }
            // Four bytes make a frame and an incomplete tail is dropped: 4102 bytes give 1025
            // frames.
            g_cd.da_fill = (int32_t)(got / 4);
            g_cd.da_position = 0;
        }
        int count = g_cd.da_fill - g_cd.da_position;
        if (count > n - written) count = n - written;
        // Muting only replaces the samples; the position still advances, so the track plays on
        // silently.
        if (g_cd.muted)
            std::memset(out + 2 * written, 0, (size_t)count * 4);
        else
            std::memcpy(out + 2 * written, g_cd.da_buffer + 4 * g_cd.da_position, (size_t)count * 4);
        g_cd.da_position += count;
        written += count;
    }
    return written;
}

// Weights in 64ths for the newest and the older sample; DecodeXaUnit divides the sum by 64.
static const int32_t k_xa_filter[4][2] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}};

// One sound unit of 28 samples on one channel's history.
static void DecodeXaUnit(const uint8_t *group, int unit, int32_t history[2], int16_t *out, int stride)
{
    uint8_t parameter = group[4 + unit];
    int range = parameter & 15;
    // Ranges 13 to 15 shift by 9, as range 3 does. Parameter 0x12 means range 2, so shift 10, with
    // filter 1.
    int shift = range > 12 ? 9 : 12 - range;
    const int32_t *f = k_xa_filter[(parameter >> 4) & 3];
    for (int j = 0; j < 28; j++) {
        // Two units share each byte, the even one in the low nibble: unit 5, sample 2 is the high
        // nibble of byte 16 + 2 + 8 = 26.
        uint8_t byte = group[16 + (unit >> 1) + 4 * j];
        int nibble = (unit & 1) ? byte >> 4 : byte & 15;
        // The xor and subtraction sign-extend the nibble: 15 becomes -1, which at shift 10 adds
        // -1024 to the prediction.
        int32_t sample = ((nibble ^ 8) - 8) * (1 << shift) + (f[0] * history[0] + f[1] * history[1] + 32) / 64;
        // Clamped before it enters the history, because the next prediction builds on the clamped
        // value.
        sample = Clamp16(sample);
        history[1] = history[0];
        history[0] = sample;
        out[j * stride] = (int16_t)sample;
    }
}

static void DecodeXaSector(const uint8_t *sector)
{
    CdXaState &xa = g_cd.xa;
    bool stereo = (sector[19] & 3) == 1;
    for (int g = 0; g < 18; g++) {
        const uint8_t *group = sector + 24 + 128 * g;
        for (int u = 0; u < 8; u++) {
            if (stereo) {
                // Units pair up as left and right, so a group yields 112 frames, and stride 2
                // skips the other channel. Unit 3 of group 1 starts at frame 140 on the right.
                int16_t *out = &xa.decoded[112 * g + 28 * (u >> 1)][u & 1];
                DecodeXaUnit(group, u, xa.adpcm_history[u & 1], out, 2);
            } else {
                int16_t mono[28];
                // Mono units run one after another on history 0 alone, giving 224 frames a group,
                // and 18 groups fill the buffer exactly.
                DecodeXaUnit(group, u, xa.adpcm_history[0], mono, 1);
                for (int j = 0; j < 28; j++) {
                    xa.decoded[224 * g + 28 * u + j][0] = mono[j];
                    xa.decoded[224 * g + 28 * u + j][1] = mono[j];
                }
            }
        }
    }
    xa.decoded_count = stereo ? 2016 : 4032;
}

static bool SectorMatches(const uint8_t *sector)
{
    // Both bits must be set: 0x64 passes, 0x60 does not.
    if ((sector[18] & 0x44) != 0x44) return false;
    if (!(g_cd.mode & CD_MODE_XA_FILTER)) return true;
    return sector[16] == g_cd.xa.filter_file && sector[17] == g_cd.xa.filter_channel;
}

// Fills the decoded buffer from the next audio sector; false on a short read.
static bool NextXaSector()
{
    CdXaState &xa = g_cd.xa;
    for (int tries = 0; !xa.end && tries < 64; tries++) {
        if (std::fread(g_cd.sector, 1, CD_SECTOR_BYTES, g_cd.track_file) != CD_SECTOR_BYTES) return false;
        xa.sector_counter++;
        if (SectorMatches(g_cd.sector)) {
            DecodeXaSector(g_cd.sector);
            xa.consumed_count = 0;
            return true;
        }
    }
    // After 64 sectors without a match, or once end is set, silence is delivered as a success.
    // Playback thus goes on, with no further file reads while end stays set.
    std::memset(xa.decoded, 0, 2016 * sizeof xa.decoded[0]);
    xa.decoded_count = 2016;
    xa.end = 1;
    xa.consumed_count = 0;
    return true;
}

static bool AdvanceXaFrame()
{
    CdXaState &xa = g_cd.xa;
    // A failed read returns before the history moves, so a later call can try again.
    if (xa.consumed_count >= xa.decoded_count && !NextXaSector()) return false;
    std::memmove(xa.interp_history[0], xa.interp_history[1], 3 * sizeof xa.interp_history[0]);
    xa.interp_history[3][0] = xa.decoded[xa.consumed_count][0];
    xa.interp_history[3][1] = xa.decoded[xa.consumed_count][1];
    xa.consumed_count++;
    return true;
}

static int16_t CatmullRom(const int16_t h[4][2], int c, float t)
{
    float x0 = h[0][c], x1 = h[1][c], x2 = h[2][c], x3 = h[3][c];
    // The curve runs from x1 at t 0 to x2 at t 1 and can overshoot: 0, 1000, 1000, 0 gives 1125 at
    // t 0.5, hence the clamp below.
    float v = x1 + t * (x2 - x0) / 2.0f + t * t * (x0 - 2.5f * x1 + 2.0f * x2 - x3 / 2.0f) +
              t * t * t * (1.5f * (x1 - x2) + (x3 - x0) / 2.0f);
    v = std::round(v);
    return (int16_t)(v < -32768.0f ? -32768 : v > 32767.0f ? 32767 : (int32_t)v);
}

static int MixXa(int16_t *out, int n)
{
    CdXaState &xa = g_cd.xa;
    if (!g_cd.playing || !g_cd.track_file || !xa.active) return 0;
    if (xa.decoded_count == 0 && xa.consumed_count == 0 && !NextXaSector()) return 0;
    int written = 0;
    for (; written < n; written++) {
        bool failed = false;
        while (xa.resample_position > 0xFFFF && !failed) {
            failed = !AdvanceXaFrame();
            // Taken off only after a successful advance, so a failure keeps the step pending.
            if (!failed) xa.resample_position -= 0x10000;
        }
        if (failed) break;
        float t = (float)xa.resample_position / 65536.0f;
        out[2 * written] = g_cd.muted ? 0 : CatmullRom(xa.interp_history, 0, t);
        out[2 * written + 1] = g_cd.muted ? 0 : CatmullRom(xa.interp_history, 1, t);
        // About 0.857 input frames per output frame in 16.16. From 0 the position goes to 56173,
        // then 112346, where one frame is consumed and 46810 remains.
        xa.resample_position += 56173;
    }
    return written;
}

static void ApplyMatrix(int16_t *out, int n)
{
    const uint8_t *m = g_cd.matrix;
    for (int i = 0; i < n; i++) {
        // Both inputs are read first, since each output mixes the two.
        int32_t l = out[2 * i], r = out[2 * i + 1];
        out[2 * i] = Clamp16((m[0] * l + m[2] * r) >> 7);
        out[2 * i + 1] = Clamp16((m[1] * l + m[3] * r) >> 7);
    }
}

// Whether mix_cd_audio would write and change nothing. Unlocked: the mixer
// asks every frame, and its caller already holds the lock.
bool cd_audio_idle()
{
    // These tests mirror the early returns of MixDa and MixXa, DA ahead of XA, and have to change
    // along with them.
    if (!g_cd.playing || !g_cd.track_file) return true;
    if (g_cd.mode & CD_MODE_DA) return false;
    return !(g_cd.mode & CD_MODE_XA) || !g_cd.xa.active;
}

// Frames past the returned count are left untouched, and with neither mode bit set that count is
// 0.
int mix_cd_audio(int16_t *frames, int max_frames)
{
    Quon_AudioLock();
    uint8_t mode = g_cd.mode;
    int written = 0;
    if (mode & CD_MODE_DA)
        written = MixDa(frames, max_frames);
    else if (mode & CD_MODE_XA)
        written = MixXa(frames, max_frames);
    bool unity = g_cd.matrix_unity;
    Quon_AudioUnlock();
    if (!unity) ApplyMatrix(frames, written);
    return written;
}
