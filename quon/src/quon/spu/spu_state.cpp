/*
 * Saves the sound processor's state to a flat block and restores it from one. The block holds
 * scalar slots at fixed offsets, one record per voice, the first 4 KB of sound RAM and the
 * registers; the rest of the RAM follows only when with_ram is set. Both directions work on g_spu
 * under the audio lock and share the same offsets, so a changed field has to change in the save
 * and the load together. Loading masks or clamps many of the values before the mixer can see them.
 */
#include "quon/spu/spu_core.h"

#include "platform/sdl3_audio.h"

#include <cstring>

// Layout of the "spu" block; little endian, fixed by stored state files.
enum : size_t {
    ST_TRANSFER = 0x0000,
    ST_CAPTURE = 0x0004,
    ST_COUNTER = 0x0008,
    ST_REVERB_ADDRESS = 0x000C,
    ST_REVERB_IN = 0x0010,
    ST_REVERB_OUT_L = 0x0210,
    ST_REVERB_OUT_R = 0x0250,
    ST_REVERB_COUNT_L = 0x0290,
    ST_REVERB_COUNT_R = 0x0294,
    ST_VOICES = 0x0298,
    ST_CAPTURE_RAM = 0x0CB8,
    ST_INITIALISED = 0x1CB8,
    ST_REGISTERS = 0x1CBA,
    ST_AUX = 0x1EBA,
    ST_SIZE = 0x1ED0,
    ST_UPPER_RAM = ST_SIZE,
    ST_VOICE_SIZE = 108,
    CAPTURE_BYTES = 0x1000,
};
// The asserts tie offsets to the sizes of what lies before them, so a new voice count or record
// size stops the build instead of silently shifting stored data.
static_assert(ST_REVERB_OUT_L == ST_REVERB_IN + 64 * 8);
static_assert(ST_VOICES == ST_REVERB_COUNT_R + 4);
static_assert(ST_CAPTURE_RAM == ST_VOICES + SPU_VOICES * ST_VOICE_SIZE);
static_assert(ST_INITIALISED == ST_CAPTURE_RAM + CAPTURE_BYTES);
static_assert(ST_AUX == ST_REGISTERS + 256 * 2);
static_assert(ST_SIZE == ST_AUX + 10 * 2 + 2 && ST_SIZE == 7888);
// With RAM: 7888 bytes of block plus 524288 of RAM, less the 4096 that the block already holds.
static_assert(ST_SIZE + SPU_RAM_SIZE - CAPTURE_BYTES == 528080);

// Offsets inside one voice record.
enum : size_t {
    VR_BLOCK = 0,
    VR_REPEAT = 4,
    VR_HISTORY = 8,
    VR_DECODED = 12,
    VR_FLAGS = 68,
    VR_NEXT = 69,
    VR_PHASE = 72,
    VR_RING = 76,
    VR_RING_POS = 84,
    VR_ACTIVE = 85,
    VR_NEEDED = 86,
    VR_LEVEL = 88,
    VR_COUNTER = 92,
    VR_ENV_PHASE = 96,
    VR_RELEASED = 100,
    VR_KEYOFF = 101,
    VR_HOLD = 102,
    VR_START = 103,
    VR_ADSR = 104,
};
// 12 + 2 * 28 samples = 68. Bytes 70, 71 and 87 of a record belong to no field; they keep the
// 32-bit values after them aligned to four.
static_assert(VR_DECODED == VR_HISTORY + 4 && VR_FLAGS == VR_DECODED + 2 * SPU_BLOCK_SAMPLES);
static_assert(VR_ADSR + 4 == ST_VOICE_SIZE);

// Writes exactly sizeof v bytes, so the argument's type sets the slot's width; one-byte slots need
// the cast to uint8_t or the write would run into the next field. memcpy allows offsets not
// aligned for T.
template <typename T>
static void Put(uint8_t *b, size_t at, const T &v)
{
    std::memcpy(b + at, &v, sizeof v);
}
// The destination's type decides how many bytes are read, so it has to match the type that was
// written.
template <typename T>
static void Get(const uint8_t *b, size_t at, T &v)
{
    std::memcpy(&v, b + at, sizeof v);
}

