#pragma once
// Save states: a copy of everything that changes while the game runs, in 25 blocks with
// the coroutine snapshot beside them; state files on disk and the hotkey state file.
// Main thread only, between two game frames, with the main context current; only the
// hotkey file's writer works on a thread of its own.
#include "port/coro.h"

#include <cstdint>

enum StateBlock {
    STATE_BLOCK_GAME_DATA,
    STATE_BLOCK_GAME_BSS,
    STATE_BLOCK_CURRENT_THREAD,
    STATE_BLOCK_HW_RAM,
    STATE_BLOCK_THREAD,
    STATE_BLOCK_SCHED,
    STATE_BLOCK_MODEL_LENGTH,
    STATE_BLOCK_MODEL,
    STATE_BLOCK_KANJI,
    STATE_BLOCK_ZN,
    STATE_BLOCK_QUIRKS,
    STATE_BLOCK_FRAME,
    STATE_BLOCK_INPUT,
    STATE_BLOCK_RAND_SEED,
    STATE_BLOCK_VIDEO_STANDARD,
    STATE_BLOCK_GPU_STATUS,
    STATE_BLOCK_GTE,
    STATE_BLOCK_GS,
    STATE_BLOCK_GPUSYS,
    STATE_BLOCK_VIDEO,
    STATE_BLOCK_KERNEL,
    STATE_BLOCK_SPU,
    STATE_BLOCK_SND,
    STATE_BLOCK_MUSIC,
    STATE_BLOCK_VRAM,
    STATE_BLOCK_COUNT
};

enum StatePhase {
    STATE_PHASE_GLOBALS,
    STATE_PHASE_HW_RAM,
    STATE_PHASE_COROUTINES,
    STATE_PHASE_PORT,
    STATE_PHASE_QUON,
    STATE_PHASE_AUDIO,
    STATE_PHASE_VRAM,
    STATE_PHASE_COUNT
};

enum StateVramMode { STATE_VRAM_CPU = 0, STATE_VRAM_GPU = 1 };
enum StateAudioMode { STATE_AUDIO_NONE = 0, STATE_AUDIO_ALL = 1, STATE_AUDIO_NO_MUSIC = 2 };

// One owner's block. The variant is the keep-sound-RAM flag for the sound processor and
// the vram mode for video memory (whose buffer is null in the GPU mode), 0 for the rest.
// A save returns -1 when it could not save, else its used length (kept for the model);
// a load returns 0, or -1 when the owner refused the block and changed nothing.
// An owner whose load can refuse offers its judgement alone as a check (0, or -1 with its
// message), made against the coroutine records the restore puts back, so that a restore
// refuses before anything changes. An owner without operations has a block of no bytes.
struct StateBlockOps {
    uint64_t (*size)(int variant);
    int64_t (*save)(void *block, int variant);
    int (*load)(const void *block, int variant);
    int (*check)(const void *block, int variant, const CoroutineSnapshot *coroutines);
};

// The program's owners in block order; the game's sections, the current-thread pointer
// and the model length are copied by the record itself and have no operations here.
extern const StateBlockOps PortStateOwners[STATE_BLOCK_COUNT];
// Start-up names the owners and the game's 8-byte current-thread pointer.
void PortStateBindOwners(const StateBlockOps *owners, void *current_thread);

// A packed state's blocks lie in one buffer, each after an 8-byte word holding its length,
// with the tail's room after the last (from packed_tail to packed_size).
struct SaveState {
    int32_t vram_mode;
    int32_t audio_mode;
    int32_t keep_sound_ram;
    int32_t valid;
    uint8_t *data_section;
    uint8_t *bss_section;
    uint8_t *block[STATE_BLOCK_COUNT];
    uint64_t size[STATE_BLOCK_COUNT];
    CoroutineSnapshot *coroutines;
    uint8_t *packed;
    uint64_t packed_tail, packed_size;
};

struct StateBlockEntry {
    uint8_t *data;
    uint64_t length;
};

struct StateTimings {
    double phase_us[STATE_PHASE_COUNT];
    double total_us;
    uint64_t data_bytes, bss_bytes, hw_ram_bytes, coroutine_bytes;
    int32_t coroutines_used;
    uint64_t model_length, audio_bytes, vram_bytes;
};

struct DeterminismHashes {
    uint64_t globals, hw_ram, coros, quon, music, combined;
};

SaveState *PortStateCreate(int vram_mode, int audio_mode, int keep_sound_ram);
// Packed, with `lead` bytes before the first length word and `tail` after the last block.
SaveState *PortStateCreatePacked(int vram_mode, int audio_mode, int keep_sound_ram, uint64_t lead, uint64_t tail);
void PortStateFree(SaveState *state);
int PortGameSections(uint8_t **data, uint64_t *data_size, uint8_t **bss, uint64_t *bss_size);
int PortStateCapture(SaveState *state, StateTimings *timings);
int PortStateRestore(SaveState *state, StateTimings *timings);
void PortStateBlockTable(const SaveState *state, StateBlockEntry table[STATE_BLOCK_COUNT]);
uint64_t PortStateHashes(DeterminismHashes *out);
void PortStatePrintTimings(const char *label, const StateTimings *timings);

// FNV-1a 64 of the bytes, continued from the given value (STATE_FNV_BASIS to start).
constexpr uint64_t STATE_FNV_BASIS = 0xcbf29ce484222325ull;
uint64_t PortStateFnv(uint64_t hash, const void *bytes, uint64_t n);

// State files hold the file kind only (CPU vram, all audio, whole sound RAM); errors go to
// SDL's error string.
uint64_t PortBuildHash(void);
int PortStateWriteFile(const SaveState *state, const char *path);
int PortStateReadFile(SaveState *state, const char *path);
const char *PortStateFilePath(void);
int PortStateSaveFile(const char *path);
int PortStateLoadFile(const char *path);
// The hotkey's save: the state captured here, and the file written and synced by a worker
// thread. 0 when the worker has it; -1 with SDL's error when nothing is written. The file
// saves and loads above wait for a save still under way, as the next start and the exit do.
int PortStateSaveFileStart(const char *path);
void PortStateSaveFileWait(void);
// 1 once the last save started has finished, with its verdict (0 saved, or -1 with the
// reason in SDL's error); 0 while it is under way or when there is nothing new to report.
int PortStateSaveFileDone(int *result);
