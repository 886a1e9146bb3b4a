// The owner of each save-state block. An owner that has no state block yet has an empty
// row; it plugs in by filling its row.
#include "platform/sdl3_video.h"
#include "port/board_io.h"
#include "port/board_memory.h"
#include "port/frame_hook.h"
#include "port/input.h"
#include "port/kanji.h"
#include "port/model_render.h"
#include "port/music/music_board.h"
#include "port/port_main.h"
#include "port/sched.h"
#include "port/thread.h"
#include "port/tools/savestate.h"
#include "quon/kernel/kernel.h"
#include "quon/kernel/rand.h"
#include "quon/kernel/vsync.h"
#include "quon/libgpu/libgpu.h"
#include "quon/libgpu/queue.h"
#include "quon/libgte/gte.h"
#include "quon/spu/spu.h"
#include "sdklib/screen_layer.h"
#include "sdklib/sound/sound.h"

#include <cstring>

// The table holds bare function pointers, which can carry no data, so the owner's function is a
// template argument and each owner gets a function of its own. The cast brings the owners'
// differing return types to one.
template <auto Size>
static uint64_t size_of(int)
{
    return static_cast<uint64_t>(Size());
}

// For owners whose save has no failure to report. The byte pointer also converts to void *, so
// owners declared either way fit.
template <auto Save>
static int64_t save_plain(void *block, int)
{
    Save(static_cast<uint8_t *>(block));
    return 0;
}

// The counterpart of save_plain: it reports success whatever happens, so it suits only owners that
// cannot refuse a block.
template <auto Load>
static int load_plain(const void *block, int)
{
    Load(static_cast<const uint8_t *>(block));
    return 0;
}

// Owners that refuse a block they cannot take, with 0 on success.
template <auto Load>
static int load_refusing(const void *block, int)
{
    // Any value but 0 becomes -1, the one failure value the table promises.
    return Load(block) == 0 ? 0 : -1;
}

// Goes with load_refusing in a row. The coroutine records are dropped, because these owners judge
// their block by itself.
template <auto Check>
static int check_refusing(const void *block, int, const CoroutineSnapshot *)
{
    return Check(block) == 0 ? 0 : -1;
}

// Owners whose blocks name coroutines, judged against those the restore puts back.
template <auto Check>
static int check_coroutines(const void *block, int, const CoroutineSnapshot *coroutines)
{
    return Check(block, coroutines) == 0 ? 0 : -1;
}

// Owners that refuse a block they cannot take, with 1 on success.
template <auto Load>
static int load_accepting(const void *block, int)
{
    return Load(static_cast<const uint8_t *>(block)) == 1 ? 0 : -1;
}

// Goes with load_accepting, where 1 means success. Giving such an owner check_refusing instead
// would turn each good block into a refusal.
template <auto Check>
static int check_accepting(const void *block, int, const CoroutineSnapshot *)
{
    return Check(static_cast<const uint8_t *>(block)) == 1 ? 0 : -1;
}

// Must stay equal to the 4 bytes that save_scalar and load_scalar copy.
static uint64_t scalar_size(int)
{
    return 4;
}

// The value is kept as its 32-bit pattern, so a getter returning -1 is stored as 0xFFFFFFFF.
template <auto Get>
static int64_t save_scalar(void *block, int)
{
    uint32_t value = static_cast<uint32_t>(Get());
    memcpy(block, &value, 4);
    return 0;
}

template <auto Set>
static int load_scalar(const void *block, int)
{
    uint32_t value;
    memcpy(&value, block, 4);
    Set(value);
    return 0;
}

// Hands on the owner's own result, the used length or -1; save_plain would turn both into 0.
static int64_t save_model(void *block, int)
{
    return PortModelStateSave(block);
}

// The size depends on the flag, so size, save and load of one block must all be given the same
// one.
static uint64_t spu_size(int keep_sound_ram)
{
    return Quon_SpuStateSize(keep_sound_ram);
}

static int64_t save_spu(void *block, int keep_sound_ram)
{
    Quon_SpuStateSave(block, keep_sound_ram);
    return 0;
}

static int load_spu(const void *block, int keep_sound_ram)
{
    Quon_SpuStateLoad(block, keep_sound_ram);
    return 0;
}

