/*
 * Captures the running game into a SaveState, puts it back, and hashes the live state.
 * PortStateBindOwners has to come first, because creation, capture, restore and hashing call
 * through the table of owner functions it sets. Creation sizes and allocates the blocks, a capture
 * fills them and marks the state valid, and a restore refuses a state without that mark. Capture
 * and restore go through the phases in the same order: the game's globals and the coroutine
 * snapshot are handled directly, the other blocks by their owners.
 */
#include "port/tools/savestate.h"

#include "platform/plat_image.h"

#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

// Indexed by StateBlock and kept by pointer, not copied, so the table must outlive every use here.
// While it is null, creation returns null and PortStateHashes returns 0.
static const StateBlockOps *g_owners;
// Address of the 8 bytes held in STATE_BLOCK_CURRENT_THREAD. It may be null: capture and restore
// then pass over them and the block keeps its zeros.
static void *g_current_thread;

static constexpr uint64_t k_fnv_basis = STATE_FNV_BASIS;
static constexpr uint64_t k_fnv_prime = 0x100000001b3ull;

// Indexed by StateBlock, so a new block needs its entry at the same position as in the enum. The
// phase decides when save_phase and load_phase reach the owner; a block must be in k_call_order as
// well to be reached at all.
static const StatePhase k_phase[STATE_BLOCK_COUNT] = {
    STATE_PHASE_GLOBALS,    STATE_PHASE_GLOBALS, STATE_PHASE_GLOBALS, STATE_PHASE_HW_RAM, STATE_PHASE_COROUTINES,
    STATE_PHASE_COROUTINES, STATE_PHASE_PORT,    STATE_PHASE_PORT,    STATE_PHASE_PORT,   STATE_PHASE_PORT,
    STATE_PHASE_PORT,       STATE_PHASE_PORT,    STATE_PHASE_PORT,    STATE_PHASE_QUON,   STATE_PHASE_QUON,
    STATE_PHASE_QUON,       STATE_PHASE_QUON,    STATE_PHASE_QUON,    STATE_PHASE_QUON,   STATE_PHASE_QUON,
    STATE_PHASE_QUON,       STATE_PHASE_AUDIO,   STATE_PHASE_AUDIO,   STATE_PHASE_AUDIO,  STATE_PHASE_VRAM,
};

// Block order, but the GPU status word is read and set before the other two scalars
// (reading it completes queued drawing).
static const StateBlock k_call_order[] = {
    STATE_BLOCK_HW_RAM,    STATE_BLOCK_THREAD,         STATE_BLOCK_SCHED, STATE_BLOCK_MODEL, STATE_BLOCK_KANJI,
    STATE_BLOCK_ZN,        STATE_BLOCK_QUIRKS,         STATE_BLOCK_FRAME, STATE_BLOCK_INPUT, STATE_BLOCK_GPU_STATUS,
    STATE_BLOCK_RAND_SEED, STATE_BLOCK_VIDEO_STANDARD, STATE_BLOCK_GTE,   STATE_BLOCK_GS,    STATE_BLOCK_GPUSYS,
    STATE_BLOCK_VIDEO,     STATE_BLOCK_KERNEL,         STATE_BLOCK_SPU,   STATE_BLOCK_SND,   STATE_BLOCK_MUSIC,
    STATE_BLOCK_VRAM,
};

void PortStateBindOwners(const StateBlockOps *owners, void *current_thread)
{
    g_owners = owners;
    g_current_thread = current_thread;
}

// The blocks that STATE_AUDIO_NONE leaves without a buffer and without calls to their owners.
static bool is_audio(int b)
{
    return b == STATE_BLOCK_SPU || b == STATE_BLOCK_SND || b == STATE_BLOCK_MUSIC;
}

// The option passed to an owner's size, save, load and check, so that all four work from the same
// layout. It comes from fields set before the blocks are sized; changing them later would make the
// owner's idea of the size differ from the buffer's.
static int variant(const SaveState *state, int b)
{
    if (b == STATE_BLOCK_SPU) return state->keep_sound_ram;
    return b == STATE_BLOCK_VRAM ? state->vram_mode : 0;
}

// Whether a capture or restore calls the block's owner; the music buffer exists in audio
// mode 2 as well but the music board runs on across a restore there.
static bool takes_part(const SaveState *state, int b)
{
    if (b == STATE_BLOCK_MUSIC) return state->audio_mode == STATE_AUDIO_ALL;
    return !is_audio(b) || state->audio_mode != STATE_AUDIO_NONE;
}

