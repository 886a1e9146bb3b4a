#pragma once
// The GPU jump table every graphics-library call goes through, and the
// layer's driver that fills it.
#include "quon/libgpu/packet.h"
#include "quon/libgpu/queue.h"

#include <cstdint>

// The operations that slots 1 and 2 run at once: (argument, data).
typedef int (*GpuTransferFn)(uintptr_t argument, uintptr_t data);

// Slot numbers as the library calls them.
struct GpuJumpTable {
    const char *identification;                                                             // 0
    int (*callNowSized)(GpuTransferFn fn, uintptr_t param, uintptr_t size, uintptr_t data); // 1
    int (*callNow)(GpuTransferFn fn, uintptr_t param, uintptr_t size, uintptr_t data);      // 2
    GpuTransferFn clearImage;                                                               // 3: RECT, colour
    void (*displayCommand)(uint32_t word);                                                  // 4
    int (*runWords)(const uint64_t *slots, int count);                                      // 5
    GpuTransferFn enqueueChain;                                                             // 6: packet
    GpuTransferFn storeImage;                                                               // 7: RECT, buffer
    GpuTransferFn loadImage;                                                                // 8: RECT, pixels
    int (*flush)(void);                                                                     // 9
    int (*displayQuery)(int command);                                                       // 10
    int (*clearOTagReverse)(OrderingTableEntry *table, int n);                              // 11
    int (*query)(void);                                                                     // 12
    int (*reset)(int mode, int ignored);                                                    // 13
    uint32_t (*status)(void);                                                               // 14
    int (*sync)(int mode, int ignored);                                                     // 15
};
static_assert(sizeof(GpuJumpTable) == 128);

// Until the first full ResetGraph it holds an inactive stand-in for the
// console's own driver, which touches no hardware address.
extern GpuJumpTable jtb;

// The stand-in's own state, kept for the saved block: a clear-packet buffer it
// never fills and the low byte of the last display word of each command.
extern uint8_t GpuConsoleClearBuffer[136];
extern uint8_t GpuConsoleDisplayShadow[256];

void Quon_GpuInstallDriver(GpuJumpTable *table);

int Quon_GpuCallNowSized(GpuTransferFn fn, uintptr_t param, uintptr_t size, uintptr_t data);
int Quon_GpuCallNow(GpuTransferFn fn, uintptr_t param, uintptr_t size, uintptr_t data);
int Quon_GpuClearImage(RECT *rect, uint32_t colour);
void Quon_GpuDisplayCommand(uint32_t word);
int Quon_GpuRunWords(const uint64_t *slots, int count);
int Quon_GpuEnqueueChain(const void *packet);
int Quon_GpuStoreImage(const RECT *rect, void *buffer);
int Quon_GpuLoadImage(const RECT *rect, const void *pixels);
int Quon_GpuFlush(void);
int Quon_GpuClearOTagReverse(OrderingTableEntry *table, int n);
int Quon_GpuReset(int mode, int ignored);
int Quon_GpuSync(int mode, int ignored);
int Quon_GpuType(void);

int Quon_GpuSetCustomCommand(unsigned command, GpuCustomHandler handler, void *user);
int Quon_GpuWriteGP0(uint32_t word);
int Quon_GpuSetHorizontalScale(int first, int second);