static int64_t save_vram(void *block, int vram_mode)
{
    // The GPU call takes no buffer, so the null block of that mode is never touched.
    int ok = vram_mode == STATE_VRAM_CPU ? Quon_VramSaveCpu(block) : Quon_VramSaveGpu();
    return ok ? 0 : -1;
}

static int load_vram(const void *block, int vram_mode)
{
    // The mode must be the one the block was saved with. The row has no check, so a refusal shows
    // only while a restore is running; PortStateLoadFile has its backup for a restore that fails.
    bool ok = vram_mode == STATE_VRAM_CPU ? Quon_VramLoadCpu(block) != 0 : Quon_VramLoadGpu();
    return ok ? 0 : -1;
}

static void set_video_standard(uint32_t standard)
{
    SetVideoStandard(standard);
}

// The null check says there is nothing to judge ahead, as load_plain cannot refuse.
template <auto Size, auto Save, auto Load>
constexpr StateBlockOps plain = {size_of<Size>, save_plain<Save>, load_plain<Load>, nullptr};

// Rows are matched to StateBlock by position alone. A row left out would shift those after it to
// the wrong owners and leave the last one empty, and the compiler would accept it.
const StateBlockOps PortStateOwners[STATE_BLOCK_COUNT] = {
    {}, // game_data
    {}, // game_bss
    {}, // current-thread pointer
    plain<PortHwRamStateSize, PortHwRamStateSave, PortHwRamStateLoad>,
    {size_of<PortThreadStateSize>, save_plain<PortThreadStateSave>, load_refusing<PortThreadStateLoad>,
     check_coroutines<PortThreadStateCheck>},
    {size_of<PortSchedStateSize>, save_plain<PortSchedStateSave>, load_refusing<PortSchedStateLoad>,
     check_coroutines<PortSchedStateCheck>},
    {}, // model length
    {size_of<PortModelStateSize>, save_model, load_refusing<PortModelStateLoad>, check_refusing<PortModelStateCheck>},
    {size_of<PortKanjiStateSize>, save_plain<PortKanjiStateSave>, load_refusing<PortKanjiStateLoad>,
     check_refusing<PortKanjiStateCheck>},
    plain<PortZnStateSize, PortZnStateSave, PortZnStateLoad>,
    plain<PortQuirksStateSize, PortQuirksStateSave, PortQuirksStateLoad>,
    plain<PortFrameStateSize, PortFrameStateSave, PortFrameStateLoad>,
    plain<PortInputStateSize, PortInputStateSave, PortInputStateLoad>,
    {scalar_size, save_scalar<Quon_RandSeedGet>, load_scalar<Quon_RandSeedSet>, nullptr},
    {scalar_size, save_scalar<GetVideoStandard>, load_scalar<set_video_standard>, nullptr},
    {scalar_size, save_scalar<Quon_GpuStatusGet>, load_scalar<Quon_GpuStatusSet>, nullptr},
    plain<GeometryStateSize, SaveGeometryState, LoadGeometryState>,
    plain<Quon_GsStateSize, Quon_GsStateSave, Quon_GsStateLoad>,
    {size_of<Quon_GpuSysStateSize>, save_plain<Quon_GpuSysStateSave>, load_accepting<Quon_GpuSysStateLoad>,
     check_accepting<Quon_GpuSysStateCheck>},
    plain<Quon_VideoStateSize, Quon_VideoStateSave, Quon_VideoStateLoad>,
    {size_of<Quon_KernelStateSize>, save_plain<Quon_KernelStateSave>, load_accepting<Quon_KernelStateLoad>,
     check_accepting<Quon_KernelStateCheck>},
    {spu_size, save_spu, load_spu, nullptr},
    {size_of<Quon_SoundStateSize>, save_plain<Quon_SoundStateSave>, load_refusing<Quon_SoundStateLoad>,
     check_refusing<Quon_SoundStateCheck>},
    {size_of<PortMusicStateSize>, save_plain<PortMusicStateSave>, load_refusing<PortMusicStateLoad>,
     check_refusing<PortMusicStateCheck>},
    {size_of<Quon_VramSize>, save_vram, load_vram, nullptr},
};