// VRAM has a buffer only in STATE_VRAM_CPU mode; in other modes its owner still takes part but is
// handed a null block.
static bool has_buffer(const SaveState *state, int b)
{
    if (b == STATE_BLOCK_VRAM) return state->vram_mode == STATE_VRAM_CPU;
    return !is_audio(b) || state->audio_mode != STATE_AUDIO_NONE;
}

// The four outputs are written only on success. A missing or empty section gives -1 and leaves
// them as they were.
int PortGameSections(uint8_t **data, uint64_t *data_size, uint8_t **bss, uint64_t *bss_size)
{
    PlatImageSection d = {}, b = {};
    if (!Plat_ImageSection(".skvdata", &d) || !Plat_ImageSection(".skvbss", &b) || d.size == 0 || b.size == 0) {
        fputs("[savestate] the game's data sections are missing\n", stderr);
        return -1;
    }
    *data = d.address;
    *data_size = d.size;
    *bss = b.address;
    *bss_size = b.size;
    return 0;
}

// An owner without a size function counts as size 0.
static uint64_t owner_size(const SaveState *state, int b)
{
    const StateBlockOps &ops = g_owners[b];
    return ops.size ? ops.size(variant(state, b)) : 0;
}

// The sizes of the two game sections are already filled in by PortGameSections, and the two 8-byte
// blocks are written here and not by an owner. VRAM is sized even when it has no buffer, so its
// size still shows in the printed sizes and the timings.
static void size_blocks(SaveState *s)
{
    s->size[STATE_BLOCK_CURRENT_THREAD] = 8;
    s->size[STATE_BLOCK_MODEL_LENGTH] = 8;
    for (int b = STATE_BLOCK_HW_RAM; b < STATE_BLOCK_COUNT; ++b)
        if (b != STATE_BLOCK_MODEL_LENGTH && (b == STATE_BLOCK_VRAM || has_buffer(s, b))) s->size[b] = owner_size(s, b);
}

// After a failure the blocks already made stay in the state, and create releases them through
// PortStateFree.
static bool allocate_blocks(SaveState *s)
{
    for (int b = 0; b < STATE_BLOCK_COUNT; ++b) {
        if (!has_buffer(s, b) || s->size[b] == 0) continue;
        s->block[b] = static_cast<uint8_t *>(calloc(1, s->size[b]));
        if (!s->block[b]) return false;
    }
    return true;
}

// Lays everything out in one allocation: lead bytes, then for each block its 8-byte size and its
// data, then tail bytes. Were there just two blocks, of 100 and 8 bytes, a lead of 16 would put
// the first size at 16 and its data at 24, the second size at 124 and its data at 132, and the
// tail at 140.
static bool pack_blocks(SaveState *s, uint64_t lead, uint64_t tail)
{
    uint64_t end = lead;
    for (uint64_t size : s->size) end += 8 + size;
    s->packed = static_cast<uint8_t *>(calloc(1, end + tail));
    if (!s->packed) return false;
    s->packed_tail = end;
    s->packed_size = end + tail;
    uint64_t at = lead;
    for (int b = 0; b < STATE_BLOCK_COUNT; ++b) {
        // Nothing is padded, so this position need not be a multiple of 8; memcpy works at any
        // address.
        memcpy(s->packed + at, &s->size[b], 8);
        // A block with a size but no buffer keeps its room in the layout, left zero, while its
        // pointer stays null just as in an unpacked state.
        if (has_buffer(s, b) && s->size[b]) s->block[b] = s->packed + at + 8;
        at += 8 + s->size[b];
    }
    return true;
}

