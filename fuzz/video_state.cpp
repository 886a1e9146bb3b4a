// The video block: whatever a load takes in is brought into range, so the present's layout is
// computed from it without fault, and the state saves, loads and saves to the same bytes.
#include "fuzz/fuzz_support.h"
#include "platform/sdl3_gpu_display.h"
#include "platform/sdl3_gpu_platform.h"
#include "platform/sdl3_video.h"

static FuzzBytes g_start(VIDEO_STATE_SIZE);

static void save(void *block)
{
    Quon_VideoStateSave(block);
}

static bool load(const void *block)
{
    Quon_VideoStateLoad(block);
    return true;
}

// The present's next step without a window: its layout on a few swapchain sizes.
static void layout(void)
{
    OutputLayout l = ComputeOutputLayout();
    for (int side : {1, 640, 1920}) {
        FitRect r = MapLayoutToOutput(l, side, side * 3 / 4 + 1);
        FUZZ_CHECK(r.w >= 0 && r.h >= 0);
    }
    FitRect fit = FitAspect(PresentAspect(), 1280, 960);
    FUZZ_CHECK(fit.w >= 0 && fit.h >= 0 && fit.x >= 0 && fit.y >= 0);
}

void FuzzSetUp(void)
{
    Quon_VideoStateSave(g_start.data());
}

void FuzzSeeds(std::vector<FuzzBytes> &seeds)
{
    seeds.push_back(g_start);
    // The display as the graphics library sets it up: 320x240 at (0, 240), then 24-bit 640x480.
    FuzzBytes block(VIDEO_STATE_SIZE);
    Draw_SetDisplayMode(0x01);
    Draw_SetDisplayStart(0, 240);
    Draw_SetHorizontalRange(0x260, 0xC60);
    Draw_SetDisplayEnable(1);
    Quon_VideoStateSave(block.data());
    seeds.push_back(block);
    Draw_SetDisplayMode(0x37);
    Draw_SetDisplayStart(1000, 500);
    Quon_VideoStateSave(block.data());
    seeds.push_back(block);
    Quon_VideoStateLoad(g_start.data());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < VIDEO_STATE_SIZE) return 0;
    Quon_VideoStateLoad(data);
    FuzzCheckSaveLoadSave(VIDEO_STATE_SIZE, save, load);
    layout();
    FuzzCheckSaveLoadSave(VIDEO_STATE_SIZE, save, load);
    return 0;
}