static void PutVoice(uint8_t *b, const SpuVoice &v)
{
    Put(b, VR_BLOCK, v.block_address);
    Put(b, VR_REPEAT, v.repeat_address);
    Put(b, VR_HISTORY, v.history);
    Put(b, VR_DECODED, v.decoded);
    Put(b, VR_FLAGS, (uint8_t)v.block_flags);
    Put(b, VR_NEXT, (uint8_t)v.next_sample);
    Put(b, VR_PHASE, v.phase);
    Put(b, VR_RING, v.ring);
    Put(b, VR_RING_POS, (uint8_t)v.ring_pos);
    Put(b, VR_ACTIVE, (uint8_t)v.active);
    Put(b, VR_NEEDED, (uint8_t)v.block_needed);
    Put(b, VR_LEVEL, v.env_level);
    Put(b, VR_COUNTER, v.env_counter);
    Put(b, VR_ENV_PHASE, v.env_phase);
    Put(b, VR_RELEASED, (uint8_t)v.released);
    Put(b, VR_KEYOFF, (uint8_t)v.keyoff_delay);
    Put(b, VR_HOLD, (uint8_t)v.env_hold);
    Put(b, VR_START, (uint8_t)v.start_delay);
    Put(b, VR_ADSR, v.adsr1);
    Put(b, VR_ADSR + 2, v.adsr2);
}

static uint8_t Byte(const uint8_t *b, size_t at)
{
    return b[at];
}