static void print_sizes(const SaveState *s)
{
    const uint64_t *z = s->size;
    fprintf(stderr,
            "[savestate] sizes: game_data=%zu game_bss=%zu hw+ram=%zu thread=%zu sched=%zu kanji=%zu zn=%zu "
            "quirks=%zu frame=%zu input=%zu gte=%zu gs=%zu gpusys=%zu video=%zu kernel=%zu spu=%zu snd=%zu "
            "music=%zu vram=%zu\n",
            (size_t)z[STATE_BLOCK_GAME_DATA], (size_t)z[STATE_BLOCK_GAME_BSS], (size_t)z[STATE_BLOCK_HW_RAM],
            (size_t)z[STATE_BLOCK_THREAD], (size_t)z[STATE_BLOCK_SCHED], (size_t)z[STATE_BLOCK_KANJI],
            (size_t)z[STATE_BLOCK_ZN], (size_t)z[STATE_BLOCK_QUIRKS], (size_t)z[STATE_BLOCK_FRAME],
            (size_t)z[STATE_BLOCK_INPUT], (size_t)z[STATE_BLOCK_GTE], (size_t)z[STATE_BLOCK_GS],
            (size_t)z[STATE_BLOCK_GPUSYS], (size_t)z[STATE_BLOCK_VIDEO], (size_t)z[STATE_BLOCK_KERNEL],
            (size_t)z[STATE_BLOCK_SPU], (size_t)z[STATE_BLOCK_SND], (size_t)z[STATE_BLOCK_MUSIC],
            (size_t)z[STATE_BLOCK_VRAM]);
}

// `pack` holds the lead and the tail of a packed state, or is null.
static SaveState *create(int vram_mode, int audio_mode, int keep_sound_ram, const uint64_t *pack)
{
    if (!g_owners) return nullptr;
    SaveState *s = static_cast<SaveState *>(calloc(1, sizeof(SaveState)));
    if (!s) return nullptr;
    s->vram_mode = vram_mode;
    s->audio_mode = audio_mode;
    s->keep_sound_ram = keep_sound_ram;
    // Plain free is enough if this fails, as the state owns nothing else yet. The section pointers
    // refer to the game's own variables and are not the state's to free.
    if (PortGameSections(&s->data_section, &s->size[STATE_BLOCK_GAME_DATA], &s->bss_section,
                         &s->size[STATE_BLOCK_GAME_BSS]) != 0) {
        free(s);
        return nullptr;
    }
    size_blocks(s);
    bool made = pack ? pack_blocks(s, pack[0], pack[1]) : allocate_blocks(s);
    // coroutines stays null if the blocks or the snapshot could not be made, so the one test below
    // covers both failures.
    if (made) s->coroutines = PortCoroSnapshotNew();
    if (!s->coroutines) {
        PortStateFree(s);
        return nullptr;
    }
    print_sizes(s);
    return s;
}

SaveState *PortStateCreate(int vram_mode, int audio_mode, int keep_sound_ram)
{
    return create(vram_mode, audio_mode, keep_sound_ram, nullptr);
}

SaveState *PortStateCreatePacked(int vram_mode, int audio_mode, int keep_sound_ram, uint64_t lead, uint64_t tail)
{
    const uint64_t pack[2] = {lead, tail};
    return create(vram_mode, audio_mode, keep_sound_ram, pack);
}

void PortStateFree(SaveState *state)
{
    if (!state) return;
    // The blocks of a packed state point into its single allocation and must not be freed one by
    // one. Otherwise each block is an allocation of its own, and free ignores the null ones.
    if (state->packed)
        free(state->packed);
    else
        for (uint8_t *b : state->block) free(b);
    PortCoroSnapshotFree(state->coroutines);
    free(state);
}

// The game's variables carry the sanitizer's poisoned red zones between them: copied and
// hashed unchecked there.
#if SKV_SANITIZE
__attribute__((no_sanitize_address)) static void copy_section(uint8_t *out, const uint8_t *in, uint64_t n)
{
    // volatile keeps the compiler from turning the loop into a memcpy call, which the sanitizer
    // would check.
    volatile uint8_t *to = out;
    const volatile uint8_t *from = in;
    for (uint64_t i = 0; i < n; ++i) to[i] = from[i];
}
#else
static void copy_section(uint8_t *out, const uint8_t *in, uint64_t n)
{
    memcpy(out, in, n);
}
#endif

// Carries a running hash: hashing A and then B from A's result equals hashing the two laid end to
// end. A chain starts from the FNV basis, and n = 0 returns the hash unchanged.
__attribute__((no_sanitize_address)) uint64_t PortStateFnv(uint64_t hash, const void *bytes, uint64_t n)
{
    const uint8_t *p = static_cast<const uint8_t *>(bytes);
    for (uint64_t i = 0; i < n; ++i) hash = (hash ^ p[i]) * k_fnv_prime;
    return hash;
}

