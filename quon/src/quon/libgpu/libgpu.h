#pragma once
// The graphics library as the game calls it. Every call does its bookkeeping
// here and reaches the GPU through jtb.
#include "quon/libgpu/packet.h"

#include <cstdint>

typedef void (*GpuCallback)(void);

struct GpuLibraryState {
    uint8_t type;
    uint8_t queueMode;
    uint8_t debugLevel;
    uint8_t reverse;
    int16_t vramWidth;
    int16_t vramHeight;
    uint8_t reserved[8];
    GpuCallback drawCallback;
    DrawEnvironment drawEnv;
    RECT disp;
    RECT screen;
    uint32_t dispFlags;
    uint8_t padding[4];
};
static_assert(sizeof(GpuLibraryState) == 216);

extern GpuLibraryState GpuLibrary;

constexpr int GPU_SYS_STATE_SIZE = 696;

// What the library needs of the kernel, bound by whoever starts the layer;
// until then: interrupts left alone, no DMA callbacks, NTSC.
struct GpuKernelHooks {
    int (*resetInterrupts)(void);
    GpuCallback (*setDmaChannelCallback)(int channel, GpuCallback fn);
    uint32_t (*getVideoStandard)(void);
};
// Null restores the defaults.
void Quon_GpuSetKernelHooks(const GpuKernelHooks *hooks);
extern GpuKernelHooks GpuKernel;

// Every call is traced from debug level 2 on.
#define GPU_TRACE(...)                                                                                                 \
    do {                                                                                                               \
        if (GpuLibrary.debugLevel >= 2) GpuPrintHook(__VA_ARGS__);                                                     \
    } while (0)

// Low 32 bits of a host address, as the trace lines print it.
#define GPU_ADDR(p) static_cast<unsigned>(reinterpret_cast<uintptr_t>(p))

int ResetGraph(int mode);
int SetGraphDebug(int level);
int GetGraphDebug(void);
int GetGraphType(void);
int SetGraphReverse(int flag);
int SetGrapQue(int mode);
GpuCallback DrawSyncCallback(GpuCallback fn);
void SetDispMask(int on);
int DrawSync(int mode);
int ClearImage(RECT *rect, uint8_t r, uint8_t g, uint8_t b);
int ClearImageMasked(RECT *rect, uint8_t r, uint8_t g, uint8_t b);
int LoadImage(RECT *rect, const void *pixels);
int StoreImage(RECT *rect, void *buffer);
int MoveImage(RECT *rect, int x, int y);
int DrawOTag(const void *table);
void DrawPrimitive(const void *packet);
DrawEnvironment *PutDrawEnv(DrawEnvironment *env);
DrawEnvironment *DrawOTagEnv(const void *table, DrawEnvironment *env);
DrawEnvironment *ReadDrawEnvironment(DrawEnvironment *env);
DisplayEnvironment *PutDispEnv(DisplayEnvironment *env);
DisplayEnvironment *ReadDisplayEnvironment(DisplayEnvironment *env);
int DisplayStartX(const RECT *rect);
int ReadOddEvenFlag(void);

// Within the library: a draw callback restored from a state block must be one the program set.
void GpuRememberDrawCallback(GpuCallback fn);

int Quon_GpuSysStateSize(void);
void Quon_GpuSysStateSave(void *destination);
// Refuses (0, nothing changed) a block whose fixed pieces are damaged or whose draw callback
// the program never set; 1 when loaded.
int Quon_GpuSysStateLoad(const void *source);
// The load's judgement alone: 1 when it would load, else 0 with the load's message.
int Quon_GpuSysStateCheck(const void *source);