// Both bounds are themselves allowed results.
template <typename T>
static T Clamp(T v, T lo, T hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// Indices and levels come from a file: bring each into the range the mixer indexes with.
static void GetVoice(const uint8_t *b, SpuVoice &v)
{
    Get(b, VR_BLOCK, v.block_address);
    Get(b, VR_REPEAT, v.repeat_address);
    Get(b, VR_HISTORY, v.history);
    Get(b, VR_DECODED, v.decoded);
    // One-byte slots go through Byte and widen by assignment; Get would read the field's full
    // width and take in neighbouring slots.
    v.block_flags = Byte(b, VR_FLAGS);
    v.next_sample = Byte(b, VR_NEXT);
    Get(b, VR_PHASE, v.phase);
    Get(b, VR_RING, v.ring);
    v.ring_pos = Byte(b, VR_RING_POS);
    v.active = Byte(b, VR_ACTIVE);
    v.block_needed = Byte(b, VR_NEEDED);
    Get(b, VR_LEVEL, v.env_level);
    Get(b, VR_COUNTER, v.env_counter);
    Get(b, VR_ENV_PHASE, v.env_phase);
    v.released = Byte(b, VR_RELEASED);
    v.keyoff_delay = Byte(b, VR_KEYOFF);
    v.env_hold = Byte(b, VR_HOLD);
    v.start_delay = Byte(b, VR_START);
    Get(b, VR_ADSR, v.adsr1);
    Get(b, VR_ADSR + 2, v.adsr2);
    // A stray address wraps into sound RAM rather than making the load fail.
    v.block_address &= SPU_RAM_MASK;
    v.repeat_address &= SPU_RAM_MASK;
    // SPU_BLOCK_SAMPLES itself is allowed, as the position just past the last decoded sample: a
    // stored 28 stays, 200 becomes 28.
    v.next_sample = Clamp<uint32_t>(v.next_sample, 0, SPU_BLOCK_SAMPLES);
    // The ring has four entries, so the position wraps: 6 becomes 2.
    v.ring_pos &= 3;
    v.active = v.active != 0;
    v.block_needed = v.block_needed != 0;
    // A stored -5 becomes 0, and 0x9000 becomes 0x7FFF.
    v.env_level = Clamp<int32_t>(v.env_level, 0, 0x7FFF);
    // Relies on ENV_ATTACK and ENV_OFF being the lowest and highest phase values.
    v.env_phase = Clamp<int32_t>(v.env_phase, ENV_ATTACK, ENV_OFF);
}

// The first CAPTURE_BYTES of RAM are part of the block either way, so they are taken off the RAM
// size here. The caller's buffer must have this many bytes for the same with_ram.
size_t Quon_SpuStateSize(int with_ram)
{
    return with_ram ? ST_SIZE + SPU_RAM_SIZE - CAPTURE_BYTES : ST_SIZE;
}

void Quon_SpuStateSave(void *block, int with_ram)
{
    if (!block) return;
    uint8_t *b = (uint8_t *)block;
    // Clears the bytes no field covers, so equal states give equal blocks. The buffer is the
    // caller's, so this needs no lock.
    std::memset(b, 0, ST_SIZE);
    Quon_AudioLock();
    Put(b, ST_TRANSFER, g_spu.transfer_address);
    Put(b, ST_CAPTURE, g_spu.capture_index);
    Put(b, ST_COUNTER, g_spu.sample_counter);
    Put(b, ST_REVERB_ADDRESS, g_spu.reverb_address);
    Put(b, ST_REVERB_IN, g_spu.reverb_in);
    Put(b, ST_REVERB_OUT_L, g_spu.reverb_out[0]);
    Put(b, ST_REVERB_OUT_R, g_spu.reverb_out[1]);
    Put(b, ST_REVERB_COUNT_L, g_spu.reverb_out_count[0]);
    Put(b, ST_REVERB_COUNT_R, g_spu.reverb_out_count[1]);
    for (int i = 0; i < SPU_VOICES; i++) PutVoice(b + ST_VOICES + i * ST_VOICE_SIZE, g_spu.voices[i]);
    std::memcpy(b + ST_CAPTURE_RAM, g_spu.ram, CAPTURE_BYTES);
    Put(b, ST_INITIALISED, g_spu.initialised);
    // The registers are atomics, so they are read one by one rather than copied as a block.
    for (int i = 0; i < 256; i++) Put(b, ST_REGISTERS + 2 * i, g_spu.regs[i].load(std::memory_order_relaxed));
    Put(b, ST_AUX, g_spu.aux);
    if (with_ram) std::memcpy(b + ST_UPPER_RAM, g_spu.ram + CAPTURE_BYTES, SPU_RAM_SIZE - CAPTURE_BYTES);
    Quon_AudioUnlock();
}

// Expects the audio lock to be held. The raw values land in g_spu first and are corrected in
// place, which is unseen by the mixer only because of that lock.
static void RestoreScalars(const uint8_t *b)
{
    Get(b, ST_TRANSFER, g_spu.transfer_address);
    Get(b, ST_CAPTURE, g_spu.capture_index);
    Get(b, ST_COUNTER, g_spu.sample_counter);
    Get(b, ST_REVERB_ADDRESS, g_spu.reverb_address);
    Get(b, ST_REVERB_IN, g_spu.reverb_in);
    Get(b, ST_REVERB_OUT_L, g_spu.reverb_out[0]);
    Get(b, ST_REVERB_OUT_R, g_spu.reverb_out[1]);
    Get(b, ST_REVERB_COUNT_L, g_spu.reverb_out_count[0]);
    Get(b, ST_REVERB_COUNT_R, g_spu.reverb_out_count[1]);
    Get(b, ST_INITIALISED, g_spu.initialised);
    g_spu.transfer_address &= SPU_RAM_MASK;
    // Keeps the index even and at most 1022: 0x7FF becomes 0x3FE.
    g_spu.capture_index &= 0x3FE;
    g_spu.reverb_address &= SPU_RAM_MASK;
    g_spu.initialised = g_spu.initialised != 0;
    // The entries are 32 bits wide but are held to the range of a 16-bit sample.
    for (auto &entry : g_spu.reverb_in)
        for (int32_t &x : entry) x = Clamp<int32_t>(x, -32768, 32767);
}

void Quon_SpuStateLoad(const void *block, int with_ram)
{
    // Copied out first so that the lock is held only for the restore itself.
    if (!block) return;
    // One static buffer serves every call, so two loads must not run at the same time.
    static uint8_t copy[ST_SIZE];
    std::memcpy(copy, block, ST_SIZE);
    const uint8_t *upper = (const uint8_t *)block + ST_UPPER_RAM;
    Quon_AudioLock();
    RestoreScalars(copy);
    for (int i = 0; i < SPU_VOICES; i++) GetVoice(copy + ST_VOICES + i * ST_VOICE_SIZE, g_spu.voices[i]);
    std::memcpy(g_spu.ram, copy + ST_CAPTURE_RAM, CAPTURE_BYTES);
    // The values go straight into the register array, without any of the effects a register write
    // may have; the voices' running state comes from their own records.
    for (int i = 0; i < 256; i++) {
        uint16_t v;
        Get(copy, ST_REGISTERS + 2 * i, v);
        g_spu.regs[i].store(v, std::memory_order_relaxed);
    }
    Get(copy, ST_AUX, g_spu.aux);
    // The upper RAM is read from the caller's block, not from the copy, so the block must stay
    // valid until the load returns.
    if (with_ram) std::memcpy(g_spu.ram + CAPTURE_BYTES, upper, SPU_RAM_SIZE - CAPTURE_BYTES);
    Quon_AudioUnlock();
}