static double now_us(void)
{
    static const double frequency = (double)SDL_GetPerformanceFrequency();
    return (double)SDL_GetPerformanceCounter() * 1000000.0 / frequency;
}

static void copy_globals_out(SaveState *s)
{
    copy_section(s->block[STATE_BLOCK_GAME_DATA], s->data_section, s->size[STATE_BLOCK_GAME_DATA]);
    copy_section(s->block[STATE_BLOCK_GAME_BSS], s->bss_section, s->size[STATE_BLOCK_GAME_BSS]);
    if (g_current_thread) memcpy(s->block[STATE_BLOCK_CURRENT_THREAD], g_current_thread, 8);
}

static void copy_globals_in(const SaveState *s)
{
    copy_section(s->data_section, s->block[STATE_BLOCK_GAME_DATA], s->size[STATE_BLOCK_GAME_DATA]);
    copy_section(s->bss_section, s->block[STATE_BLOCK_GAME_BSS], s->size[STATE_BLOCK_GAME_BSS]);
    if (g_current_thread) memcpy(g_current_thread, s->block[STATE_BLOCK_CURRENT_THREAD], 8);
}

// The length lies in its block as raw bytes, which may be unaligned in a packed state, hence the
// memcpy.
static uint64_t model_length(const SaveState *s)
{
    uint64_t length;
    memcpy(&length, s->block[STATE_BLOCK_MODEL_LENGTH], 8);
    return length;
}

// The owners of one phase, in call order; -1 at the first that fails.
static int save_phase(SaveState *s, StatePhase phase)
{
    for (StateBlock b : k_call_order) {
        const StateBlockOps &ops = g_owners[b];
        if (k_phase[b] != phase || !ops.save || !takes_part(s, b)) continue;
        // A negative result ends the capture. Of the other results only the model's is kept, in
        // its own block, where model_length finds it for the timings.
        int64_t used = ops.save(s->block[b], variant(s, b));
        if (used < 0) return -1;
        if (b == STATE_BLOCK_MODEL) {
            uint64_t length = static_cast<uint64_t>(used);
            memcpy(s->block[STATE_BLOCK_MODEL_LENGTH], &length, 8);
        }
    }
    return 0;
}

// Goes through the owners in the same order as save_phase, but load reports success as 0, where
// save returns a count that may be above 0.
static int load_phase(const SaveState *s, StatePhase phase)
{
    for (StateBlock b : k_call_order) {
        const StateBlockOps &ops = g_owners[b];
        if (k_phase[b] != phase || !ops.load || !takes_part(s, b)) continue;
        if (ops.load(s->block[b], variant(s, b)) != 0) return -1;
    }
    return 0;
}

// points holds one time more than there are phases, and phase p ran from points[p] to points[p +
// 1]: times of 0, 5 and 12 give 5 us for phase 0 and 7 us for phase 1. The coroutine figures are
// left to the caller.
static void fill_timings(const SaveState *s, const double *points, StateTimings *t)
{
    for (int p = 0; p < STATE_PHASE_COUNT; ++p) t->phase_us[p] = points[p + 1] - points[p];
    t->total_us = points[STATE_PHASE_COUNT] - points[0];
    t->data_bytes = s->size[STATE_BLOCK_GAME_DATA];
    t->bss_bytes = s->size[STATE_BLOCK_GAME_BSS];
    t->hw_ram_bytes = s->size[STATE_BLOCK_HW_RAM];
    t->model_length = model_length(s);
    t->audio_bytes = s->audio_mode == STATE_AUDIO_NONE
                         ? 0
                         : s->size[STATE_BLOCK_SPU] + s->size[STATE_BLOCK_SND] + s->size[STATE_BLOCK_MUSIC];
    t->vram_bytes = s->size[STATE_BLOCK_VRAM];
}

// A failed capture leaves the state not valid: some of its buffers are already new.
int PortStateCapture(SaveState *state, StateTimings *timings)
{
    if (!state) return -1;
    state->valid = 0;
    double points[STATE_PHASE_COUNT + 1];
    uint64_t stack_bytes = 0;
    int used = 0;
    points[0] = now_us();
    for (int p = 0; p < STATE_PHASE_COUNT; ++p) {
        StatePhase phase = static_cast<StatePhase>(p);
        if (phase == STATE_PHASE_GLOBALS) copy_globals_out(state);
        // The snapshot comes before the thread and scheduler blocks, which save_phase handles in
        // this same phase; a restore keeps that order.
        if (phase == STATE_PHASE_COROUTINES && PortCoroSnapshotCapture(state->coroutines, &stack_bytes, &used) != 0)
            return -1;
        if (save_phase(state, phase) != 0) return -1;
        points[p + 1] = now_us();
    }
    state->valid = 1;
    if (timings) {
        fill_timings(state, points, timings);
        timings->coroutine_bytes = stack_bytes;
        timings->coroutines_used = used;
    }
    return 0;
}

