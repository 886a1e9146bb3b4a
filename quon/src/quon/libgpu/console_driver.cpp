// What jtb holds before the first full ResetGraph. The console's own driver
// would drive GPU and DMA registers; this stand-in reaches none of them: the
// transfers do nothing, and only what leaves memory in a sound state is kept
// (a reverse table clear, the display-word shadow).
#include "quon/libgpu/driver.h"

uint8_t GpuConsoleClearBuffer[136];
uint8_t GpuConsoleDisplayShadow[256];

static int Ignore(GpuTransferFn, uintptr_t, uintptr_t, uintptr_t)
{
    return 0;
}
static int IgnoreTransfer(uintptr_t, uintptr_t)
{
    return 0;
}
static int IgnoreWords(const uint64_t *, int)
{
    return 0;
}
static int IgnoreCall(void)
{
    return 0;
}
static uint32_t IdleStatus(void)
{
    return 0;
}
static int IdleSync(int, int)
{
    return 0;
}
static int ForwardType(int, int)
{
    return Quon_GpuType();
}

static void KeepDisplayWord(uint32_t word)
{
    GpuConsoleDisplayShadow[word >> 24] = static_cast<uint8_t>(word);
}

static int ShadowedDisplayWord(int command)
{
    return GpuConsoleDisplayShadow[command & 0xFF];
}

GpuJumpTable jtb = {
    "quon console stand-in",
    Ignore,
    Ignore,
    IgnoreTransfer,
    KeepDisplayWord,
    IgnoreWords,
    IgnoreTransfer,
    IgnoreTransfer,
    IgnoreTransfer,
    IgnoreCall,
    ShadowedDisplayWord,
    Quon_GpuClearOTagReverse,
    IgnoreCall,
    ForwardType,
    IdleStatus,
    IdleSync,
};
