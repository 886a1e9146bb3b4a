/*
 * Saves the library's global state into one flat block and restores it after validation. The block
 * joins the library record, two console buffers, a constant pattern and the empty packet at fixed
 * offsets. Loading runs the check before writing anything, so a refused block leaves the live
 * state as it was.
 */
#include "quon/libgpu/driver.h"
#include "quon/libgpu/libgpu.h"

#include "quon/known_entries.h"
#include "quon/log/log.h"

#include <cstddef>
#include <cstring>

// Kept only because the saved block carries it.
static const uint64_t k_constant_block[5] = {0x4FFFFFFu, 0x80000000u, 0, 0, 0};

// A constant reference for the check, since GpuEmptyPacket itself is writable and may have
// changed.
static const FourSlotPacket k_empty_packet = {{PACKET_END, 4}, {0, 0, 0, 0}};

// Each part must fit before the next offset: the constant block is 5 * 8 = 40 bytes, so 608 leads
// to 648, and the 48-byte empty packet ends at 696.
enum {
    STATE_AT = 0,
    CLEAR_AT = 216,
    SHADOW_AT = 352,
    CONSTANT_AT = 608,
    EMPTY_AT = 648,
};

// Every draw callback the program has set: a restored one must be one of them.
static KnownEntries<GpuCallback> g_known_draw_callbacks;

void GpuRememberDrawCallback(GpuCallback fn)
{
    // A null callback needs no entry because the check accepts null. A failed add just logs, and
    // the callback remains usable until a restore.
    if (fn && !KnownEntryAdd(g_known_draw_callbacks, fn))
        QUON_LOGW("draw callback %016llx will not survive a restore: too many callbacks",
                  (unsigned long long)(uintptr_t)fn);
}

int Quon_GpuSysStateSize(void)
{
    return GPU_SYS_STATE_SIZE;
}

void Quon_GpuSysStateSave(void *destination)
{
    uint8_t block[GPU_SYS_STATE_SIZE];
    memcpy(block + STATE_AT, &GpuLibrary, sizeof GpuLibrary);
    memcpy(block + CLEAR_AT, GpuConsoleClearBuffer, sizeof GpuConsoleClearBuffer);
    memcpy(block + SHADOW_AT, GpuConsoleDisplayShadow, sizeof GpuConsoleDisplayShadow);
    memcpy(block + CONSTANT_AT, k_constant_block, sizeof k_constant_block);
    memcpy(block + EMPTY_AT, &GpuEmptyPacket, sizeof GpuEmptyPacket);
    memcpy(destination, block, sizeof block);
}

// Every table ends in the empty packet: a damaged one would send the queue
// walking through wild memory, so such a block is refused whole.
int Quon_GpuSysStateCheck(const void *source)
{
    const uint8_t *block = static_cast<const uint8_t *>(source);
    if (memcmp(block + CONSTANT_AT, k_constant_block, sizeof k_constant_block) != 0 ||
        memcmp(block + EMPTY_AT, &k_empty_packet, sizeof k_empty_packet) != 0) {
        QUON_LOGE("gpusys block is damaged, not loaded");
        return 0;
    }
    GpuCallback draw_callback;
    // Copied out bytewise, as the block may have any alignment. The saved value is a raw address,
    // so it is accepted only if this run has registered the same one.
    memcpy(&draw_callback, block + STATE_AT + offsetof(GpuLibraryState, drawCallback), sizeof draw_callback);
    if (draw_callback && !KnownEntryHas(g_known_draw_callbacks, draw_callback)) {
        QUON_LOGE("gpusys block names a draw callback %016llx the program never set, not loaded",
                  (unsigned long long)(uintptr_t)draw_callback);
        return 0;
    }
    return 1;
}

int Quon_GpuSysStateLoad(const void *source)
{
    if (!Quon_GpuSysStateCheck(source)) return 0;
    const uint8_t *block = static_cast<const uint8_t *>(source);
    memcpy(&GpuLibrary, block + STATE_AT, sizeof GpuLibrary);
    memcpy(GpuConsoleClearBuffer, block + CLEAR_AT, sizeof GpuConsoleClearBuffer);
    memcpy(GpuConsoleDisplayShadow, block + SHADOW_AT, sizeof GpuConsoleDisplayShadow);
    // The check has proved these bytes equal to the constant copy, so this also repairs a live
    // empty packet that was altered.
    memcpy(&GpuEmptyPacket, block + EMPTY_AT, sizeof GpuEmptyPacket);
    return 1;
}