// Every owner's block is judged before the first byte changes, so that a refused state
// leaves the running one whole.
static bool blocks_acceptable(const SaveState *s)
{
    for (StateBlock b : k_call_order) {
        const StateBlockOps &ops = g_owners[b];
        if (!ops.check || !takes_part(s, b)) continue;
        // The owner also gets the coroutine snapshot, so it can judge its block against the
        // coroutines that would come back with it.
        if (ops.check(s->block[b], variant(s, b), s->coroutines) != 0) return false;
    }
    return true;
}

// The order of the tests matters: null and valid are settled before the snapshot is looked at, and
// the snapshot is checked before the owners are handed it. Only the main coroutine may restore, so
// that no coroutine has its own stack replaced while running on it.
static bool restorable(const SaveState *s)
{
    return s && s->valid && PortCoroCurrent() == PortCoroMain() && PortCoroSnapshotCheck(s->coroutines) == 0 &&
           blocks_acceptable(s);
}

// A -1 from restorable means that nothing has changed; a -1 from inside the loop comes after the
// earlier phases have been written over the running state. valid stays set, so one capture can be
// restored more than once.
int PortStateRestore(SaveState *state, StateTimings *timings)
{
    if (!restorable(state)) return -1;
    double points[STATE_PHASE_COUNT + 1];
    points[0] = now_us();
    for (int p = 0; p < STATE_PHASE_COUNT; ++p) {
        StatePhase phase = static_cast<StatePhase>(p);
        if (phase == STATE_PHASE_GLOBALS) copy_globals_in(state);
        if (phase == STATE_PHASE_COROUTINES && PortCoroSnapshotRestore(state->coroutines) != 0) return -1;
        if (load_phase(state, phase) != 0) return -1;
        points[p + 1] = now_us();
    }
    if (timings) {
        fill_timings(state, points, timings);
        // The restore call gives no figures for the stacks, so these are zeroed and don't keep
        // what the caller had there.
        timings->coroutine_bytes = 0;
        timings->coroutines_used = 0;
    }
    return 0;
}

// The entries point into the state's own buffers and are good only until PortStateFree. An address
// can be null beside a size above 0, as for VRAM outside STATE_VRAM_CPU.
void PortStateBlockTable(const SaveState *state, StateBlockEntry table[STATE_BLOCK_COUNT])
{
    for (int b = 0; b < STATE_BLOCK_COUNT; ++b) table[b] = {state->block[b], state->size[b]};
}

void PortStatePrintTimings(const char *label, const StateTimings *t)
{
    const double *p = t->phase_us;
    fprintf(stderr,
            "[savestate] %s total=%.1f us (%.3f ms) | globals=%.1f us (%zu+%zu B), hw+ram=%.1f us (%zu B), "
            "coros=%.1f us (%d active, %zu B), port=%.1f us (model=%zu B), quon=%.1f us, audio=%.1f us (%zu B), "
            "vram=%.1f us (%zu B)\n",
            label, t->total_us, t->total_us / 1000.0, p[STATE_PHASE_GLOBALS], (size_t)t->data_bytes,
            (size_t)t->bss_bytes, p[STATE_PHASE_HW_RAM], (size_t)t->hw_ram_bytes, p[STATE_PHASE_COROUTINES],
            t->coroutines_used, (size_t)t->coroutine_bytes, p[STATE_PHASE_PORT], (size_t)t->model_length,
            p[STATE_PHASE_QUON], p[STATE_PHASE_AUDIO], (size_t)t->audio_bytes, p[STATE_PHASE_VRAM],
            (size_t)t->vram_bytes);
}

