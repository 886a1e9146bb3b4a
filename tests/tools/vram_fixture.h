#pragma once
// Video memory as a plain array behind the graphics library, so read-backs return known pixels.
#include "quon/kernel/kernel.h"
#include "quon/kernel/vsync.h"
#include "quon/libgpu/libgpu.h"
#include "tests/sdklib/vram_renderer.h"

inline void StartTestVram(void)
{
    static const GpuKernelHooks hooks = {ResetInterrupts, SetDmaChannelCallback, GetVideoStandard};
    Quon_GpuSetKernelHooks(&hooks);
    InstallVramRenderer();
    ResetGraph(0);
}