// An owner's block saved into a fresh zero-filled buffer and hashed on from the given value.
static uint64_t hash_owner(uint64_t hash, int b, bool *made)
{
    const StateBlockOps &ops = g_owners[b];
    uint64_t size = ops.size ? ops.size(0) : 0;
    // calloc may return null for 0 bytes, which would look like a failed allocation, so an empty
    // block asks for one byte.
    uint8_t *buffer = static_cast<uint8_t *>(calloc(1, size ? size : 1));
    *made = buffer != nullptr;
    if (!buffer) return hash;
    if (ops.save) ops.save(buffer, 0);
    // The full size is hashed, whatever count save returned; the zero fill gives bytes that save
    // didn't write the same value each time.
    hash = PortStateFnv(hash, buffer, size);
    free(buffer);
    return hash;
}

static uint64_t hash_globals(void)
{
    uint8_t *data, *bss;
    uint64_t data_size, bss_size;
    if (PortGameSections(&data, &data_size, &bss, &bss_size) != 0) return 0;
    uint64_t hash = PortStateFnv(PortStateFnv(k_fnv_basis, data, data_size), bss, bss_size);
    // Stays zero when no thread pointer is bound, so the hash covers 8 bytes here either way.
    uint8_t pointer[8] = {};
    if (g_current_thread) memcpy(pointer, g_current_thread, 8);
    return PortStateFnv(hash, pointer, 8);
}

// The hash depends on the order of the blocks, so reordering either list changes the result for an
// unchanged state. A scalar whose owner has no save function counts as four zero bytes, while a
// larger block without one is passed over.
static uint64_t hash_quon(void)
{
    uint64_t hash = k_fnv_basis;
    for (StateBlock b : {STATE_BLOCK_RAND_SEED, STATE_BLOCK_GPU_STATUS, STATE_BLOCK_VIDEO_STANDARD}) {
        uint8_t word[4] = {};
        if (g_owners[b].save) g_owners[b].save(word, 0);
        hash = PortStateFnv(hash, word, 4);
    }
    static const StateBlock blocks[] = {STATE_BLOCK_GTE, STATE_BLOCK_GS, STATE_BLOCK_GPUSYS, STATE_BLOCK_VIDEO,
                                        STATE_BLOCK_KERNEL};
    // One buffer, as large as the largest of the five blocks, serves them all; starting from 1
    // avoids asking calloc for 0 bytes.
    uint64_t largest = 1;
    for (StateBlock b : blocks)
        if (g_owners[b].size && g_owners[b].size(0) > largest) largest = g_owners[b].size(0);
    uint8_t *scratch = static_cast<uint8_t *>(calloc(1, largest));
    if (!scratch) return hash;
    for (StateBlock b : blocks) {
        if (!g_owners[b].save) continue;
        g_owners[b].save(scratch, 0);
        hash = PortStateFnv(hash, scratch, g_owners[b].size(0));
    }
    free(scratch);
    return hash;
}

// Hashes the live state in five parts, so that a difference between two runs can be narrowed to
// one of them, and then combines the parts. The sound blocks other than music, the blocks of the
// port phase and VRAM are not covered, so equal hashes say nothing about those.
uint64_t PortStateHashes(DeterminismHashes *out)
{
    *out = DeterminismHashes{};
    if (!g_owners) return 0;
    bool made;
    out->globals = hash_globals();
    out->hw_ram = hash_owner(k_fnv_basis, STATE_BLOCK_HW_RAM, &made);
    // Without a buffer hash_owner returns the hash it was given, here the bare basis; 0 marks the
    // failure instead.
    if (!made) out->hw_ram = 0;
    out->coros = PortCoroStackHash();
    // The stack hash is the starting value for the thread block, and that result for the scheduler
    // block, so one number covers all three.
    out->coros = hash_owner(out->coros, STATE_BLOCK_THREAD, &made);
    out->coros = hash_owner(out->coros, STATE_BLOCK_SCHED, &made);
    out->quon = hash_quon();
    out->music = hash_owner(k_fnv_basis, STATE_BLOCK_MUSIC, &made);
    if (!made) out->music = 0;
    uint64_t combined = k_fnv_basis;
    for (uint64_t v : {out->globals, out->hw_ram, out->coros, out->quon, out->music}) {
        uint8_t bytes[8];
        // Taken lowest byte first by shifting, so the result doesn't depend on the machine's byte
        // order: 0x0102 gives 02, 01 and six zeros.
        for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(v >> (8 * i));
        combined = PortStateFnv(combined, bytes, 8);
    }
    out->combined = combined;
    return combined;
}
